#include "app/rtkit.h"

#include "base/thread_priority.h"

#include <QDBusMessage>
#include <QDBusReply>
#include <QVariant>

#include <sys/resource.h>

namespace tonvarra::app {
namespace {

const QString kService = QStringLiteral("org.freedesktop.RealtimeKit1");
const QString kPath = QStringLiteral("/org/freedesktop/RealtimeKit1");
// rtkit's default ceiling; a thread that runs longer without sleeping gets SIGXCPU.
constexpr rlim_t kRealTimeLimitUs = 200'000;
// A daemon that does not answer must not hold up the window for long.
constexpr int kCallTimeoutMs = 1000;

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

QString MakeThreadRealtimeByRtkit(const QDBusConnection& bus, int tid, int priority) {
    if (!bus.isConnected()) {
        return QStringLiteral("no system bus");
    }
    if (!LimitRealTime()) {
        return QStringLiteral("the real-time CPU limit could not be set");
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("MakeThreadRealtime"));
    call << QVariant::fromValue(static_cast<qulonglong>(tid))
         << QVariant::fromValue(static_cast<uint>(priority));
    const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage) {
        return {};
    }
    return reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
}

void AskRtkitForRefusedThreads(const QDBusConnection& bus, std::set<int>& asked) {
    for (const base::RaisedThread& thread : base::RaisedThreads()) {
        const bool refused =
            thread.scheduling == base::Scheduling::Normal || thread.scheduling == base::Scheduling::Raised;
        if (!refused || !asked.insert(thread.tid).second) {
            continue;
        }
        if (MakeThreadRealtimeByRtkit(bus, thread.tid, thread.priority).isEmpty()) {
            base::NoteGrantedByRtkit(thread.tid);
        }
    }
}

} // namespace tonvarra::app
