#include "dialogs/about_box.h"

#include "dialogs/pictures.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace tonvarra::dialogs {
namespace {

constexpr int kWidth = 240;
constexpr int kHeight = 176;
// A long folder is shortened in its middle beyond this width; its tooltip shows it whole.
constexpr int kWidestBox = 520;

void CentreOnScreen(QWidget& box) {
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        box.move(screen->availableGeometry().center() - box.rect().center());
}

} // namespace

AboutBox::AboutBox(QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("aboutBox"));
    setWindowTitle(QStringLiteral("About"));
    setModal(false);

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("aboutPanel"));
    panel->setFrameShape(QFrame::StyledPanel);
    auto* programIcon = new QLabel(panel);
    programIcon->setObjectName(QStringLiteral("programIcon"));
    programIcon->setFixedSize(57, 57);
    programIcon->setAlignment(Qt::AlignCenter);
    programIcon->setAttribute(Qt::WA_TranslucentBackground);
    programIcon->setPixmap(ProgramIcon().pixmap(57, 57));
    auto* productName = new QLabel(QStringLiteral("Product Name: Tonvarra"), panel);
    productName->setObjectName(QStringLiteral("productName"));
    auto* version = new QLabel(QStringLiteral("Version: 1.3"), panel);
    version->setObjectName(QStringLiteral("version"));

    auto* texts = new QVBoxLayout;
    texts->addWidget(productName);
    texts->addWidget(version);
    texts->addStretch();
    auto* panelLayout = new QHBoxLayout(panel);
    panelLayout->addWidget(programIcon, 0, Qt::AlignTop);
    panelLayout->addLayout(texts, 1);

    auto* okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setObjectName(QStringLiteral("okButton"));
    okButton->setDefault(true);
    // Closing only hides the box, so it keeps its place for the next "About".
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);

    settingsFolder_ = new QLabel(this);
    settingsFolder_->setObjectName(QStringLiteral("settingsFolder"));
    settingsFolder_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    settingsFolder_->hide();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(panel, 1);
    layout->addWidget(settingsFolder_);
    layout->addWidget(okButton, 0, Qt::AlignHCenter);

    setFixedSize(kWidth, kHeight);
    CentreOnScreen(*this);
}

void AboutBox::showSettingsFolder(const QString& folder) {
    const QString text = QStringLiteral("Settings: ") + folder;
    const QMargins margins = layout()->contentsMargins();
    const int room = kWidestBox - margins.left() - margins.right();
    const QFontMetrics metrics = settingsFolder_->fontMetrics();
    settingsFolder_->setText(metrics.elidedText(text, Qt::ElideMiddle, room));
    settingsFolder_->setToolTip(folder);
    settingsFolder_->show();
    const int width = std::clamp(metrics.horizontalAdvance(settingsFolder_->text()) + margins.left() +
                                     margins.right() + 2 * settingsFolder_->margin(),
                                 kWidth, kWidestBox);
    setFixedSize(width, kHeight + settingsFolder_->sizeHint().height() + layout()->spacing());
    CentreOnScreen(*this);
}

} // namespace tonvarra::dialogs
