#pragma once

// KeyGuardian: the program's side of the key guardian, a small process that
// outlives the program. The program tells it every key it presses and releases;
// when the program ends in any way (a crash, kill -9, an abort), the guardian's
// pipe loses its last writer and it lets the keys the program held go up.

#include "guardian/guardian_wire.h"
#include "keys/held_keys_observer.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

namespace tonvarra::guardian {

class KeyGuardian final : public keys::HeldKeysObserver {
public:
    // The guardian's file name; it is installed beside the program.
    static constexpr const char* kExecutableName = "tonvarra-key-guardian";

    // Starts executable with arguments and returns once the guardian says it can
    // release keys, or nullptr with its reason in whyNot.
    [[nodiscard]] static std::unique_ptr<KeyGuardian>
    Start(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
          std::string& whyNot, std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // The guardian beside the running executable.
    [[nodiscard]] static std::filesystem::path BesideThisProgram();

    // Closes the pipe, so the guardian lets go of what is still recorded and
    // ends, and waits a little for that.
    ~KeyGuardian() override;
    KeyGuardian(const KeyGuardian&) = delete;
    KeyGuardian& operator=(const KeyGuardian&) = delete;

    // Any thread. Tell the guardian before pressing a key and after releasing
    // it, so that it never misses a key that is down. Each is one write of a
    // whole record; none waits unless the guardian has fallen far behind.
    void Pressed(std::uint16_t code) noexcept override { Write({Op::Pressed, code}); }
    void Released(std::uint16_t code) noexcept override { Write({Op::Released, code}); }
    void AllReleased() noexcept override { Write({Op::AllReleased, 0}); }

    // Records the pipe did not take (the guardian has ended, or stopped reading).
    [[nodiscard]] std::uint64_t Lost() const noexcept { return lost_.load(std::memory_order_relaxed); }
    [[nodiscard]] pid_t Pid() const noexcept { return pid_; }

private:
    KeyGuardian(int wire, int spareReader, int answers, pid_t pid)
        : wire_(wire)
        , spareReader_(spareReader)
        , answers_(answers)
        , pid_(pid) {}

    void Write(Record record) noexcept;
    [[nodiscard]] bool GuardianRuns() noexcept;

    int wire_;        // the write end of the records' pipe
    int spareReader_; // a read end kept open, so a write never raises SIGPIPE
    int answers_;     // the guardian's standard output
    pid_t pid_;
    std::atomic<bool> ended_{false};
    std::atomic<std::uint64_t> lost_{0};
};

} // namespace tonvarra::guardian
