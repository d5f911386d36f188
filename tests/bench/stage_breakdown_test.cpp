#include "bench/stage_breakdown.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ostream>

namespace tonvarra::bench {
namespace {

using base::Stage;

constexpr Nanoseconds kUs = 1000;
constexpr Nanoseconds kWindow = 100'000 * kUs;
constexpr int kNone = -1;

// One note's way, in microseconds after its source's cycle took it; kNone
// where it did not pass.
struct Path {
    Nanoseconds taken;
    std::array<int, base::kStageCount> stages; // jack-cycle ... x-answer
    int read;
};

struct Timeline {
    StageMarks marks;
    std::vector<TimedNote> notes;
};

Timeline Make(const std::vector<Path>& paths, const std::vector<std::pair<Stage, Nanoseconds>>& extra = {}) {
    Timeline run;
    for (const Path& p : paths) {
        for (std::size_t s = 0; s < base::kStageCount; ++s) {
            if (p.stages[s] != kNone) {
                run.marks[s].push_back(p.taken + p.stages[s] * kUs);
            }
        }
        run.notes.push_back(
            {p.taken, p.read == kNone ? std::nullopt : std::optional(p.taken + p.read * kUs)});
    }
    for (const auto& [stage, at] : extra) {
        run.marks[static_cast<std::size_t>(stage)].push_back(at);
    }
    for (auto& m : run.marks) {
        std::sort(m.begin(), m.end());
    }
    return run;
}

const StageStep* Find(const std::vector<StageStep>& steps, const std::string& name) {
    const auto it = std::ranges::find(steps, name, &StageStep::name);
    return it == steps.end() ? nullptr : &*it;
}

TEST(StageBreakdown, EachStageFromTheOneBeforeItAndTheXLegFromThePortCall) {
    // No key lane yet: the port call follows the match, and that stage has no line.
    const Timeline run = Make({{0, {10, 11, 20, 50, kNone, 60, 160}, 120}});
    const std::vector<StageStep> steps = Break(run.marks, run.notes, kWindow);

    const std::vector<std::pair<std::string, double>> expected = {
        {"jack-cycle", 0.010},    {"ring", 0.001},
        {"delivery-wake", 0.009}, {"match", 0.030},
        {"port-call", 0.010},     {"x-answer", 0.100},
        {"KeyPress read", 0.060}, {"total, from the source's cycle", 0.120}};
    ASSERT_EQ(steps.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(steps[i].name, expected[i].first);
        EXPECT_NEAR(steps[i].p50Ms, expected[i].second, 1e-9) << expected[i].first;
        EXPECT_EQ(steps[i].notes, 1U);
    }
}

struct DealCase {
    const char* what;
    std::vector<Path> paths;
    std::vector<std::pair<Stage, Nanoseconds>> extra;
    const char* line;
    double p99Ms;
    std::size_t notes;

    friend void PrintTo(const DealCase& c, std::ostream* os) { *os << c.what; }
};

class StageBreakdownDeal : public testing::TestWithParam<DealCase> {};

TEST_P(StageBreakdownDeal, GivesEachNoteItsOwnMarks) {
    const DealCase& c = GetParam();
    const Timeline run = Make(c.paths, c.extra);
    const std::vector<StageStep> steps = Break(run.marks, run.notes, kWindow);
    const StageStep* step = Find(steps, c.line);
    ASSERT_NE(step, nullptr);
    EXPECT_NEAR(step->p99Ms, c.p99Ms, 1e-9);
    EXPECT_EQ(step->notes, c.notes);
}

INSTANTIATE_TEST_SUITE_P(Cases, StageBreakdownDeal,
                         testing::Values(
                             // Under load the first note reaches its delivery thread after the
                             // second was sent: the late mark is still the first note's.
                             DealCase{"late",
                                      {{0, {1, 1, 7000, 7010, kNone, 7020, 7030}, 7100},
                                       {5000 * kUs, {1, 1, 2050, 2060, kNone, 2070, 2080}, 2150}},
                                      {},
                                      "delivery-wake",
                                      6.999,
                                      2},
                             // The program's start answers round trips before any note is sent.
                             DealCase{"stray",
                                      {{10'000 * kUs, {10, 11, 20, 50, kNone, 60, 160}, 120}},
                                      {{Stage::XAnswer, 3000 * kUs}},
                                      "x-answer",
                                      0.100,
                                      1},
                             // A note whose key never came: its marks stay its own, and the total
                             // counts only the keys that came.
                             DealCase{"lost",
                                      {{0, {10, 11, 20, 50, kNone, 60, 160}, kNone},
                                       {5000 * kUs, {10, 11, 20, 50, kNone, 60, 160}, 120}},
                                      {},
                                      "total, from the source's cycle",
                                      0.120,
                                      1},
                             DealCase{"lost, port call",
                                      {{0, {10, 11, 20, 50, kNone, 60, 160}, kNone},
                                       {5000 * kUs, {10, 11, 20, 50, kNone, 90, 190}, 150}},
                                      {},
                                      "port-call",
                                      0.040,
                                      2}),
                         [](const auto& info) {
                             std::string name = info.param.what;
                             std::replace_if(
                                 name.begin(), name.end(),
                                 [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
                             return name;
                         });

} // namespace
} // namespace tonvarra::bench
