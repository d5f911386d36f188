#pragma once

// What the harnesses share: a failed property aborts, so that libFuzzer keeps
// the input as a crash, and a plain model of how settings files read back.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace tonvarra::fuzz {

inline void Check(bool holds, const char* property, std::string_view detail = {}) {
    if (!holds) {
        std::fprintf(stderr, "property broken: %s\n%.*s\n", property, static_cast<int>(detail.size()),
                     detail.data());
        std::abort();
    }
}

// The bytes a settings file is saved as after a load that changed nothing, in
// the simplest words: the text ends at the first NUL; each line, ended by CR LF,
// a lone CR, a lone LF or the end, is written with CR LF. Empty lines stay or go.
enum class EmptyLines { Stay, Go };
inline std::string SavedAs(std::string_view bytes, EmptyLines empty) {
    bytes = bytes.substr(0, bytes.find('\0'));
    std::string out;
    std::string line;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c != '\r' && c != '\n') {
            line += c;
            continue;
        }
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            ++i;
        }
        if (empty == EmptyLines::Stay || !line.empty()) {
            out += line + "\r\n";
        }
        line.clear();
    }
    if (!line.empty()) {
        out += line + "\r\n";
    }
    return out;
}

} // namespace tonvarra::fuzz
