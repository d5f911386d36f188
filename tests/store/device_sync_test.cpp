#include "base/error.h"
#include "store_fixture.h"

#include <gtest/gtest.h>

#include <atomic>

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
    // Row 2 names a device the system does not have; it is handled first.
    store::HotkeyStore& store = WithDevices({"Pads", "Keys", "Gone"}, {true, true, true}, 2);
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
    store::HotkeyStore& store = WithDevices({"Pads", "Keys", "Gone"}, {false, true, true}, 2);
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
