#pragma once

// SendKeys: the key-sequence language ("{TAB 3}", "+(ab)c", "^s") and its sender.
// This header is the contract that the engine and the dialogs use; the parser
// is in key_sequence.h, the steps that send in key_sender.h.

#include "keys/keyboard_port.h"

#include <string>
#include <string_view>
#include <vector>

namespace tonvarra::keys {

// The caption under which the window layer shows the messages.
inline constexpr std::string_view kSendKeysCaption = "SendKeys";

struct SendKeysResult {
    // The whole text was read. False for an empty text, and for a call that a
    // brace group never closed or a repeat count that is not an integer ended.
    bool finished = false;
    // What the user should read, in order: "Invalid Key Name", "Invalid KeyName",
    // "No Close", "'x' is not a valid integer value". Empty for a clean text.
    std::vector<std::string> messages;
};

// Types text (Windows-1252 bytes, up to the first NUL) through the port; with
// wait, the port is flushed after each key event. However the call ends, also
// by an exception from the port, no modifier that it pressed is left down.
[[nodiscard]] SendKeysResult SendKeys(KeyboardPort& port, std::string_view text, bool wait);

// The messages that SendKeys would give for text, in the same order, without
// sending anything. Empty: the text is clean.
[[nodiscard]] std::vector<std::string> CheckKeySequence(KeyboardPort& port, std::string_view text);

} // namespace tonvarra::keys
