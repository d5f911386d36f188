// The words for MIDI events: every message kind, the channel and note
// arithmetic at its edges, and the stored velocity fields.

#include "engine/event_words.h"

#include <gtest/gtest.h>

#include <string>

namespace tonvarra::engine {
namespace {

struct Case {
    std::uint8_t status, data1, data2;
    const char* words;
};

TEST(EventWords, NamesEveryKindOfMessage) {
    const Case cases[] = {
        {0x90, 0x3C, 0x64, "Note C4 on · ch 1 · vel 100"},
        {0x80, 0x3C, 0x40, "Note C4 off · ch 1"},
        {0x90, 0x3C, 0x00, "Note C4 off · ch 1"}, // running-status note-off
        {0x9F, 0x00, 0x01, "Note C-1 on · ch 16 · vel 1"},
        {0x91, 0x7F, 0x7F, "Note G9 on · ch 2 · vel 127"},
        {0x90, 0x3D, 0x64, "Note C#4 on · ch 1 · vel 100"},
        {0x90, 0x3B, 0x64, "Note B3 on · ch 1 · vel 100"},
        {0xB0, 0x07, 0x7F, "CC 7 · ch 1 · val 127"},
        {0xBF, 0x40, 0x00, "CC 64 · ch 16 · val 0"},
        {0xA0, 0x3C, 0x10, "Pressure C4 · ch 1 · val 16"},
        {0xC4, 0x05, 0x00, "Program 5 · ch 5"},
        {0xD0, 0x40, 0x00, "Channel pressure 64 · ch 1"},
        {0xE0, 0x00, 0x40, "Pitch bend 8192 · ch 1"},
        {0xE0, 0x7F, 0x7F, "Pitch bend 16383 · ch 1"},
        {0xF8, 0x00, 0x00, "Clock"},
        {0xFA, 0x00, 0x00, "Start"},
        {0xFC, 0x00, 0x00, "Stop"},
        {0xF2, 0x01, 0x01, "Song position 129"},
        {0xF3, 0x02, 0x00, "Song select 2"},
        {0xFE, 0x00, 0x00, "Active sensing"},
        {0xF4, 0x00, 0x00, "Undefined F4"},
        // Bytes that no MIDI message holds, as a hand-edited hotkey file may.
        {0x3C, 0x00, 0x00, "No status byte 3C"},
        {0x90, 0xFF, 0x64, "Note key FF on · ch 1 · vel 100"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EventWords(c.status, c.data1, c.data2), c.words)
            << std::hex << int(c.status) << ' ' << int(c.data1) << ' ' << int(c.data2);
    }
}

TEST(EventWords, StoredTextsNameTheirVelocityFieldOrComeBackUnchanged) {
    const std::pair<const char*, const char*> cases[] = {
        {"90, 3C, 64", "Note C4 on · ch 1 · vel 100"},
        {"90, 3C,  *", "Note C4 on/off · ch 1"},
        {"90, 3C, $d", "Note C4 on · ch 1"},
        {"90, 3C, 00", "Note C4 off · ch 1"},
        {"B0, 07,  *", "CC 7 · ch 1"},
        {"E0, 00,  *", "Pitch bend · ch 1"},
        {"F8, 00, 00", "Clock"},
        // Texts the matcher never matches are shown as they are stored.
        {"90, 3c, 64", "90, 3c, 64"},
        {"90, 3C", "90, 3C"},
        {"", ""},
        {"90, 3C, xy", "90, 3C, xy"},
    };
    for (const auto& [stored, words] : cases) {
        EXPECT_EQ(StoredEventWords(stored), words) << '"' << stored << '"';
    }
}

} // namespace
} // namespace tonvarra::engine
