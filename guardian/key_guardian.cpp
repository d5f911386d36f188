#include "guardian/key_guardian.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tonvarra::guardian {
namespace {

using Clock = std::chrono::steady_clock;

int MillisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Reads one line of the guardian's ("ready", or why it cannot guard) without
// waiting past the deadline; ended tells that its output closed.
std::string ReadAnswer(int fd, Clock::time_point deadline, bool& ended) {
    std::string line;
    ended = false;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int r = poll(&p, 1, MillisecondsLeft(deadline));
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r <= 0) {
            return line;
        }
        char c = 0;
        const ssize_t n = read(fd, &c, 1);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ended = true;
            return line;
        }
        if (c == '\n') {
            return line;
        }
        line += c;
    }
}

void CloseAll(std::initializer_list<int> fds) {
    for (const int fd : fds) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

} // namespace

std::unique_ptr<KeyGuardian> KeyGuardian::Start(const std::filesystem::path& executable,
                                                const std::vector<std::string>& arguments,
                                                std::string& whyNot, std::chrono::milliseconds timeout) {
    // Every end is closed on exec, so no other child of the program keeps the
    // wire open after the program is gone. A pipe holds tens of thousands of
    // three-byte records, and keeps each write of one whole.
    int wire[2] = {-1, -1};
    int answers[2] = {-1, -1};
    if (pipe2(wire, O_CLOEXEC) != 0 || pipe2(answers, O_CLOEXEC) != 0) {
        whyNot = std::string("The key guardian could not be started: ") + std::strerror(errno);
        CloseAll({wire[0], wire[1], answers[0], answers[1]});
        return nullptr;
    }
    fcntl(wire[1], F_SETFL, O_NONBLOCK);

    std::vector<std::string> args{executable.string()};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, wire[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, answers[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A session of its own: a Ctrl+C or a hang-up meant for the program's
    // terminal must not end the guardian before the program has let go.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(answers[1]);
    if (spawned != 0) {
        CloseAll({wire[0], wire[1], answers[0]});
        whyNot =
            "The key guardian " + executable.string() + " could not be started: " + std::strerror(spawned);
        return nullptr;
    }

    std::unique_ptr<KeyGuardian> guardian(new KeyGuardian(wire[1], wire[0], answers[0], pid));
    guardian->Write({Op::Hello, kWireVersion});
    bool ended = false;
    const std::string answer = ReadAnswer(answers[0], Clock::now() + timeout, ended);
    if (answer == "ready") {
        return guardian;
    }
    if (!answer.empty()) {
        whyNot = answer;
    } else if (ended) {
        whyNot = "The key guardian " + executable.string() + " ended at once.";
    } else {
        whyNot = "The key guardian did not answer in time.";
        kill(pid, SIGKILL);
    }
    return nullptr; // the destructor closes the wire and reaps the guardian
}

std::filesystem::path KeyGuardian::BesideThisProgram() {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return (error ? std::filesystem::path() : self.parent_path()) / kExecutableName;
}

KeyGuardian::~KeyGuardian() {
    // The guardian sees the end of the wire, lets go of what is still held and
    // exits; its output closes then.
    close(wire_);
    close(spareReader_);
    bool ended = false;
    (void)ReadAnswer(answers_, Clock::now() + std::chrono::seconds(2), ended);
    close(answers_);
    // One that has not ended by now is left to finish on its own; the system
    // reaps it once the program has ended.
    int status = 0;
    (void)waitpid(pid_, &status, ended ? 0 : WNOHANG);
}

bool KeyGuardian::GuardianRuns() noexcept {
    if (ended_.load(std::memory_order_relaxed)) {
        return false;
    }
    int status = 0;
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_ || (r < 0 && errno == ECHILD)) {
        ended_.store(true, std::memory_order_relaxed);
        return false;
    }
    return true;
}

void KeyGuardian::Write(Record record) noexcept {
    const auto bytes = Encode(record);
    // A full pipe means the guardian has fallen tens of thousands of records
    // behind: wait for it while it runs, up to a second, since a press it never
    // hears of is a key it cannot release. One that has ended is not waited for.
    const auto deadline = Clock::now() + std::chrono::seconds(1);
    for (;;) {
        const ssize_t n = write(wire_, bytes.data(), bytes.size());
        if (n == static_cast<ssize_t>(bytes.size())) {
            return;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno == EAGAIN && GuardianRuns() && Clock::now() < deadline) {
            pollfd p{wire_, POLLOUT, 0};
            (void)poll(&p, 1, 10);
            continue;
        }
        lost_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
}

} // namespace tonvarra::guardian
