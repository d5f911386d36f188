// The event text of the hotkey dialog and the matcher: "90, 3C, 64" and its
// velocity fields " *" and "$d". The first three input bytes are a message,
// the rest a stored text. The text of any message, with any of the dialog's
// velocity fields, compiles to that message and mode; a stored text compiles
// exactly when its compared characters are what the dialog writes there, and
// then to the values those characters say.

#include "engine/event_text.h"
#include "fuzz/fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

using namespace tonvarra;

bool IsUpperHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

int HexValue(char c) {
    return c <= '9' ? c - '0' : c - 'A' + 10;
}

int ByteAt(std::string_view text, std::size_t at) {
    return HexValue(text[at]) * 16 + HexValue(text[at + 1]);
}

void MessageText(std::uint8_t status, std::uint8_t key, std::uint8_t velocity) {
    const std::string text = engine::EventText(status, key, velocity).str();
    fuzz::Check(text.size() == engine::EventText::kLength, "an event text is not ten characters", text);
    const engine::StoredEvent exact{status, key, engine::VelocityMode::Dependent, velocity};
    fuzz::Check(engine::CompileEventText(text) == exact, "an event text compiles to another message", text);
    // The dialog's velocity modes keep the first seven characters.
    const std::string head = text.substr(0, 7);
    fuzz::Check(engine::CompileEventText(head + "  *") ==
                    engine::StoredEvent{status, key, engine::VelocityMode::Independent, 0},
                "a velocity-independent text compiles to something else", head);
    fuzz::Check(engine::CompileEventText(head + " $d") ==
                    engine::StoredEvent{status, key, engine::VelocityMode::KeyDown, 0},
                "a key-down text compiles to something else", head);
}

void StoredText(std::string_view stored) {
    const std::optional<engine::StoredEvent> event = engine::CompileEventText(stored);
    const bool shaped = stored.size() == engine::EventText::kLength && IsUpperHex(stored[0]) &&
                        IsUpperHex(stored[1]) && IsUpperHex(stored[4]) && IsUpperHex(stored[5]);
    const std::string_view field = shaped ? stored.substr(8, 2) : std::string_view{};
    const bool fieldKnown =
        field == " *" || field == "$d" || (shaped && IsUpperHex(field[0]) && IsUpperHex(field[1]));
    fuzz::Check(event.has_value() == (shaped && fieldKnown), "a stored text compiles against its shape",
                std::string(stored));
    if (!event) {
        return;
    }
    fuzz::Check(event->status == ByteAt(stored, 0) && event->key == ByteAt(stored, 4),
                "a stored text compiles to another status or key", std::string(stored));
    if (field == " *") {
        fuzz::Check(event->mode == engine::VelocityMode::Independent, "\" *\" is not velocity-independent");
    } else if (field == "$d") {
        fuzz::Check(event->mode == engine::VelocityMode::KeyDown, "\"$d\" is not key-down");
    } else {
        fuzz::Check(event->mode == engine::VelocityMode::Dependent && event->velocity == ByteAt(stored, 8),
                    "a stored velocity compiles to another one", std::string(stored));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size >= 3) {
        MessageText(data[0], data[1], data[2]);
    }
    StoredText(
        std::string_view(reinterpret_cast<const char*>(data), size).substr(std::min<std::size_t>(size, 3)));
    return 0;
}
