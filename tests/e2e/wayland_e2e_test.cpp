// The real tonvarra executable in a Wayland session, started as a user starts
// it there: a headless sway, a private JACK server, and the native client wev
// focused. No X server and no /dev/uinput, so the program types through the
// compositor's virtual-keyboard protocol, in the layout the session names.
// A Wayland session belongs to one user: when the tests run as root, this
// process starts over as "nobody", and so does everything it starts.

#include "e2e/tonvarra_process.h"
#include "support/jack_midi_source.h"
#include "support/jack_server.h"
#include "support/sway_session.h"
#include "support/unprivileged.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tonvarra::test {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kMainTitle = "Tonvarra v.1.3";
constexpr const char* kSplashTitle = "startup";

bool HasWindow(const SwaySession& sway, const char* title) {
    const auto titles = sway.WindowTitles();
    return std::find(titles.begin(), titles.end(), title) != titles.end();
}

class WaylandProgram : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_THROW(sway.emplace());
        ASSERT_NO_THROW(jack.emplace(JackServer::Options{.synchronous = true}));
        ASSERT_NO_THROW(source.emplace("tonvarra-e2e", "pads"));
        ASSERT_NO_THROW(wev.emplace(*sway));
    }

    // Starts the program with these hotkeys in the layout the session names
    // (as XKB_DEFAULT_LAYOUT), and waits until it is up: the source connected,
    // the splash window gone, and wev focused with the program's keyboard.
    void Start(const std::vector<std::string>& hotkeyLines, const std::string& layout) {
        std::string hotkeys;
        for (const std::string& line : hotkeyLines) {
            hotkeys += line;
        }
        std::vector<std::string> environment = sway->ClientEnvironment();
        environment.insert(environment.end(), {"XDG_SESSION_TYPE=wayland", "QT_QPA_PLATFORM=",
                                               "XKB_DEFAULT_LAYOUT=" + layout, "XKB_DEFAULT_VARIANT="});
        // Qt's Wayland platform leaves its globals to the end of the process; a
        // full unwind lets the leak check name it alone (tests/lsan.supp).
        if (const char* asan = std::getenv("ASAN_OPTIONS")) {
            environment.push_back(std::string("ASAN_OPTIONS=") + asan + ":fast_unwind_on_malloc=0");
        }
        ASSERT_NO_THROW(
            program.emplace(TonvarraProcess::Setup{std::getenv("TONVARRA_E2E_EXECUTABLE"),
                                                   {{"files.cfg", "Default\r\n"},
                                                    {"devices.cfg", source->FullPortName() + "\r\n"},
                                                    {"Default.tvr", hotkeys}},
                                                   "",
                                                   jack->Name(),
                                                   true,
                                                   environment}));
        ASSERT_TRUE(source->WaitForConnection(30s)) << "the program did not open the source\n"
                                                    << program->Output();
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!(HasWindow(*sway, kMainTitle) && !HasWindow(*sway, kSplashTitle))) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the splash window did not close\n"
                                                                  << program->Output();
            std::this_thread::sleep_for(100ms);
        }
        ASSERT_TRUE(sway->Command("[app_id=\"wev\"] focus")) << sway->Log();
        ASSERT_TRUE(wev->WaitForKeyboard(10s)) << "no keyboard reached wev\n"
                                               << wev->Output() << program->Output();
    }

    std::optional<SwaySession> sway;
    std::optional<JackServer> jack;
    std::optional<JackMidiSource> source;
    std::optional<WevClient> wev;
    std::optional<TonvarraProcess> program;
};

TEST_F(WaylandProgram, TheNativeWindowGetsExactlyTheKeysTheHotkeysSay) {
    ASSERT_NO_FATAL_FAILURE(Start({HotkeyFileLine("Letters", "90, 3C, 64", "abc", "keyn"),
                                   HotkeyFileLine("Shifted", "90, 3D, 64", "+(ab)c", "keyn"),
                                   HotkeyFileLine("Tab", "90, 3E, 64", "{TAB}", "keyn")},
                                  "us"));
    struct Case {
        Bytes message;
        std::size_t keys;
        std::string typed;
        std::string trace;
    };
    const Case cases[] = {
        {{0x90, 0x3C, 0x64}, 6, "abc", "+a -a +b -b +c -c"},
        {{0x90, 0x3D, 0x64}, 8, "ABc", "+Shift_L +A -A +B -B -Shift_L +c -c"},
        {{0x90, 0x3E, 0x64}, 2, "\t", "+Tab -Tab"},
    };
    for (const auto& c : cases) {
        wev->Clear();
        source->Send({c.message});
        wev->WaitFor(c.keys);
        EXPECT_EQ(wev->Typed(), c.typed) << wev->Output() << program->Output();
        EXPECT_EQ(wev->Trace(), c.trace);
        EXPECT_EQ(wev->Depressed(), "");
    }
    const std::string output = program->Output();
    EXPECT_EQ(output.find("does not support setting window opacity"), std::string::npos) << output;
}

TEST_F(WaylandProgram, TypesTheGermanCharactersOfADeKeymap) {
    // zäöüß@€ÄZ in Windows-1252, as the hotkey file holds them.
    ASSERT_NO_FATAL_FAILURE(
        Start({HotkeyFileLine("German", "90, 3C, 64", "z\xE4\xF6\xFC\xDF@\x80\xC4Z", "keyn")}, "de"));
    source->Send({{0x90, 0x3C, 0x64}});
    wev->WaitFor(26);
    EXPECT_EQ(wev->Typed(), "z\u00E4\u00F6\u00FC\u00DF@\u20AC\u00C4Z") << wev->Output() << program->Output();
    EXPECT_EQ(wev->Depressed(), "");
}

TEST_F(WaylandProgram, AHeldSequenceLeavesNoModifierDownWhenTheProgramEnds) {
    ASSERT_NO_FATAL_FAILURE(Start({HotkeyFileLine("Hold", "90, 3C, $d", "+a", "keystroke")}, "us"));
    source->Send({{0x90, 0x3C, 0x64}});
    wev->WaitFor(40); // the repeat types A after A with Shift held
    const auto exit = program->Stop(SIGTERM);
    EXPECT_TRUE(exit.exited) << "signal " << exit.signal << "\n" << program->Output();
    wev->WaitFor(SIZE_MAX, 1s);
    EXPECT_EQ(wev->Depressed(), "") << wev->Output();
    std::size_t presses = 0;
    std::size_t releases = 0;
    for (const auto& key : wev->Keys()) {
        (key.press ? presses : releases) += 1;
    }
    EXPECT_EQ(presses, releases) << wev->Trace();
}

} // namespace
} // namespace tonvarra::test

int main(int argc, char** argv) {
    // sway and JACK clients need one ordinary user for the whole session.
    tonvarra::test::RunAsUnprivilegedUser(argc, argv, {{"TONVARRA_E2E_EXECUTABLE", TONVARRA_EXECUTABLE}});
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
