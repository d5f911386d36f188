#pragma once

// Thread priority: the key lane, the thread that types every key sequence,
// asks for real-time scheduling, so that a busy machine (a compiler, a game,
// a browser) delays neither a key nor the rhythm of a held one. Real time
// needs a permission: RLIMIT_RTPRIO (the "audio" group's limits),
// CAP_SYS_NICE, or rtkit, which the program asks over D-Bus for a thread that
// was refused. Without any, the thread takes a higher share of the processor
// where allowed, and otherwise runs as it is: the program works the same, only
// later under load. Each thread's outcome is noted here, for the info panel.
//
// The MIDI drivers' delivery threads stay as they are: measured, real time
// made their wake-up slower on an idle machine and no faster under load (a
// woken thread of normal priority already goes ahead of busy ones).

#include <cstdint>
#include <string>
#include <vector>

namespace tonvarra::base {

enum class Scheduling : std::uint8_t {
    Normal,          // as every other thread
    Raised,          // a nice value of -10
    RealTime,        // SCHED_FIFO, granted by the kernel
    RealTimeByRtkit, // SCHED_FIFO, granted by rtkit
};

struct RaisedThread {
    std::string role; // "key-lane"
    int tid = 0;      // the kernel's thread id
    int priority = 0; // the SCHED_FIFO priority it asked for
    Scheduling scheduling = Scheduling::Normal;
};

// The key lane's SCHED_FIFO priority: the lowest, below JACK's own threads and
// above every ordinary one.
inline constexpr int kKeyLanePriority = 1;

// On the thread itself, once as it starts. Asks for SCHED_FIFO at priority
// (raising the soft RLIMIT_RTPRIO up to the hard one where that helps), else a
// nice value of -10. Never fails: returns what it got and notes it.
Scheduling RaiseThisThread(const char* role, int priority) noexcept;

// On the thread itself as it ends: it is no longer listed.
void ForgetThisThread() noexcept;

// Every thread noted and not forgotten, in the order they started.
[[nodiscard]] std::vector<RaisedThread> RaisedThreads();
// Bumped by every change to that list, so a window can tell when to look again.
[[nodiscard]] std::uint64_t RaisedThreadsVersion() noexcept;
// rtkit made that thread real-time.
void NoteGrantedByRtkit(int tid);

// The line for the info panel: "Real-time priority: on", with how, or why not.
[[nodiscard]] std::string SchedulingSummary(const std::vector<RaisedThread>& threads);

} // namespace tonvarra::base
