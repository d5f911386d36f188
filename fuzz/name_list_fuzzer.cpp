// The files.cfg and devices.cfg readers. files.cfg: any bytes either load or
// are refused by a limit; the names save without an error, to the bytes read
// with every line break made CR LF, and read back as the same names.
// devices.cfg: every device name the system may give (the input read as a
// name, in UTF-8 or not) is stored so that the next load finds it, and finds
// nothing else.

#include "base/cp1252.h"
#include "base/error.h"
#include "fuzz/fuzz_check.h"
#include "store/settings_format.h"

#include <cstddef>
#include <cstdint>

namespace {

using namespace tonvarra;

void FileList(std::string_view bytes) {
    std::vector<std::string> names;
    try {
        names = store::ParseNameList(bytes);
    } catch (const Error&) {
        return; // beyond a limit: refused whole
    }
    std::string saved;
    try {
        saved = store::FormatFileList(names);
    } catch (const Error& e) {
        fuzz::Check(false, "a files.cfg that loaded cannot be saved", e.what());
    }
    fuzz::Check(saved == fuzz::SavedAs(bytes, fuzz::EmptyLines::Stay), "load then save changed files.cfg",
                saved);
    fuzz::Check(store::ParseNameList(saved) == names, "a saved files.cfg reads back as other names");
}

void DeviceName(std::string_view name) {
    const std::string stored = store::DeviceNameBytes(name);
    const std::string saved = store::FormatDeviceList({stored, "Pads"});
    std::vector<std::string_view> lines;
    try {
        lines = store::SplitLines(saved);
    } catch (const Error&) {
        return;
    }
    // The load ticks each device whose stored name equals a line.
    const bool found = std::find(lines.begin(), lines.end(), stored) != lines.end();
    const bool others = std::any_of(lines.begin(), lines.end(),
                                    [&](std::string_view line) { return line != stored && line != "Pads"; });
    fuzz::Check(found || stored.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos,
                "a device is not found again in devices.cfg", stored);
    fuzz::Check(!others, "a device name puts a line of its own into devices.cfg", saved);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    FileList(bytes);
    DeviceName(bytes);
    return 0;
}
