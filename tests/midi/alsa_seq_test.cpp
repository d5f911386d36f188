// The ALSA sequencer driver's decoding and announcement handling, which need
// no sequencer: events are made here as the sequencer would deliver them.

#include "midi/alsa_seq_driver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace tonvarra::midi::alsa_seq {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Result = EventDecoder::Result;

snd_seq_event_t Event(snd_seq_event_type_t type) {
    snd_seq_event_t event{};
    event.type = type;
    return event;
}

snd_seq_event_t Note(snd_seq_event_type_t type, unsigned channel, unsigned note, unsigned velocity) {
    snd_seq_event_t event = Event(type);
    event.data.note.channel = static_cast<unsigned char>(channel);
    event.data.note.note = static_cast<unsigned char>(note);
    event.data.note.velocity = static_cast<unsigned char>(velocity);
    return event;
}

snd_seq_event_t Control(snd_seq_event_type_t type, unsigned channel, unsigned param, int value) {
    snd_seq_event_t event = Event(type);
    event.data.control.channel = static_cast<unsigned char>(channel);
    event.data.control.param = param;
    event.data.control.value = value;
    return event;
}

// A system-exclusive event over part, which must outlive it.
snd_seq_event_t SysExPart(Bytes& part) {
    snd_seq_event_t event = Event(SND_SEQ_EVENT_SYSEX);
    event.flags = SND_SEQ_EVENT_LENGTH_VARIABLE;
    event.data.ext.len = static_cast<unsigned>(part.size());
    event.data.ext.ptr = part.data();
    return event;
}

Bytes Decoded(EventDecoder& decoder, const snd_seq_event_t& event) {
    EXPECT_EQ(decoder.Decode(event), Result::Message);
    return Bytes(decoder.Bytes().begin(), decoder.Bytes().end());
}

TEST(AlsaEventDecoder, ShortMessagesComeOutAsTheDeviceSentThemEachWithItsStatus) {
    const struct {
        const char* what;
        snd_seq_event_t event;
        Bytes bytes;
    } cases[] = {
        {"note-on", Note(SND_SEQ_EVENT_NOTEON, 0, 0x3C, 0x64), {0x90, 0x3C, 0x64}},
        {"note-on of velocity 0 stays one", Note(SND_SEQ_EVENT_NOTEON, 1, 0x3C, 0), {0x91, 0x3C, 0x00}},
        {"note-off", Note(SND_SEQ_EVENT_NOTEOFF, 2, 0x3C, 0x40), {0x82, 0x3C, 0x40}},
        {"aftertouch", Note(SND_SEQ_EVENT_KEYPRESS, 3, 0x3C, 0x11), {0xA3, 0x3C, 0x11}},
        {"controller", Control(SND_SEQ_EVENT_CONTROLLER, 15, 7, 100), {0xBF, 0x07, 0x64}},
        {"program change: two bytes", Control(SND_SEQ_EVENT_PGMCHANGE, 0, 0, 5), {0xC0, 0x05}},
        {"pitch bend centre", Control(SND_SEQ_EVENT_PITCHBEND, 0, 0, 0), {0xE0, 0x00, 0x40}},
        {"clock: one byte", Event(SND_SEQ_EVENT_CLOCK), {0xF8}},
        {"active sensing is not filtered here", Event(SND_SEQ_EVENT_SENSING), {0xFE}},
    };
    EventDecoder decoder;
    for (const auto& c : cases) {
        // Twice: the second of two alike must not lose its status byte to running status.
        EXPECT_EQ(Decoded(decoder, c.event), c.bytes) << c.what;
        EXPECT_EQ(Decoded(decoder, c.event), c.bytes) << c.what << ", again";
    }
}

TEST(AlsaEventDecoder, EventsWithoutMidiAreIgnored) {
    EventDecoder decoder;
    for (const auto type :
         {SND_SEQ_EVENT_PORT_START, SND_SEQ_EVENT_CLIENT_EXIT, SND_SEQ_EVENT_PORT_SUBSCRIBED}) {
        EXPECT_EQ(decoder.Decode(Event(type)), Result::Ignored) << type;
        EXPECT_TRUE(decoder.Bytes().empty());
    }
}

TEST(AlsaEventDecoder, SysExInPartsComesOutWholeOnceItsEndArrives) {
    EventDecoder decoder;
    Bytes first = {0xF0, 0x7E, 0x01};
    Bytes middle = {0x02, 0x03};
    Bytes last = {0x04, 0xF7};
    EXPECT_EQ(decoder.Decode(SysExPart(first)), Result::Partial);
    EXPECT_EQ(decoder.Decode(SysExPart(middle)), Result::Partial);
    EXPECT_EQ(Decoded(decoder, SysExPart(last)), (Bytes{0xF0, 0x7E, 0x01, 0x02, 0x03, 0x04, 0xF7}));

    // Whole in one event, after a short message that came between.
    EXPECT_EQ(Decoded(decoder, Note(SND_SEQ_EVENT_NOTEON, 0, 1, 2)), (Bytes{0x90, 0x01, 0x02}));
    Bytes whole = {0xF0, 0x41, 0xF7};
    EXPECT_EQ(Decoded(decoder, SysExPart(whole)), whole);
}

