#include "base/error.h"
#include "store_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>

namespace tonvarra::test {
namespace {

// Counts the messages that reach the sink it makes.
struct Receiver {
    std::atomic<int> messages{0};
    void OnMessage(std::string_view, std::span<const std::uint8_t>) { ++messages; }
    midi::MessageSink sink() { return midi::MessageSink::bind<&Receiver::OnMessage>(this); }
};

class DeviceMount : public StoreTest {
protected:
    // The store with these device names in `device`, ticked as given; the
    // driver lists `present` of them, so rows past it cannot be opened.
    store::HotkeyStore& WithDevices(std::vector<std::string> names, std::vector<bool> ticks,
                                    std::size_t present) {
        store::HotkeyStore& store = Start(std::vector<std::string>(names.begin(), names.begin() + present));
        store.setMessageSink(main.sink());
        for (std::size_t i = 0; i < names.size(); ++i) {
            store.deviceList().append(names[i], ticks[i]);
        }
        return store;
    }
    bool IsOpen(const char* name) const { return input_->isOpen(name); }

    Receiver main;
    Receiver dialog;
};

TEST_F(DeviceMount, OpensTheTickedDevicesAndTakesTheSinkBackButClosesNothing) {
    store::HotkeyStore& store = WithDevices({"Pads", "Keys", "Faders"}, {true, false, false}, 3);
    input_->setSink(dialog.sink());
    input_->open("Faders");
    store.ConnectEnabledDevices();
    EXPECT_TRUE(IsOpen("Pads"));
    EXPECT_FALSE(IsOpen("Keys"));
    EXPECT_TRUE(IsOpen("Faders"));
    ASSERT_TRUE(driver_->Deliver("Pads", {0x90, 0x3C, 0x64}));
    EXPECT_EQ(main.messages.load(), 1);
    EXPECT_EQ(dialog.messages.load(), 0);
}

TEST_F(DeviceMount, WithoutDeviceRowsInstallsNoSink) {
    store::HotkeyStore& store = Start({"Pads"});
    store.setMessageSink(main.sink());
    input_->setSink(dialog.sink());
    store.ConnectEnabledDevices();
    EXPECT_EQ(input_->sink(), dialog.sink());
}

TEST_F(DeviceMount, ADeviceThatFailsStillLetsTheOthersOpenAndTheSinkReturn) {
    // Row 2 names a device that went before the store heard of it; it is handled first.
    store::HotkeyStore& store = WithDevices({"Pads", "Keys", "Gone"}, {true, true, true}, 3);
    driver_->Vanish("Gone");
    input_->setSink(dialog.sink());
    EXPECT_THROW(store.ConnectEnabledDevices(), Error);
    EXPECT_TRUE(IsOpen("Pads"));
    EXPECT_TRUE(IsOpen("Keys"));
    EXPECT_EQ(input_->sink(), main.sink());
}

TEST_F(DeviceMount, SyncOpensTheTickedAndClosesTheOthersEveryPass) {
    store::HotkeyStore& store = WithDevices({"Pads", "Keys", "Faders"}, {false, true, false}, 3);
    input_->open("Pads"); // as the hotkey dialog does for its learn list
    store.SyncDevices();
    EXPECT_FALSE(IsOpen("Pads"));
    EXPECT_TRUE(IsOpen("Keys"));
    EXPECT_FALSE(IsOpen("Faders"));
    store.deviceList().setTicked(1, false);
    store.deviceList().setTicked(2, true);
    store.SyncDevices();
    EXPECT_FALSE(IsOpen("Keys"));
    EXPECT_TRUE(IsOpen("Faders"));
}

TEST_F(DeviceMount, SyncReportsAFailingDeviceOnceAndStillSyncsTheRest) {
    store::HotkeyStore& store = WithDevices({"Pads", "Keys", "Gone"}, {false, true, true}, 3);
    driver_->Vanish("Gone");
    input_->open("Pads");
    EXPECT_THROW(store.SyncDevices(), Error);
    EXPECT_FALSE(IsOpen("Pads"));
    EXPECT_TRUE(IsOpen("Keys"));

    input_->open("Pads");
    EXPECT_NO_THROW(store.SyncDevices()); // the same failure again: not reported twice
    EXPECT_FALSE(IsOpen("Pads"));

    // Once the device works again, a new failure is news.
    store.deviceList().setTicked(2, false);
    EXPECT_NO_THROW(store.SyncDevices());
    driver_->Fail(ScriptedMidiDriver::Operation::Open, "The device is busy.");
    store.deviceList().setTicked(0, true);
    try {
        store.SyncDevices();
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("The device is busy."), std::string::npos) << e.what();
    }
    EXPECT_NO_THROW(store.SyncDevices());
}

TEST_F(DeviceMount, LoadOpensEveryNamedDeviceEvenWhenOneFails) {
    Put("files.cfg", "A\r\n");
    Put("A.tvr", "");
    Put("devices.cfg", "Keys\r\nPads\r\n");
    store::HotkeyStore& store = Start({"Pads", "Keys"});
    store.setMessageSink(main.sink());
    driver_->Fail(ScriptedMidiDriver::Operation::Open, "The device is busy.");
    store.Load();
    EXPECT_TRUE(store.deviceEnabled(0));
    EXPECT_TRUE(store.deviceEnabled(1));
    driver_->Heal(ScriptedMidiDriver::Operation::Open);
    store.Save();
    EXPECT_EQ(Get("devices.cfg"), "Keys\r\nPads\r\n");
    store.SyncDevices();
    EXPECT_TRUE(IsOpen("Pads"));
    EXPECT_TRUE(IsOpen("Keys"));
    ASSERT_TRUE(driver_->Deliver("Keys", {0x90, 0x3C, 0x64}));
    EXPECT_EQ(main.messages.load(), 1);
}

} // namespace
} // namespace tonvarra::test

