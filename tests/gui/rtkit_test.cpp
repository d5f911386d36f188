// Asking rtkit for real time, against a stand-in for the daemon on a private bus.

#include "app/rtkit.h"
#include "base/thread_priority.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tonvarra::app {
namespace {

// Answers MakeThreadRealtime as rtkit does: it grants or refuses, and it
// refuses a process without a real-time CPU limit.
class FakeRtkit : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.RealtimeKit1")

public:
    struct Request {
        qulonglong thread;
        uint priority;
    };
    bool grant = true;

    std::vector<Request> requests() {
        const std::lock_guard lock(mutex_);
        return requests_;
    }

public Q_SLOTS:
    void MakeThreadRealtime(qulonglong thread, uint priority) {
        {
            const std::lock_guard lock(mutex_);
            requests_.push_back({thread, priority});
        }
        rlimit limit{};
        getrlimit(RLIMIT_RTTIME, &limit);
        if (limit.rlim_max == RLIM_INFINITY) {
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("no RLIMIT_RTTIME"));
        } else if (!grant) {
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Operation not permitted"));
        }
    }

private:
    std::mutex mutex_;
    std::vector<Request> requests_;
};

class Rtkit : public ::testing::Test {
protected:
    void SetUp() override {
        daemon_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                      QStringLiteral("--print-address=1")});
        if (!daemon_.waitForStarted(5000) || !daemon_.waitForReadyRead(5000)) {
            GTEST_SKIP() << "dbus-daemon did not start";
        }
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        QDBusConnection service = QDBusConnection::connectToBus(address_, QStringLiteral("rtkit"));
        ASSERT_TRUE(service.isConnected());
        ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.RealtimeKit1")));
        // The program's call blocks: the stand-in answers on a thread of its own.
        fake_->moveToThread(&thread_);
        thread_.start();
        ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/RealtimeKit1"), fake_.get(),
                                           QDBusConnection::ExportAllSlots));
    }
    void TearDown() override {
        QDBusConnection::disconnectFromBus(QStringLiteral("rtkit"));
        QDBusConnection::disconnectFromBus(QStringLiteral("program"));
        thread_.quit();
        thread_.wait();
        daemon_.kill();
        daemon_.waitForFinished();
    }
    QDBusConnection programBus() {
        return QDBusConnection::connectToBus(address_, QStringLiteral("program"));
    }

    QProcess daemon_;
    QString address_;
    QThread thread_;
    std::unique_ptr<FakeRtkit> fake_ = std::make_unique<FakeRtkit>();
};

TEST_F(Rtkit, AskingSetsTheCpuLimitRtkitDemandsAndPassesThreadAndPriority) {
    EXPECT_EQ(MakeThreadRealtimeByRtkit(programBus(), 1234, 2), QString());
    const auto requests = fake_->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].thread, 1234u);
    EXPECT_EQ(requests[0].priority, 2u);
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_RTTIME, &limit), 0);
    EXPECT_NE(limit.rlim_max, RLIM_INFINITY);
}

TEST_F(Rtkit, ARefusalOrNoBusIsReportedNotNoted) {
    fake_->grant = false;
    EXPECT_EQ(MakeThreadRealtimeByRtkit(programBus(), 1234, 2), QStringLiteral("Operation not permitted"));
    EXPECT_EQ(MakeThreadRealtimeByRtkit(QDBusConnection(QStringLiteral("none")), 1234, 2),
              QStringLiteral("no system bus"));
}

// A thread that asks for real time without the permission for it: no real-time
// limit, and CAP_SYS_NICE (which root has) dropped for this thread alone.
std::pair<int, base::Scheduling> RaiseWithoutPermission(const char* role) {
    rlimit saved{};
    getrlimit(RLIMIT_RTPRIO, &saved);
    const rlimit none{0, 0};
    setrlimit(RLIMIT_RTPRIO, &none);
    int tid = 0;
    base::Scheduling got{};
    std::thread([&] {
        tid = static_cast<int>(gettid());
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        std::array<__user_cap_data_struct, 2> caps{};
        syscall(SYS_capget, &header, caps.data());
        caps[0].effective &= ~(1U << CAP_SYS_NICE);
        syscall(SYS_capset, &header, caps.data());
        got = base::RaiseThisThread(role, base::kKeyLanePriority);
    }).join();
    setrlimit(RLIMIT_RTPRIO, &saved);
    return {tid, got};
}

TEST_F(Rtkit, OnlyRefusedThreadsAreAskedForAndEachOnlyOnce) {
    const auto [refusedTid, refused] = RaiseWithoutPermission("refused");
    ASSERT_NE(refused, base::Scheduling::RealTime);
    int grantedTid = 0;
    base::Scheduling granted{};
    std::thread([&] {
        grantedTid = static_cast<int>(gettid());
        granted = base::RaiseThisThread("granted", base::kKeyLanePriority);
    }).join();

    std::set<int> asked;
    AskRtkitForRefusedThreads(programBus(), asked);
    AskRtkitForRefusedThreads(programBus(), asked);
    const auto requests = fake_->requests();
    const auto askedFor = [&requests](int tid) {
        return std::count_if(requests.begin(), requests.end(), [tid](const auto& request) {
            return request.thread == static_cast<qulonglong>(tid);
        });
    };
    EXPECT_EQ(askedFor(refusedTid), 1);
    EXPECT_EQ(askedFor(grantedTid), granted == base::Scheduling::RealTime ? 0 : 1);
    const auto threads = base::RaisedThreads();
    const auto noted = std::find_if(threads.begin(), threads.end(),
                                    [tid = refusedTid](const auto& thread) { return thread.tid == tid; });
    ASSERT_NE(noted, threads.end());
    EXPECT_EQ(noted->scheduling, base::Scheduling::RealTimeByRtkit);
}

} // namespace
} // namespace tonvarra::app

#include "rtkit_test.moc"
