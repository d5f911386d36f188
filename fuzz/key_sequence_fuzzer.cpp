// The key-sequence parser and its sender. The first input byte says at which
// key press the keyboard fails (0: never) and whether the sender flushes after
// each event; the rest is the sequence. The check finds the messages that the
// send gives, in the same order, and however the send ends, no modifier it
// pressed stays down.

#include "base/error.h"
#include "fuzz/fuzz_check.h"
#include "keys/sendkeys.h"
#include "support/recording_keyboard.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

using namespace tonvarra;

// The recording keyboard, failing at the n-th press as a lost X connection would.
class FailingKeyboard final : public test::RecordingKeyboard {
public:
    explicit FailingKeyboard(int failAt)
        : left_(failAt) {}
    void Press(keys::Key key) override {
        if (left_ > 0 && --left_ == 0) {
            throw Error("The keyboard is gone.");
        }
        RecordingKeyboard::Press(key);
    }

private:
    int left_;
};

bool IsModifier(keys::Key key) {
    return key == keys::Key::Shift || key == keys::Key::Control || key == keys::Key::Alt ||
           key == keys::Key::AltGr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const int failAt = data[0] >> 1;
    const bool wait = (data[0] & 1) != 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    test::RecordingKeyboard checking;
    const std::vector<std::string> checked = keys::CheckKeySequence(checking, text);
    fuzz::Check(checking.Events().empty(), "checking a sequence sent keys");

    FailingKeyboard keyboard(failAt);
    bool failed = false;
    keys::SendKeysResult sent;
    try {
        sent = keys::SendKeys(keyboard, text, wait);
    } catch (const Error&) {
        failed = true;
    }
    const std::vector<keys::Key> down = keyboard.KeysDown();
    fuzz::Check(std::none_of(down.begin(), down.end(), IsModifier), "a modifier stayed down",
                keyboard.Trace());
    if (!failed) {
        fuzz::Check(sent.messages == checked, "the check and the send disagree");
    }
    return 0;
}