TEST(AlsaEventDecoder, TheTailOfAMessageThatStartedBeforeTheOpenIsIgnored) {
    EventDecoder decoder;
    Bytes tail = {0x05, 0x06, 0xF7};
    EXPECT_EQ(decoder.Decode(SysExPart(tail)), Result::Ignored);
    // A new start after an unfinished message begins afresh.
    Bytes unfinished = {0xF0, 0x01};
    Bytes next = {0xF0, 0x02, 0xF7};
    EXPECT_EQ(decoder.Decode(SysExPart(unfinished)), Result::Partial);
    EXPECT_EQ(Decoded(decoder, SysExPart(next)), next);
}

TEST(AlsaEventDecoder, AnOverlongSysExIsDroppedAndTheNextOneArrives) {
    EventDecoder decoder;
    Bytes start(EventDecoder::MaxSysEx, 0x01);
    start.front() = 0xF0;
    Bytes end = {0x02, 0xF7};
    EXPECT_EQ(decoder.Decode(SysExPart(start)), Result::Partial);
    EXPECT_EQ(decoder.Decode(SysExPart(end)), Result::TooLong);
    Bytes next = {0xF0, 0x03, 0xF7};
    EXPECT_EQ(Decoded(decoder, SysExPart(next)), next);
}

snd_seq_event_t Announced(snd_seq_event_type_t type, int client, int port) {
    snd_seq_event_t event = Event(type);
    event.source = {SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE};
    event.data.addr.client = static_cast<unsigned char>(client);
    event.data.addr.port = static_cast<unsigned char>(port);
    return event;
}

TEST(AlsaAnnouncement, TellsWhichPortStartedChangedOrWentAndIgnoresTheRest) {
    using Kind = Announcement::Kind;
    constexpr int own = 128;
    snd_seq_event_t fromADevice = Announced(SND_SEQ_EVENT_PORT_START, 20, 0);
    fromADevice.source = {20, 0};
    const struct {
        const char* what;
        snd_seq_event_t event;
        std::optional<Announcement> read;
    } cases[] = {
        {"port start", Announced(SND_SEQ_EVENT_PORT_START, 20, 0), Announcement{Kind::PortStarted, 20, 0}},
        {"port change", Announced(SND_SEQ_EVENT_PORT_CHANGE, 24, 1), Announcement{Kind::PortChanged, 24, 1}},
        {"port exit", Announced(SND_SEQ_EVENT_PORT_EXIT, 20, 0), Announcement{Kind::PortExited, 20, 0}},
        {"client exit", Announced(SND_SEQ_EVENT_CLIENT_EXIT, 20, 7), Announcement{Kind::ClientExited, 20, 0}},
        {"client start: its ports announce themselves", Announced(SND_SEQ_EVENT_CLIENT_START, 20, 0),
         std::nullopt},
        {"subscriptions", Announced(SND_SEQ_EVENT_PORT_SUBSCRIBED, 20, 0), std::nullopt},
        {"the program's own ports", Announced(SND_SEQ_EVENT_PORT_START, own, 1), std::nullopt},
        {"not from the announce port", fromADevice, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadAnnouncement(c.event, own), c.read) << c.what;
    }
}

TEST(AlsaAnnouncement, OnlyPortsThatOthersMayReadAndSubscribeToAreInputs) {
    constexpr unsigned read = SND_SEQ_PORT_CAP_READ;
    constexpr unsigned subscribe = SND_SEQ_PORT_CAP_SUBS_READ;
    constexpr unsigned write = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
    const struct {
        unsigned capability;
        int client;
        bool source;
    } cases[] = {
        {read | subscribe, 20, true},
        {read | subscribe | write, 20, true},
        {read, 20, false},
        {write, 20, false},
        {read | subscribe | SND_SEQ_PORT_CAP_NO_EXPORT, 20, false},
        {read | subscribe, SND_SEQ_CLIENT_SYSTEM, false},
        {read | subscribe, 128, false}, // the program itself
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsSource(c.capability, c.client, 128), c.source) << c.capability << " of " << c.client;
    }
    EXPECT_EQ(StableName("nanoKEY2", "nanoKEY2 MIDI 1"), "nanoKEY2:nanoKEY2 MIDI 1");
}

} // namespace
} // namespace tonvarra::midi::alsa_seq
