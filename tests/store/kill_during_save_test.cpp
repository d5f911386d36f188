// A saver process that is killed with SIGKILL while it saves a 10,000-hotkey
// file, devices.cfg and files.cfg again and again, at random moments and at
// each of its file calls in turn: after every kill each file is byte for byte
// its previous or its new content, and the next start of the saver leaves no
// temporary file behind.

#include "store/file_system.h"
#include "store/hotkey_store.h"
#include "store/settings_format.h"
#include "store/settings_io.h"
#include "store_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tonvarra::test {
namespace {

constexpr int kKills = 500;
constexpr int kHotkeys = 10'000;
constexpr std::size_t kDevices = 8;

std::vector<std::string> DeviceNames() {
    std::vector<std::string> names;
    for (std::size_t j = 0; j < kDevices; ++j) {
        names.push_back("Device " + std::to_string(j));
    }
    return names;
}

// What generation g of the settings holds: every file differs from the one
// of the generation before. Of the hotkeys only the first one's name changes.
store::HotkeyEntry FirstHotkey(std::uint32_t g) {
    return {"Generation " + std::to_string(g), "90, 3C, 7F", "^+{F1}", "keystroke", "-1", true, ""};
}
const store::HotkeyTable::Rows& OtherHotkeys() {
    static const store::HotkeyTable::Rows rows = [] {
        store::HotkeyTable::Rows made;
        for (int i = 1; i < kHotkeys; ++i) {
            const bool enabled = i % 5 != 0;
            made.push_back({"Hotkey " + std::to_string(i), "90, 3C, 7F",
                            "^+{F" + std::to_string(i % 12 + 1) + "}", i % 2 ? "keyn" : "keystroke",
                            enabled ? "-1" : "0", enabled, ""});
        }
        return made;
    }();
    return rows;
}
bool DeviceTicked(std::uint32_t g, std::size_t j) {
    return ((g % 255 + 1) >> j) & 1;
}
std::vector<std::string> FileNames(std::uint32_t g) {
    return {"A", "Generation " + std::to_string(g)};
}

struct Contents {
    std::string hotkeys, devices, files;
};

Contents Generation(std::uint32_t g) {
    static const std::string others = store::FormatHotkeyFile(OtherHotkeys());
    Contents c;
    c.hotkeys = store::FormatHotkeyFile({FirstHotkey(g)}) + others;
    for (std::size_t j = kDevices; j-- > 0;) { // devices.cfg lists the last device first
        if (DeviceTicked(g, j)) {
            c.devices += DeviceNames()[j] + "\r\n";
        }
    }
    for (const std::string& name : FileNames(g)) {
        c.files += name + "\r\n";
    }
    return c;
}

void WriteAll(int fd, const void* bytes, std::size_t size) {
    if (::write(fd, bytes, size) != static_cast<ssize_t>(size)) {
        ::_exit(3);
    }
}

// The saver's file calls, the last of which is the n-th counted from the word
// to go: the process kills itself there, before the call, or halfway through
// it when it is a write.
class KillingFileSystem final : public store::SystemFileSystem {
public:
    explicit KillingFileSystem(int n)
        : left_(n) {}
    void Arm() { armed_ = true; }