namespace tonvarra::test {
namespace {

// The store over a settings folder whose devices.cfg is given, with the driver's
// device events taken in on this thread as the main window takes them in on the
// GUI thread.
class LivingDevices : public StoreTest {
protected:
    store::HotkeyStore& Run(const std::string& devicesCfg, std::vector<std::string> present) {
        Put("files.cfg", "A\r\n");
        Put("A.tvr", "");
        Put("devices.cfg", devicesCfg);
        store::HotkeyStore& store = Start(std::move(present));
        input_->setDeviceEventSink(midi::DeviceEventSink::bind<&LivingDevices::OnDeviceEvent>(this));
        store.setMessageSink(main.sink());
        store.Load();
        return store;
    }

    // Hands the events that the driver played since the last call to the store;
    // what the status bar would say, in order.
    std::vector<std::string> Take() {
        std::vector<midi::DeviceEvent> events;
        {
            const std::lock_guard lock(mutex_);
            events.swap(events_);
        }
        std::vector<std::string> said;
        for (const midi::DeviceEvent& event : events) {
            const store::DeviceNews news = store_->OnDeviceEvent(event);
            said.push_back(news.error.empty() ? news.status : news.status + " - " + news.error);
        }
        return said;
    }

    [[nodiscard]] std::vector<std::pair<std::string, bool>> Rows() const {
        std::vector<std::pair<std::string, bool>> rows;
        for (std::size_t i = 0; i < store_->deviceList().size(); ++i) {
            rows.emplace_back(store_->deviceList().name(i), store_->deviceList().ticked(i));
        }
        return rows;
    }

    void OnDeviceEvent(const midi::DeviceEvent& event) {
        const std::lock_guard lock(mutex_);
        events_.push_back(event);
    }

