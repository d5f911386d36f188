#include "base/stage_times.h"

#include <algorithm>
#include <array>

#ifdef TONVARRA_STAGE_TIMES
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#endif

namespace tonvarra::base {

std::string_view StageName(Stage stage) {
    static constexpr std::array<std::string_view, kStageCount> kNames = {
        "jack-cycle", "ring", "delivery-wake", "match", "lane-wake", "port-call", "x-answer"};
    return kNames[static_cast<std::size_t>(stage)];
}

#ifdef TONVARRA_STAGE_TIMES
namespace {

// Enough for every mark of a benchmark run; later marks are dropped.
constexpr std::size_t kMarksPerStage = 1 << 16;

struct StageMarks {
    std::atomic<std::size_t> count{0};
    std::array<std::int64_t, kMarksPerStage> at{};
};

// Plain static storage: marks need no constructor to have run, and the
// writer below is the only thing that runs at exit.
std::array<StageMarks, kStageCount> marks;

struct WriteAtExit {
    ~WriteAtExit() {
        const char* path = std::getenv("TONVARRA_STAGE_TIMES_FILE");
        if (path == nullptr) {
            return;
        }
        std::FILE* file = std::fopen(path, "w");
        if (file == nullptr) {
            return;
        }
        for (int s = 0; s < kStageCount; ++s) {
            const std::string_view name = StageName(static_cast<Stage>(s));
            const std::size_t count =
                std::min(marks[static_cast<std::size_t>(s)].count.load(), kMarksPerStage);
            for (std::size_t i = 0; i < count; ++i) {
                std::fprintf(file, "%.*s %lld\n", static_cast<int>(name.size()), name.data(),
                             static_cast<long long>(marks[static_cast<std::size_t>(s)].at[i]));
            }
        }
        std::fclose(file);
    }
} writeAtExit;

} // namespace

void MarkStage(Stage stage) noexcept {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    StageMarks& m = marks[static_cast<std::size_t>(stage)];
    const std::size_t i = m.count.fetch_add(1, std::memory_order_relaxed);
    if (i < kMarksPerStage) {
        m.at[i] = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
    }
}
#endif

} // namespace tonvarra::base