    int open(const char* path, int flags, mode_t mode) override {
        count();
        return SystemFileSystem::open(path, flags, mode);
    }
    ssize_t write(int fd, const void* bytes, std::size_t size) override {
        if (armed_ && left_ == 0 && size > 1) {
            (void)SystemFileSystem::write(fd, bytes, size / 2);
        }
        count();
        return SystemFileSystem::write(fd, bytes, size);
    }
    int fsync(int fd) override { return count(), SystemFileSystem::fsync(fd); }
    int close(int fd) override { return count(), SystemFileSystem::close(fd); }
    int fchmod(int fd, mode_t mode) override { return count(), SystemFileSystem::fchmod(fd, mode); }
    int rename(const char* from, const char* to) override {
        return count(), SystemFileSystem::rename(from, to);
    }
    int unlink(const char* path) override { return count(), SystemFileSystem::unlink(path); }

private:
    void count() {
        if (armed_ && left_-- == 0) {
            ::kill(::getpid(), SIGKILL);
        }
    }
    int left_;
    bool armed_ = false;
};

// The saver, in the child: starts as the program does (the load), says so,
// waits for the word, then saves generation after generation from `first`,
// reporting each one that the save returned from.
[[noreturn]] void Saver(const std::filesystem::path& folder, std::uint32_t first, int report, int go,
                        store::FileSystem& files, KillingFileSystem* killer) {
    auto owned = std::make_unique<ScriptedMidiDriver>(DeviceNames());
    midi::MidiInputs input(std::move(owned));
    store::HotkeyStore store(folder, input, files);
    store.deviceNames() = input.names();
    store.Load();
    const char ready = 'r';
    WriteAll(report, &ready, 1);
    char word = 0;
    if (::read(go, &word, 1) != 1) {
        ::_exit(4);
    }
    if (killer != nullptr) {
        killer->Arm();
    }
    for (std::uint32_t g = first;; ++g) {
        store.table().replace(0, FirstHotkey(g));
        for (std::size_t j = 0; j < kDevices; ++j) {
            store.deviceList().setTicked(j, DeviceTicked(g, j));
        }
        store.hotkeyFiles().remove(1);
        store.hotkeyFiles().append(FileNames(g)[1]);
        store.Save();
        WriteAll(report, &g, sizeof g);
        if (killer != nullptr) {
            ::_exit(0); // one save is the whole run
        }
    }
}

class KillDuringSave : public StoreTest {
protected:
    void SetUp() override {
        // The kills end the process, not the machine, so what an fsync makes
        // durable is not the question here: the folder is in memory when it can
        // be, where a save takes a fraction of the time.
        std::error_code error;
        if (std::filesystem::is_directory("/dev/shm", error)) {
            std::string pattern = "/dev/shm/tonvarra-kill-XXXXXX";
            ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
            root_ = pattern;
            folder_ = root_ / "Settings";
            std::filesystem::create_directory(folder_);
        } else {
            StoreTest::SetUp();
        }
        const Contents start = Generation(0);
        ASSERT_EQ(std::count(start.hotkeys.begin(), start.hotkeys.end(), '\n'), kHotkeys);
        Put("files.cfg", start.files);
        Put("A.tvr", start.hotkeys);
        Put("devices.cfg", start.devices);
    }

    [[nodiscard]] Contents OnDisk() const { return {*Get("A.tvr"), *Get("devices.cfg"), *Get("files.cfg")}; }

    struct Child {
        pid_t pid = -1;
        int report = -1; // read end
        int go = -1;     // write end
    };

    // Starts a saver from generation `first` and returns once it has loaded.
    // With `killAt`, it kills itself at that file call of its one save.
    Child StartSaver(std::uint32_t first, std::optional<int> killAt = std::nullopt) {
        int report[2];
        int go[2];
        EXPECT_EQ(::pipe(report), 0);
        EXPECT_EQ(::pipe(go), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(report[0]);
            ::close(go[1]);
            if (killAt) {
                KillingFileSystem killer(*killAt);
                Saver(folder_, first, report[1], go[0], killer, &killer);
            }
            Saver(folder_, first, report[1], go[0], store::SystemFiles(), nullptr);
        }
        ::close(report[1]);
        ::close(go[0]);
        char ready = 0;
        EXPECT_EQ(::read(report[0], &ready, 1), 1);
        return {pid, report[0], go[1]};
    }

    static void Go(const Child& child) {
        const char word = 'g';
        EXPECT_EQ(::write(child.go, &word, 1), 1);
    }
    // Kills the saver, or with `itself` waits until it ends, and returns the last
    // generation it reported, if any, and whether it ended by SIGKILL.
    std::pair<std::optional<std::uint32_t>, bool> Kill(const Child& child, bool itself = false) {
        if (!itself) {
            ::kill(child.pid, SIGKILL);
        }
        int status = 0;
        EXPECT_EQ(::waitpid(child.pid, &status, 0), child.pid);
        std::optional<std::uint32_t> last;
        std::uint32_t g = 0;
        while (::read(child.report, &g, sizeof g) == sizeof g) {
            last = g;
        }
        ::close(child.report);
        ::close(child.go);
        return {last, WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL};
    }

