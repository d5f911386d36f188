#include "midi/input_names.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tonvarra::midi {
namespace {

using ::testing::ElementsAre;

// A system's inputs coming and going, key by key: what the program calls each one.
struct Step {
    enum { Plug, Unplug } what;
    const char* key;
    const char* name = "";
};

struct NamesCase {
    const char* what;
    std::vector<Step> steps;
    std::vector<std::string> names;
};

class InputNamesRules : public ::testing::TestWithParam<NamesCase> {};

TEST_P(InputNamesRules, TellTwinsApartInOrderOfAppearanceAndKeepEachNameWhileItStays) {
    InputNames names;
    for (const Step& step : GetParam().steps) {
        if (step.what == Step::Plug) {
            names.Add(step.key, step.name);
        } else {
            names.Remove(step.key);
        }
    }
    EXPECT_EQ(names.Names(), GetParam().names);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InputNamesRules,
    ::testing::Values(
        NamesCase{"twins in order",
                  {{Step::Plug, "20:0", "nanoPAD:pad"},
                   {Step::Plug, "24:0", "nanoPAD:pad"},
                   {Step::Plug, "28:0", "nanoPAD:pad"}},
                  {"nanoPAD:pad", "nanoPAD:pad #2", "nanoPAD:pad #3"}},
        NamesCase{"the second keeps #2 when the first goes",
                  {{Step::Plug, "20:0", "Pad"}, {Step::Plug, "24:0", "Pad"}, {Step::Unplug, "20:0"}},
                  {"Pad #2"}},
        NamesCase{"the first back takes the plain name again",
                  {{Step::Plug, "20:0", "Pad"},
                   {Step::Plug, "24:0", "Pad"},
                   {Step::Unplug, "20:0"},
                   {Step::Plug, "28:0", "Pad"}},
                  {"Pad #2", "Pad"}},
        NamesCase{"a gap is filled",
                  {{Step::Plug, "1", "Pad"},
                   {Step::Plug, "2", "Pad"},
                   {Step::Plug, "3", "Pad"},
                   {Step::Unplug, "2"},
                   {Step::Plug, "4", "Pad"}},
                  {"Pad", "Pad #3", "Pad #2"}},
        NamesCase{"a system name that looks like a twin's is not taken twice",
                  {{Step::Plug, "1", "Pad #2"}, {Step::Plug, "2", "Pad"}, {Step::Plug, "3", "Pad"}},
                  {"Pad #2", "Pad", "Pad #3"}},
        NamesCase{"a key listed twice is one input",
                  {{Step::Plug, "1", "Pad"}, {Step::Plug, "1", "Pad"}, {Step::Unplug, "9"}},
                  {"Pad"}}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(InputNames, UpdateTellsWhatWentThenWhatCameInTheSystemsOrder) {
    InputNames names;
    EXPECT_THAT(
        names.Update({{"a:1", "a:1"}, {"b:1", "b:1"}}),
        ElementsAre(DeviceEvent{DeviceChange::Appeared, "a:1"}, DeviceEvent{DeviceChange::Appeared, "b:1"}));
    EXPECT_THAT(
        names.Update({{"c:1", "c:1"}, {"b:1", "b:1"}}),
        ElementsAre(DeviceEvent{DeviceChange::Vanished, "a:1"}, DeviceEvent{DeviceChange::Appeared, "c:1"}));
    EXPECT_TRUE(names.Update({{"c:1", "c:1"}, {"b:1", "b:1"}}).empty());
    EXPECT_EQ(names.KeyOf("c:1"), "c:1");
    EXPECT_EQ(names.KeyOf("a:1"), std::nullopt);
}

} // namespace
} // namespace tonvarra::midi
