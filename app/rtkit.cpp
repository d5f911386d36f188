#include "app/rtkit.h"

#include "base/thread_priority.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariant>

#include <sys/resource.h>

namespace tonvarra::app {
namespace {

const QString kService = QStringLiteral("org.freedesktop.RealtimeKit1");
const QString kPath = QStringLiteral("/org/freedesktop/RealtimeKit1");
// rtkit's default ceiling; a thread that runs longer without sleeping gets SIGXCPU.
constexpr rlim_t kRealTimeLimitUs = 200'000;
// The window does not wait for the answer; a daemon that never answers only
// leaves the thread as it is.
constexpr int kCallTimeoutMs = 5000;

// rtkit refuses a process that has not limited the time its real-time threads
// may run without sleeping; ours sleep between keys and between messages.
bool LimitRealTime() {
    rlimit limit{};
    if (getrlimit(RLIMIT_RTTIME, &limit) != 0) {
        return false;
    }
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max <= kRealTimeLimitUs) {
        return true;
    }
    limit.rlim_cur = kRealTimeLimitUs;
    limit.rlim_max = kRealTimeLimitUs;
    return setrlimit(RLIMIT_RTTIME, &limit) == 0;
}

} // namespace

void MakeThreadRealtimeByRtkit(const QDBusConnection& bus, int tid, int priority, RtkitAnswer answer) {
    if (!bus.isConnected()) {
        answer(QStringLiteral("no system bus"));
        return;
    }
    if (!LimitRealTime()) {
        answer(QStringLiteral("the real-time CPU limit could not be set"));
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("MakeThreadRealtime"));
    call << QVariant::fromValue(static_cast<qulonglong>(tid))
         << QVariant::fromValue(static_cast<uint>(priority));
    // Asked at start and whenever a driver is made again: D-Bus activating
    // rtkit may take a while, and the window must not freeze meanwhile.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kCallTimeoutMs));
    QObject::connect(
        watcher, &QDBusPendingCallWatcher::finished, watcher,
        [answer = std::move(answer)](QDBusPendingCallWatcher* finished) {
            const QDBusPendingReply<> reply = *finished;
            const QDBusError error = reply.error();
            answer(!reply.isError() ? QString() : error.message().isEmpty() ? error.name() : error.message());
            finished->deleteLater();
        });
}

void AskRtkitForRefusedThreads(const QDBusConnection& bus, std::set<int>& asked) {
    for (const base::RaisedThread& thread : base::RaisedThreads()) {
        const bool refused =
            thread.scheduling == base::Scheduling::Normal || thread.scheduling == base::Scheduling::Raised;
        if (!refused || !asked.insert(thread.tid).second) {
            continue;
        }
        MakeThreadRealtimeByRtkit(bus, thread.tid, thread.priority, [tid = thread.tid](const QString& error) {
            if (error.isEmpty()) {
                base::NoteGrantedByRtkit(tid);
            }
        });
    }
}

} // namespace tonvarra::app
