#include "sway_session.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <pwd.h>
#include <sstream>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace tonvarra::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kPath = "PATH=/usr/local/bin:/usr/bin:/bin";

bool WaitForExit(pid_t pid, std::chrono::milliseconds timeout, int* status) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        const pid_t r = waitpid(pid, status, WNOHANG);
        if (r == pid || (r < 0 && errno == ECHILD)) {
            return true;
        }
        std::this_thread::sleep_for(10ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

// Forks and runs argv with exactly env, as uid/gid when switchUser; the child
// dies with the test process. Output goes to the returned pipe.
SessionProcess Spawn(const std::vector<std::string>& command, const std::vector<std::string>& env,
                     bool switchUser, uid_t uid, gid_t gid) {
    std::vector<std::string> args;
    if (switchUser) {
        // setpriv keeps the parent-death signal that its uid change would clear.
        args = {"setpriv", "--reuid=" + std::to_string(uid), "--regid=" + std::to_string(gid),
                "--clear-groups", "--pdeathsig=TERM"};
    }
    args.insert(args.end(), command.begin(), command.end());
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> envCopy = env;
    std::vector<char*> envp;
    for (auto& e : envCopy) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) {
            _exit(127);
        }
        dup2(fds[1], STDOUT_FILENO);
        dup2(fds[1], STDERR_FILENO);
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, STDIN_FILENO);
        execvpe(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(fds[1]);
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    return SessionProcess(pid, fds[0]);
}

std::string FindSocket(const std::string& dir, const std::string& prefix) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0 && entry.is_socket()) {
            return entry.path().string();
        }
    }
    return "";
}

} // namespace

SessionProcess::SessionProcess(SessionProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1))
    , outputFd_(std::exchange(other.outputFd_, -1)) {}

SessionProcess& SessionProcess::operator=(SessionProcess&& other) noexcept {
    if (this != &other) {
        Stop();
        if (outputFd_ >= 0) {
            close(outputFd_);
        }
        pid_ = std::exchange(other.pid_, -1);
        outputFd_ = std::exchange(other.outputFd_, -1);
    }
    return *this;
}

SessionProcess::~SessionProcess() {
    Stop();
    if (outputFd_ >= 0) {
        close(outputFd_);
    }
}

bool SessionProcess::ReadOutput(std::string& into, std::chrono::milliseconds timeout) {
    if (outputFd_ < 0) {
        return false;
    }
    pollfd p{outputFd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(timeout.count())) <= 0) {
        return true;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(outputFd_, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        return n < 0 && (errno == EAGAIN || errno == EINTR);
    }
}

