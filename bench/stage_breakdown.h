#pragma once

// The stage breakdown of the program's benchmark: the program's stage marks
// (base/stage_times.h), read back after it ended, set beside the notes the
// benchmark timed. The benchmark's notes each pass every stage once, in order.

#include "base/stage_times.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tonvarra::bench {

// Steady clock readings in nanoseconds, as the stage marks hold them.
using Nanoseconds = std::int64_t;

// Each stage's marks, sorted.
using StageMarks = std::array<std::vector<Nanoseconds>, base::kStageCount>;

// The marks in the file the program wrote; empty when there is no such file
// (a build without stage times).
[[nodiscard]] std::optional<StageMarks> ReadStageMarks(const std::filesystem::path& file);

struct TimedNote {
    Nanoseconds taken = 0;             // the source's JACK cycle took it
    std::optional<Nanoseconds> read{}; // the X client read its KeyPress
};

// One line of the breakdown: the time to reach a stage from the one before it
// that the note passed (the X server's answer and the KeyPress read: from the
// port call), over the notes that passed it.
struct StageStep {
    std::string name;
    double p50Ms = 0;
    double p99Ms = 0;
    std::size_t notes = 0;
};

// The steps in the order of the path; a stage no note went through has no line.
// window: the longest a note may take to pass a stage after it was sent.
[[nodiscard]] std::vector<StageStep> Break(const StageMarks& marks, const std::vector<TimedNote>& notes,
                                           Nanoseconds window);

} // namespace tonvarra::bench
