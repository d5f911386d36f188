#pragma once

// Readable EvdevStroke values in test failures.

#include "keys/xkb_layout.h"

#include <ostream>

namespace tonvarra::keys {

inline void PrintTo(const EvdevStroke& s, std::ostream* os) {
    *os << "key " << s.key << (s.shift ? " +Shift" : "") << (s.level3 ? " +AltGr" : "") << " group "
        << s.group;
}

} // namespace tonvarra::keys