    // Checks that each file holds `older` or `newer` and says which, as "old new old".
    static std::string Outcome(const Contents& now, const Contents& older, const Contents& newer) {
        std::string outcome;
        for (auto part : {&Contents::hotkeys, &Contents::devices, &Contents::files}) {
            const bool isOld = now.*part == older.*part;
            EXPECT_TRUE(isOld || now.*part == newer.*part) << "a file is neither its old nor its new content";
            outcome += isOld ? "old " : "new ";
        }
        return outcome;
    }

    static std::string Summary(const std::map<std::string, int>& outcomes) {
        std::string summary;
        for (const auto& [outcome, count] : outcomes) {
            summary += "  hotkeys/devices/files " + outcome + ": " + std::to_string(count) + "\n";
        }
        return summary;
    }
};

TEST_F(KillDuringSave, EachFileIsItsOldOrItsNewContentAfterEveryKill) {
    // How long a save takes here, so that the kills fall anywhere in the first
    // save and now and then in the second.
    Child calibration = StartSaver(1);
    const auto begun = std::chrono::steady_clock::now();
    Go(calibration);
    std::uint32_t g = 0;
    ASSERT_EQ(::read(calibration.report, &g, sizeof g), static_cast<ssize_t>(sizeof g));
    const auto perSave =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begun)
            .count();
    const std::uint32_t last = Kill(calibration).first.value_or(g);

    std::mt19937 random(20); // a fixed seed: a failure shows again on the next run
    std::uniform_int_distribution<std::int64_t> delay(0, perSave + perSave / 4);
    std::map<std::string, int> outcomes;
    int temporariesLeft = 0;
    std::uint32_t next = last + 2;
    for (int kill = 0; kill < kKills; ++kill) {
        // Before this saver's first save the folder may mix two generations.
        const Contents before = OnDisk();
        const Child child = StartSaver(next);
        ASSERT_EQ(Temporaries(), std::vector<std::string>{}) << "after kill " << kill;

        Go(child);
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        const auto [finished, killed] = Kill(child);
        ASSERT_TRUE(killed) << "the saver ended by itself";
        const Contents older = finished ? Generation(*finished) : before;
        const Contents newer = Generation(finished ? *finished + 1 : next);
        ++outcomes[Outcome(OnDisk(), older, newer)];
        ASSERT_FALSE(HasFailure()) << "after kill " << kill;
        temporariesLeft += Temporaries().empty() ? 0 : 1;
        next = (finished ? *finished : next - 1) + 2;
    }
    std::printf("%d kills, a save takes %lld us; kills that left a temporary file: %d\n%s", kKills,
                static_cast<long long>(perSave), temporariesLeft, Summary(outcomes).c_str());
}

TEST_F(KillDuringSave, AKillAtEachFileCallOfASaveLeavesOldOrNewContent) {
    std::map<std::string, int> outcomes;
    std::uint32_t next = 1;
    int calls = 0;
    for (;; ++calls) {
        const Contents before = OnDisk();
        const Child child = StartSaver(next, calls);
        ASSERT_EQ(Temporaries(), std::vector<std::string>{}) << "after a kill at call " << calls - 1;
        Go(child);
        const auto [finished, killed] = Kill(child, true);
        if (!killed) {
            EXPECT_EQ(finished, next) << "the save that ran to its end did not report";
            EXPECT_EQ(Outcome(OnDisk(), before, Generation(next)), "new new new ");
            break;
        }
        ASSERT_FALSE(finished);
        ++outcomes[Outcome(OnDisk(), before, Generation(next))];
        ASSERT_FALSE(HasFailure()) << "after a kill at call " << calls;
        ++next;
        ASSERT_LT(calls, 1000) << "the save never ends";
    }
    std::printf("a save makes %d file calls, each one killed once:\n%s", calls, Summary(outcomes).c_str());
}

} // namespace
} // namespace tonvarra::test
