#include "base/thread_priority.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tonvarra::base {
namespace {

// What the kernel says of the calling thread.
Scheduling KernelView(int priority) {
    sched_param param{};
    int policy = 0;
    if (pthread_getschedparam(pthread_self(), &policy, &param) == 0 && policy == SCHED_FIFO) {
        return param.sched_priority == priority ? Scheduling::RealTime : Scheduling::Normal;
    }
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    return nice <= -10 ? Scheduling::Raised : Scheduling::Normal;
}

TEST(ThreadPriority, WhatAThreadIsToldIsWhatTheKernelGaveItAndItIsNoted) {
    Scheduling told{};
    Scheduling kernel{};
    int tid = 0;
    std::thread([&] {
        tid = static_cast<int>(gettid());
        told = RaiseThisThread("test-thread", kKeyLanePriority);
        kernel = KernelView(kKeyLanePriority);
    }).join();
    EXPECT_EQ(told, kernel);
    const auto threads = RaisedThreads();
    const auto noted = std::find_if(threads.begin(), threads.end(),
                                    [tid](const RaisedThread& thread) { return thread.tid == tid; });
    ASSERT_NE(noted, threads.end());
    EXPECT_EQ(noted->role, "test-thread");
    EXPECT_EQ(noted->priority, kKeyLanePriority);
    EXPECT_EQ(noted->scheduling, told);

    const std::uint64_t version = RaisedThreadsVersion();
    NoteGrantedByRtkit(tid);
    EXPECT_GT(RaisedThreadsVersion(), version);
    const auto after = RaisedThreads();
    EXPECT_TRUE(std::any_of(after.begin(), after.end(), [tid](const RaisedThread& thread) {
        return thread.tid == tid && thread.scheduling == Scheduling::RealTimeByRtkit;
    }));
}

TEST(ThreadPriority, AThreadThatEndsIsNoLongerListed) {
    int tid = 0;
    std::thread([&tid] {
        tid = static_cast<int>(gettid());
        (void)RaiseThisThread("ending", kKeyLanePriority);
        ForgetThisThread();
    }).join();
    const auto threads = RaisedThreads();
    EXPECT_TRUE(std::none_of(threads.begin(), threads.end(),
                             [tid](const RaisedThread& thread) { return thread.tid == tid; }));
}

// A user whose limits allow real time only up to a hard limit (the soft one
// left at 0, as pam_limits may) still gets it; without the limit, not.
TEST(ThreadPriority, AnUnprivilegedUserGetsRealTimeUpToTheHardLimit) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to become another user with chosen limits";
    }
    constexpr int kCannotSetLimit = 77;
    struct Case {
        rlim_t hard;
        bool realTime;
    };
    std::string skipped;
    for (const Case c : {Case{5, true}, Case{0, false}}) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Raising a hard limit takes CAP_SYS_RESOURCE, which a container may not grant.
            const rlimit rtprio{0, c.hard};
            if (setrlimit(RLIMIT_RTPRIO, &rtprio) != 0) {
                _exit(kCannotSetLimit);
            }
            const rlimit nice{0, 0}; // no raised nice value either
            if (setrlimit(RLIMIT_NICE, &nice) != 0 || setgid(65534) != 0 || setuid(65534) != 0) {
                _exit(3);
            }
            const Scheduling got = RaiseThisThread("child", kKeyLanePriority);
            if (got != KernelView(kKeyLanePriority)) {
                _exit(4);
            }
            _exit(got == Scheduling::RealTime ? 0 : got == Scheduling::Normal ? 1 : 2);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == kCannotSetLimit) {
            skipped += " hard limit " + std::to_string(c.hard);
            continue;
        }
        EXPECT_EQ(WEXITSTATUS(status), c.realTime ? 0 : 1) << "hard limit " << c.hard;
    }
    if (!skipped.empty()) {
        GTEST_SKIP() << "RLIMIT_RTPRIO could not be raised here (no CAP_SYS_RESOURCE):" << skipped;
    }
}

TEST(ThreadPriority, TheInfoLineNamesTheWeakestThread) {
    const auto thread = [](Scheduling scheduling) { return RaisedThread{"t", 1, 1, scheduling}; };
    struct Case {
        std::vector<RaisedThread> threads;
        std::string line;
    };
    const Case cases[] = {
        {{}, ""},
        {{thread(Scheduling::RealTime), thread(Scheduling::RealTime)}, "Real-time priority: on"},
        {{thread(Scheduling::RealTime), thread(Scheduling::RealTimeByRtkit)},
         "Real-time priority: on (rtkit)"},
        {{thread(Scheduling::RealTime), thread(Scheduling::Raised)},
         "Real-time priority: not permitted, raised priority instead"},
        {{thread(Scheduling::Raised), thread(Scheduling::Normal)}, "Real-time priority: not permitted"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SchedulingSummary(c.threads), c.line) << c.threads.size();
    }
}

} // namespace
} // namespace tonvarra::base
