#include "app/user_guide.h"

#include <QFile>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace tonvarra::app {
namespace {

// The README marks where the part for users begins and ends; what lies outside
// (building, testing) is for developers.
constexpr QLatin1StringView kBegin("<!-- user guide -->");
constexpr QLatin1StringView kEnd("<!-- end of user guide -->");

} // namespace

QString UserGuide::Markdown() {
    QFile file(QStringLiteral(":/tonvarra/README.md"));
    if (!file.open(QIODevice::ReadOnly)) {
        return QStringLiteral("The user guide is missing from this build of Tonvarra.");
    }
    const QString readme = QString::fromUtf8(file.readAll());
    const qsizetype begin = readme.indexOf(kBegin);
    const qsizetype end = readme.indexOf(kEnd);
    if (begin < 0 || end < begin) {
        return readme;
    }
    return readme.mid(begin + kBegin.size(), end - begin - kBegin.size()).trimmed();
}

UserGuide::UserGuide(QWidget* parent)
    : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("userGuide"));
    setWindowTitle(QStringLiteral("Tonvarra Help"));
    auto* text = new QTextBrowser(this);
    text->setObjectName(QStringLiteral("userGuideText"));
    text->setOpenExternalLinks(true);
    text->setMarkdown(Markdown());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(text);
    resize(720, 640);
}

} // namespace tonvarra::app
