// Asking rtkit for real time, against a stand-in for the daemon on a private bus.

#include "app/rtkit.h"
#include "base/thread_priority.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>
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
    // While set, the stand-in answers only once the test releases it.
    std::binary_semaphore* holdAnswer = nullptr;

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
        if (holdAnswer != nullptr) {
            holdAnswer->acquire();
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
        // The stand-in answers on a thread of its own, whatever the test's does.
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

// Runs the event loop until pred holds or 5 s have passed.
template <typename Pred> bool ProcessEventsUntil(Pred pred) {
    const QDeadlineTimer deadline(5000);
    while (!pred() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return pred();
}

// rtkit's answer to one request, or nothing when none came.
std::optional<QString> Ask(const QDBusConnection& bus, int tid, int priority) {
    std::optional<QString> answer;
    MakeThreadRealtimeByRtkit(bus, tid, priority, [&answer](const QString& error) { answer = error; });
    ProcessEventsUntil([&answer] { return answer.has_value(); });
    return answer;
}

TEST_F(Rtkit, AskingSetsTheCpuLimitRtkitDemandsAndPassesThreadAndPriority) {
    EXPECT_EQ(Ask(programBus(), 1234, 2), QString());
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
    EXPECT_EQ(Ask(programBus(), 1234, 2), QStringLiteral("Operation not permitted"));
    EXPECT_EQ(Ask(QDBusConnection(QStringLiteral("none")), 1234, 2), QStringLiteral("no system bus"));
}

// D-Bus may start rtkit only when it is first asked: the window goes on meanwhile.
TEST_F(Rtkit, AskingDoesNotWaitForTheAnswer) {
    std::binary_semaphore hold{0};
    fake_->holdAnswer = &hold;
    std::optional<QString> answer;
    MakeThreadRealtimeByRtkit(programBus(), 1234, 2, [&answer](const QString& error) { answer = error; });
    EXPECT_FALSE(answer.has_value());
    const bool arrived = ProcessEventsUntil([this] { return !fake_->requests().empty(); });
    const bool answeredEarly = answer.has_value();
    hold.release(); // before any assertion: the stand-in's thread must end
    EXPECT_TRUE(arrived);
    EXPECT_FALSE(answeredEarly);
    ASSERT_TRUE(ProcessEventsUntil([&answer] { return answer.has_value(); }));
    EXPECT_EQ(*answer, QString());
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

    const auto notedAs = [](int tid) {
        const auto threads = base::RaisedThreads();
        const auto noted = std::find_if(threads.begin(), threads.end(),
                                        [tid](const auto& thread) { return thread.tid == tid; });
        return noted == threads.end() ? std::nullopt : std::optional(noted->scheduling);
    };
    std::set<int> asked;
    AskRtkitForRefusedThreads(programBus(), asked);
    AskRtkitForRefusedThreads(programBus(), asked); // before the answer
    EXPECT_TRUE(ProcessEventsUntil([&] { return notedAs(refusedTid) == base::Scheduling::RealTimeByRtkit; }));
    AskRtkitForRefusedThreads(programBus(), asked); // and after it
    const auto requests = fake_->requests();
    const auto askedFor = [&requests](int tid) {
        return std::count_if(requests.begin(), requests.end(), [tid](const auto& request) {
            return request.thread == static_cast<qulonglong>(tid);
        });
    };
    EXPECT_EQ(askedFor(refusedTid), 1);
    EXPECT_EQ(askedFor(grantedTid), granted == base::Scheduling::RealTime ? 0 : 1);
}

} // namespace
} // namespace tonvarra::app

#include "rtkit_test.moc"
