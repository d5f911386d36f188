#include "app/display_open_guard.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <unistd.h>
#include <utility>

namespace tonvarra::app {
namespace {

struct HeldMessage {
    QtMsgType type;
    QString text;
};

// A message handler is a plain function, so what it holds is global; only main()
// makes a guard, before any other thread runs.
QtMessageHandler previousHandler = nullptr;
QList<HeldMessage> held;

void Hold(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type != QtFatalMsg) {
        held.append({type, text});
        return;
    }
    // The first message says what went wrong ("could not connect to display :1");
    // the fatal one only that no platform plugin could start.
    const QString reason = held.isEmpty() ? text : held.first().text;
    const QByteArray line =
        "tonvarra: cannot open the display: " + reason.section(QLatin1Char('\n'), 0, 0).toLocal8Bit() + "\n";
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
    std::fflush(stderr);
    // Nothing is set up yet that an exit would have to take down.
    ::_exit(1);
}

} // namespace

DisplayOpenGuard::DisplayOpenGuard() {
    previousHandler = qInstallMessageHandler(Hold);
}

DisplayOpenGuard::~DisplayOpenGuard() {
    release();
}

void DisplayOpenGuard::release() {
    if (std::exchange(released_, true)) {
        return;
    }
    qInstallMessageHandler(previousHandler);
    for (const HeldMessage& message : std::exchange(held, {})) {
        qt_message_output(message.type, QMessageLogContext(), message.text);
    }
}

} // namespace tonvarra::app