int SessionProcess::Stop(std::chrono::milliseconds timeout) {
    if (pid_ <= 0) {
        return -1;
    }
    int status = 0;
    kill(pid_, SIGTERM);
    if (!WaitForExit(pid_, timeout, &status)) {
        kill(pid_, SIGKILL);
        WaitForExit(pid_, 5s, &status);
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool SessionProcess::Running() {
    int status = 0;
    return pid_ > 0 && waitpid(pid_, &status, WNOHANG) == 0;
}

SwaySession::SwaySession(const std::string& extraConfig) {
    char pattern[] = "/tmp/tonvarra-sway-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        throw std::runtime_error("no folder for the compositor");
    }
    dir_ = pattern;
    uid_ = getuid();
    gid_ = getgid();
    if (uid_ == 0) {
        const passwd* nobody = getpwnam("nobody");
        if (nobody == nullptr) {
            throw std::runtime_error("sway cannot run as root and there is no user \"nobody\"");
        }
        uid_ = nobody->pw_uid;
        gid_ = nobody->pw_gid;
        switchUser_ = true;
    }
    {
        std::ofstream config(dir_ + "/config");
        config << "output HEADLESS-1 resolution 800x600\n"
                  "xwayland disable\n"
                  "default_border none\n"
               << extraConfig << "\n";
    }
    if (chown(dir_.c_str(), uid_, gid_) != 0 || chown((dir_ + "/config").c_str(), uid_, gid_) != 0 ||
        chmod(dir_.c_str(), 0700) != 0) {
        throw std::runtime_error("the compositor's folder could not be given to its user");
    }
    std::vector<std::string> env = {
        "HOME=" + dir_,          "XDG_RUNTIME_DIR=" + dir_, kPath,
        "WLR_BACKENDS=headless", "WLR_RENDERER=pixman",     "WLR_LIBINPUT_NO_DEVICES=1"};
    sway_ = Spawn({"sway", "-c", dir_ + "/config"}, env, switchUser_, uid_, gid_);
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (std::chrono::steady_clock::now() < deadline) {
        sway_.ReadOutput(log_, 50ms);
        waylandDisplay_ = FindSocket(dir_, "wayland-");
        swaySocket_ = FindSocket(dir_, "sway-ipc.");
        if (!waylandDisplay_.empty() && !swaySocket_.empty()) {
            return;
        }
        if (!sway_.Running()) {
            break;
        }
    }
    sway_.Stop();
    std::error_code ec;
    fs::remove_all(dir_, ec);
    throw std::runtime_error("sway did not start: " + log_);
}

SwaySession::~SwaySession() {
    sway_.Stop();
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

std::vector<std::string> SwaySession::ClientEnvironment() const {
    return {"WAYLAND_DISPLAY=" + waylandDisplay_, "XDG_RUNTIME_DIR=" + dir_, "SWAYSOCK=" + swaySocket_,
            "HOME=" + dir_, kPath};
}

SessionProcess SwaySession::Start(const std::vector<std::string>& argv,
                                  const std::vector<std::string>& extraEnvironment) const {
    std::vector<std::string> env = ClientEnvironment();
    env.insert(env.end(), extraEnvironment.begin(), extraEnvironment.end());
    return Spawn(argv, env, switchUser_, uid_, gid_);
}

std::string SwaySession::Query(const std::vector<std::string>& arguments) const {
    std::vector<std::string> argv = {"swaymsg"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    SessionProcess swaymsg = Start(argv);
    std::string output;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (swaymsg.ReadOutput(output, 50ms) && std::chrono::steady_clock::now() < deadline) {
    }
    return output;
}

bool SwaySession::Command(const std::string& command) const {
    return Query({command}).find("\"success\": true") != std::string::npos;
}

std::vector<std::string> SwaySession::WindowTitles() const {
    // Windows are the nodes with a process id; each names itself before it.
    const std::string tree = Query({"-t", "get_tree", "-r"});
    std::vector<std::string> titles;
    std::size_t at = 0;
    while ((at = tree.find("\"pid\":", at)) != std::string::npos) {
        const auto node = tree.rfind("\"name\":", at);
        at += 6;
        if (node == std::string::npos) {
            continue;
        }
        const auto open = tree.find('"', node + 7);
        const auto close = tree.find('"', open + 1);
        if (open != std::string::npos && close != std::string::npos) {
            titles.push_back(tree.substr(open + 1, close - open - 1));
        }
    }
    return titles;
}

std::string SwaySession::Log() {
    sway_.ReadOutput(log_, 0ms);
    return log_;
}

WevClient::WevClient(const SwaySession& session)
    : process_(session.Start({"stdbuf", "-oL", "wev", "-f", "wl_keyboard"})) {
    // The window must be mapped before sway can focus it.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!session.Command("[app_id=\"wev\"] focus")) {
        if (std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("wev's window could not be focused: " + output_);
        }
        process_.ReadOutput(output_, 50ms);
    }
}

bool WevClient::WaitForKeyboard(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!keyboard_ && std::chrono::steady_clock::now() < deadline) {
        process_.ReadOutput(output_, 50ms);
        Parse();
    }
    return keyboard_;
}

const std::vector<WevClient::Key>& WevClient::WaitFor(std::size_t count, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (keys_.size() < count && std::chrono::steady_clock::now() < deadline) {
        process_.ReadOutput(output_, 50ms);
        Parse();
    }
    // Anything beyond the expected keys must show too: read until wev is quiet.
    std::size_t before = 0;
    const auto quietBy = std::chrono::steady_clock::now() + 3s; // a key repeat is never quiet
    do {
        before = output_.size();
        process_.ReadOutput(output_, 300ms);
    } while (output_.size() != before && std::chrono::steady_clock::now() < quietBy);
    Parse();
    return keys_;
}

std::size_t WevClient::Collect(std::size_t count, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        process_.ReadOutput(output_, 10ms);
        Parse();
    } while (keys_.size() < count && std::chrono::steady_clock::now() < deadline);
    return keys_.size();
}

// wev writes an event as a header line "[NN:     wl_keyboard] key: ...; key: 30;
// state: 1 (pressed)" and indented detail lines ("sym: a (97), utf8: 'a'").
void WevClient::Parse() {
    std::size_t end = 0;
    while ((end = output_.find('\n', parsed_)) != std::string::npos) {
        const std::string line = output_.substr(parsed_, end - parsed_);
        parsed_ = end + 1;
        if (line.find("wl_keyboard] enter:") != std::string::npos) {
            keyboard_ = true;
        } else if (const auto at = line.find("wl_keyboard] key:"); at != std::string::npos) {
            Key key;
            const auto code = line.find("key: ", at + 17);
            const auto state = line.find("state: ", at);
            if (code == std::string::npos || state == std::string::npos) {
                continue;
            }
            key.key = static_cast<std::uint32_t>(std::strtoul(line.c_str() + code + 5, nullptr, 10));
            key.press = line[state + 7] == '1';
            key.at = std::chrono::steady_clock::now();
            keys_.push_back(key);
        } else if (const auto sym = line.find("sym: ");
                   sym != std::string::npos && !keys_.empty() && keys_.back().sym.empty()) {
            std::istringstream words(line.substr(sym + 5));
            words >> keys_.back().sym;
            const auto utf8 = line.find("utf8: '");
            if (utf8 != std::string::npos) {
                const auto close = line.rfind('\'');
                keys_.back().utf8 = line.substr(utf8 + 7, close - (utf8 + 7));
            }
        } else if (const auto depressed = line.find("depressed: "); depressed != std::string::npos) {
            const auto colon = line.find(':', depressed + 11);
            depressed_ = colon == std::string::npos ? "" : line.substr(colon + 1);
            depressed_.erase(0, depressed_.find_first_not_of(' '));
            depressed_.erase(depressed_.find_last_not_of(' ') + 1);
        }
    }
}

std::string WevClient::Typed() const {
    std::string text;
    for (const auto& key : keys_) {
        if (key.press) {
            text += key.utf8;
        }
    }
    return text;
}

std::string WevClient::Trace() const {
    std::string trace;
    for (const auto& key : keys_) {
        if (!trace.empty()) {
            trace += ' ';
        }
        trace += key.press ? '+' : '-';
        trace += key.sym;
    }
    return trace;
}

} // namespace tonvarra::test
