#include "base/thread_priority.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace tonvarra::base {
namespace {

constexpr int kRaisedNice = -10;

struct Noted {
    std::mutex lock;
    std::vector<RaisedThread> threads; // under lock
    std::atomic<std::uint64_t> version{0};
};

Noted& Registry() {
    static Noted noted;
    return noted;
}

bool TryRealTime(int priority) {
    sched_param param{};
    param.sched_priority = priority;
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0) {
        return true;
    }
    // A soft limit below the hard one (limits.conf may set only the hard) can be raised by anyone.
    rlimit limit{};
    if (getrlimit(RLIMIT_RTPRIO, &limit) != 0 || limit.rlim_cur >= static_cast<rlim_t>(priority) ||
        limit.rlim_max < static_cast<rlim_t>(priority)) {
        return false;
    }
    limit.rlim_cur = static_cast<rlim_t>(priority);
    return setrlimit(RLIMIT_RTPRIO, &limit) == 0 &&
           pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
}

} // namespace

Scheduling RaiseThisThread(const char* role, int priority) noexcept {
    Scheduling got = Scheduling::Normal;
    if (TryRealTime(priority)) {
        got = Scheduling::RealTime;
    } else if (setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kRaisedNice) == 0) {
        got = Scheduling::Raised;
    }
    try {
        Noted& noted = Registry();
        const std::lock_guard guard(noted.lock);
        noted.threads.push_back({role, static_cast<int>(gettid()), priority, got});
        noted.version.fetch_add(1);
    } catch (...) {
        // Only the info panel's line would miss it.
    }
    return got;
}

void ForgetThisThread() noexcept {
    Noted& noted = Registry();
    const int tid = static_cast<int>(gettid());
    const std::lock_guard guard(noted.lock);
    std::erase_if(noted.threads, [tid](const RaisedThread& thread) { return thread.tid == tid; });
    noted.version.fetch_add(1);
}

std::vector<RaisedThread> RaisedThreads() {
    Noted& noted = Registry();
    const std::lock_guard guard(noted.lock);
    return noted.threads;
}

std::uint64_t RaisedThreadsVersion() noexcept {
    return Registry().version.load();
}

void NoteGrantedByRtkit(int tid) {
    Noted& noted = Registry();
    const std::lock_guard guard(noted.lock);
    for (RaisedThread& thread : noted.threads) {
        if (thread.tid == tid) {
            thread.scheduling = Scheduling::RealTimeByRtkit;
        }
    }
    noted.version.fetch_add(1);
}

std::string SchedulingSummary(const std::vector<RaisedThread>& threads) {
    if (threads.empty()) {
        return {};
    }
    // The weakest thread decides: a key waits for every thread on its way.
    const auto weakest =
        std::min_element(threads.begin(), threads.end(), [](const RaisedThread& a, const RaisedThread& b) {
            return a.scheduling < b.scheduling;
        })->scheduling;
    const bool byRtkit = std::any_of(threads.begin(), threads.end(), [](const RaisedThread& thread) {
        return thread.scheduling == Scheduling::RealTimeByRtkit;
    });
    switch (weakest) {
    case Scheduling::RealTime:
    case Scheduling::RealTimeByRtkit:
        return byRtkit ? "Real-time priority: on (rtkit)" : "Real-time priority: on";
    case Scheduling::Raised:
        return "Real-time priority: not permitted, raised priority instead";
    case Scheduling::Normal:
        break;
    }
    return "Real-time priority: not permitted";
}

} // namespace tonvarra::base