    Receiver main;
    std::mutex mutex_;
    std::vector<midi::DeviceEvent> events_;
};

using Row = std::pair<std::string, bool>;

TEST_F(LivingDevices, AReplugKeepsTheRowAndTheTickAndOpensTheDeviceAgain) {
    store::HotkeyStore& store = Run("Pads\r\n", {"Pads", "Keys"});
    ASSERT_TRUE(input_->isOpen("Pads"));

    driver_->Vanish("Pads");
    EXPECT_EQ(Take(), std::vector<std::string>{"Disconnected: Pads"});
    EXPECT_EQ(Rows(), (std::vector<Row>{{"Pads", true}, {"Keys", false}}));
    EXPECT_FALSE(store.deviceConnected("Pads"));
    EXPECT_NO_THROW(store.SyncDevices()); // a ticked device that is not there is no error

    driver_->ClearCalls();
    driver_->Appear("Pads");
    EXPECT_EQ(Take(), std::vector<std::string>{"Connected: Pads"});
    // The input that went deaf is closed and opened again at once, not at the next sync.
    EXPECT_EQ(driver_->Calls(), (std::vector<std::string>{"close Pads", "open Pads"}));
    ASSERT_TRUE(driver_->Deliver("Pads", {0x90, 0x3C, 0x64}));
    EXPECT_EQ(main.messages.load(), 1);
    store.Save();
    EXPECT_EQ(Get("devices.cfg"), "Pads\r\n");
}

TEST_F(LivingDevices, ALatePluggedDeviceOfDevicesCfgOpensANewOneJoinsAtTheEndUnticked) {
    store::HotkeyStore& store = Run("Late\r\n", {"Pads"});
    EXPECT_EQ(Rows(), (std::vector<Row>{{"Pads", false}, {"Late", true}}));
    EXPECT_FALSE(store.deviceConnected("Late"));

    driver_->Appear("Late");
    driver_->Appear("New");
    EXPECT_EQ(Take(), (std::vector<std::string>{"Connected: Late", "Connected: New"}));
    EXPECT_TRUE(input_->isOpen("Late"));
    EXPECT_FALSE(input_->isOpen("New"));
    EXPECT_EQ(Rows(), (std::vector<Row>{{"Pads", false}, {"Late", true}, {"New", false}}));
    EXPECT_EQ(store.deviceNames(), (std::vector<std::string>{"Pads", "Late", "New"}));

    // The rows stay for the run, also through a load of another file.
    driver_->Vanish("New");
    Take();
    store.Load();
    EXPECT_EQ(Rows(), (std::vector<Row>{{"Pads", false}, {"Late", true}, {"New", false}}));
}

TEST_F(LivingDevices, ALostSystemLeavesEveryRowAndTickAndTheDevicesOpenAgainWhenItIsBack) {
    store::HotkeyStore& store = Run("Keys\r\nPads\r\n", {"Pads", "Keys"});
    driver_->LoseConnection();
    EXPECT_EQ(Take(), std::vector<std::string>{"Disconnected: MIDI system"});
    EXPECT_FALSE(store.deviceConnected("Pads"));
    EXPECT_NO_THROW(store.SyncDevices());
    EXPECT_EQ(Rows(), (std::vector<Row>{{"Pads", true}, {"Keys", true}}));

    driver_->Reconnect();
    driver_->Appear("Keys");
    driver_->Appear("Pads");
    EXPECT_EQ(Take(), (std::vector<std::string>{"Connected: Keys", "Connected: Pads"}));
    EXPECT_TRUE(driver_->Deliver("Keys", {0x90, 0x3C, 0x64}));
    EXPECT_TRUE(driver_->Deliver("Pads", {0x90, 0x3C, 0x64}));
    EXPECT_EQ(main.messages.load(), 2);
}

TEST_F(LivingDevices, AReopenThatFailsIsSaidInTheNewsAndTheNextAppearanceTriesAgain) {
    Run("Pads\r\n", {"Pads"});
    driver_->Vanish("Pads");
    driver_->Fail(ScriptedMidiDriver::Operation::Open, "The device is busy.");
    driver_->Appear("Pads");
    EXPECT_EQ(Take(),
              (std::vector<std::string>{"Disconnected: Pads", "Connected: Pads - The device is busy."}));
    EXPECT_FALSE(input_->isOpen("Pads"));
    driver_->Heal(ScriptedMidiDriver::Operation::Open);
    driver_->Vanish("Pads");
    driver_->Appear("Pads");
    Take();
    EXPECT_TRUE(input_->isOpen("Pads"));
}

TEST_F(LivingDevices, WhileTheDialogIsOpenItsTicksDecideWhatStaysOpen) {
    store::HotkeyStore& store = Run("Pads\r\n", {"Pads", "Keys"});
    store.setDialogSelection(std::set<std::string, std::less<>>{"Keys"});
    input_->open("Keys"); // the dialog's tick
    store.SyncDevices();
    EXPECT_TRUE(input_->isOpen("Keys"));
    EXPECT_FALSE(input_->isOpen("Pads"));
    driver_->Vanish("Keys");
    driver_->Appear("Keys");
    Take();
    EXPECT_TRUE(driver_->Deliver("Keys", {0x90, 0x3C, 0x64}));

    store.setDialogSelection(std::nullopt); // the dialog closed without Apply
    store.SyncDevices();
    EXPECT_FALSE(input_->isOpen("Keys"));
    EXPECT_TRUE(input_->isOpen("Pads"));
}

// devices.cfg names two devices that are not there, one in Windows-1252 and
// one that only UTF-8 can hold, around one that is.
TEST_F(LivingDevices, DevicesCfgKeepsAbsentDevicesByteForByteUntilTheUserUnticksThem) {
    const std::string golden = Golden("devices_absent.cfg");
    store::HotkeyStore& store = Run(golden, {"Pads", "Keys"});
    const std::string pedal = "P\xC3\xA9"
                              "dale:out";
    const std::string cyrillic = "\xD0\x9A\xD0\xBB\xD0\xB0\xD0\xB2\xD0\xB8\xD1\x88\xD0\xB8:MIDI 1";
    EXPECT_EQ(Rows(), (std::vector<Row>{{"Pads", true}, {"Keys", false}, {cyrillic, true}, {pedal, true}}));
    store.Save();
    EXPECT_EQ(Get("devices.cfg"), golden);

    // Plugged in under its system name, the device takes its row and opens.
    driver_->Appear(pedal);
    Take();
    EXPECT_TRUE(input_->isOpen(pedal));
    store.Save();
    EXPECT_EQ(Get("devices.cfg"), golden);

    // Ticks that change and change back are no change.
    store.deviceList().setTicked(1, true);
    store.deviceList().setTicked(1, false);
    store.Save();
    EXPECT_EQ(Get("devices.cfg"), golden);

    store.deviceList().setTicked(2, false);
    store.Save();
    EXPECT_EQ(Get("devices.cfg"), "P\xE9"
                                  "dale:out\r\nPads\r\n");
}

} // namespace
} // namespace tonvarra::test
