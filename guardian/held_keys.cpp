#include "guardian/held_keys.h"

#include <algorithm>

namespace tonvarra::guardian {

void HeldKeys::Apply(const Record& record) {
    const auto at = std::find(held_.begin(), held_.end(), record.code);
    switch (record.op) {
    case Op::Pressed:
        if (at == held_.end()) {
            held_.push_back(record.code);
        }
        if (!isTouched_[record.code]) {
            isTouched_[record.code] = true;
            touched_.push_back(record.code);
        }
        break;
    case Op::Released:
        if (at != held_.end()) {
            held_.erase(at);
        }
        break;
    case Op::AllReleased:
        held_.clear();
        break;
    case Op::Hello:
        break;
    }
}

} // namespace tonvarra::guardian
