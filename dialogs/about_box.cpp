#include "dialogs/about_box.h"

#include "dialogs/pictures.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace tonvarra::dialogs {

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

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(panel, 1);
    layout->addWidget(okButton, 0, Qt::AlignHCenter);

    // The designed size, or more where the font needs it: the product name must not be cut.
    setFixedSize(sizeHint().expandedTo(QSize(240, 176)));
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

} // namespace tonvarra::dialogs
