#include "guardian/guardian_wire.h"

namespace tonvarra::guardian {

std::array<std::uint8_t, kRecordSize> Encode(Record record) noexcept {
    return {static_cast<std::uint8_t>(record.op), static_cast<std::uint8_t>(record.code & 0xFF),
            static_cast<std::uint8_t>(record.code >> 8)};
}

std::optional<std::string> WireDecoder::Feed(std::span<const std::uint8_t> bytes, std::vector<Record>& out) {
    if (failed_) {
        return "the key guardian's wire failed earlier";
    }
    for (const std::uint8_t byte : bytes) {
        partial_[pending_++] = byte;
        if (pending_ < kRecordSize) {
            continue;
        }
        pending_ = 0;
        const Record record{static_cast<Op>(partial_[0]),
                            static_cast<std::uint16_t>(partial_[1] | (partial_[2] << 8))};
        switch (record.op) {
        case Op::Hello:
            if (greeted_ || record.code != kWireVersion) {
                failed_ = true;
                return "the key guardian does not speak wire version " + std::to_string(record.code);
            }
            greeted_ = true;
            continue;
        case Op::Pressed:
        case Op::Released:
        case Op::AllReleased:
            break;
        default:
            failed_ = true;
            return "the key guardian got an unknown record " + std::to_string(partial_[0]);
        }
        if (!greeted_) {
            failed_ = true;
            return "the key guardian got a key before the greeting";
        }
        out.push_back(record);
    }
    return std::nullopt;
}

} // namespace tonvarra::guardian
