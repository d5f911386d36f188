#include "bench/stage_breakdown.h"

#include <algorithm>
#include <fstream>

namespace tonvarra::bench {
namespace {

using base::Stage;

double Percentile(std::vector<double>& values, double p) {
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

} // namespace

std::optional<StageMarks> ReadStageMarks(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) {
        return std::nullopt;
    }
    StageMarks marks;
    std::string name;
    long long at = 0;
    while (in >> name >> at) {
        for (int s = 0; s < base::kStageCount; ++s) {
            if (base::StageName(static_cast<Stage>(s)) == name) {
                marks[static_cast<std::size_t>(s)].push_back(at);
            }
        }
    }
    for (auto& m : marks) {
        std::sort(m.begin(), m.end());
    }
    return marks;
}

std::vector<StageStep> Break(const StageMarks& marks, const std::vector<TimedNote>& notes,
                             Nanoseconds window) {
    // The path's points: the source's cycle, every stage, the KeyPress read.
    constexpr std::size_t kPoints = base::kStageCount + 2;
    constexpr std::size_t kRead = kPoints - 1;
    constexpr auto kPortCall = static_cast<std::size_t>(Stage::PortCall) + 1;
    constexpr auto kXAnswer = static_cast<std::size_t>(Stage::XAnswer) + 1;
    std::array<std::string, kPoints> names;
    names[0] = "the source's cycle";
    for (std::size_t s = 0; s < base::kStageCount; ++s) {
        names[s + 1] = std::string(base::StageName(static_cast<Stage>(s)));
    }
    names[kRead] = "KeyPress read";

    // Each stage passes once per note, in the notes' order, but under load a
    // note may pass a stage after the next note was sent: the marks are dealt
    // out in order, skipping those from before a note was sent, and a stage
    // before the port call must come before the note's KeyPress was read.
    std::array<std::size_t, base::kStageCount> next{};
    std::array<std::vector<double>, kPoints> steps;
    std::vector<double> totals;
    for (std::size_t n = 0; n < notes.size(); ++n) {
        const Nanoseconds begin = notes[n].taken;
        std::array<std::optional<Nanoseconds>, kPoints> at;
        at[0] = begin;
        for (std::size_t s = 0; s < base::kStageCount; ++s) {
            const auto& list = marks[s];
            while (next[s] < list.size() && list[next[s]] < begin) {
                ++next[s];
            }
            const bool beforeRead = s + 1 <= kPortCall;
            const Nanoseconds limit = beforeRead && notes[n].read ? *notes[n].read : begin + window;
            if (next[s] < list.size() && list[next[s]] <= limit) {
                at[s + 1] = list[next[s]++];
            }
        }
        at[kRead] = notes[n].read;
        // Each point from the one before it that the note passed; the X
        // server's answer and the X client's read both from the port call, as
        // either may come first.
        std::size_t previous = 0;
        for (std::size_t p = 1; p < kPoints; ++p) {
            if (!at[p]) {
                continue;
            }
            const std::size_t from = (p == kXAnswer || p == kRead) && at[kPortCall] ? kPortCall : previous;
            steps[p].push_back(static_cast<double>(*at[p] - *at[from]) / 1e6);
            if (p != kXAnswer) {
                previous = p;
            }
        }
        if (notes[n].read) {
            totals.push_back(static_cast<double>(*notes[n].read - begin) / 1e6);
        }
    }
    std::vector<StageStep> result;
    for (std::size_t p = 1; p < kPoints; ++p) {
        if (!steps[p].empty()) {
            const std::size_t count = steps[p].size();
            result.push_back({names[p], Percentile(steps[p], 0.50), Percentile(steps[p], 0.99), count});
        }
    }
    if (!totals.empty()) {
        const std::size_t count = totals.size();
        result.push_back(
            {"total, from the source's cycle", Percentile(totals, 0.50), Percentile(totals, 0.99), count});
    }
    return result;
}

} // namespace tonvarra::bench
