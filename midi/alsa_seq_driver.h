#pragma once

#include "midi/midi_driver.h"

#include <alsa/asoundlib.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tonvarra::midi {

// The MIDI driver over the ALSA sequencer: one sequencer client "Tonvarra"
// with one input port per open device, named after it, and a private port
// that follows the system's announcements of ports that start and exit. An
// input's stable name is "client name:port name", without the numbers that
// change on replug. Messages are delivered on the driver's input thread. A
// sequencer that cannot be opened leaves the driver without inputs; one that
// goes away is a lost connection, and the driver opens it again when it can.
[[nodiscard]] std::unique_ptr<MidiDriver> MakeAlsaSeqDriver();

namespace alsa_seq {

// What an event of the system's announce port says about the ports.
struct Announcement {
    enum class Kind {
        PortStarted,
        PortChanged, // its name or its capabilities changed
        PortExited,
        ClientExited, // every port of the client is gone
    };
    Kind kind = Kind::PortStarted;
    int client = 0;
    int port = 0; // not used for ClientExited

    friend bool operator==(const Announcement&, const Announcement&) = default;
};

// The announcement that event holds, or nothing: an event that does not come from
// the system's announce port, one of another kind, or one about ownClient's ports.
[[nodiscard]] std::optional<Announcement> ReadAnnouncement(const snd_seq_event_t& event, int ownClient);

// Whether a port with these capabilities is an input that the program lists: one
// that others may read from and subscribe to, of a client that is neither the
// system nor the program itself.
[[nodiscard]] bool IsSource(unsigned capability, int client, int ownClient);

// "client name:port name".
[[nodiscard]] std::string StableName(std::string_view clientName, std::string_view portName);

// EventDecoder: turns the sequencer events of one input back into the MIDI
// messages they carry, each whole and with its own status byte. The sequencer
// hands a long system-exclusive message over in parts; the decoder joins them.
class EventDecoder {
public:
    // Longer system-exclusive messages are dropped (and counted by the caller).
    static constexpr std::size_t MaxSysEx = 1 << 20;

    EventDecoder();
    ~EventDecoder();
    EventDecoder(const EventDecoder&) = delete;
    EventDecoder& operator=(const EventDecoder&) = delete;

    enum class Result {
        Message, // Bytes() holds a whole message
        Partial, // part of a system-exclusive message; nothing yet
        Ignored, // the event carries no MIDI (a queue or port event)
        TooLong, // a system-exclusive message longer than MaxSysEx was dropped
    };

    Result Decode(const snd_seq_event_t& event);
    // The message of the last Decode that returned Message; valid until the next Decode.
    [[nodiscard]] std::span<const std::uint8_t> Bytes() const { return bytes_; }

private:
    Result DecodeSysEx(const snd_seq_event_t& event);

    snd_midi_event_t* parser_ = nullptr;
    std::array<std::uint8_t, 16> shortMessage_{};
    std::vector<std::uint8_t> sysex_;
    bool sysexTooLong_ = false;
    std::span<const std::uint8_t> bytes_;
};

} // namespace alsa_seq
} // namespace tonvarra::midi
