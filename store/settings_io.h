#pragma once

// Whole-file reads and atomic whole-file writes for the settings folder, all
// through a FileSystem so that tests can make any call fail.

#include "store/file_system.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace tonvarra::store {

// The bytes of a file, or nothing with `error` set: no_such_file_or_directory
// when it does not exist, file_too_large when it holds more than `maxBytes`
// (found before anything is read, so a huge file costs nothing).
[[nodiscard]] std::optional<std::string>
ReadWholeFile(const std::filesystem::path& path, std::error_code& error, FileSystem& files = SystemFiles(),
              std::size_t maxBytes = std::numeric_limits<std::size_t>::max());

// The system's text for an errno value as it reads inside a sentence: "no space
// left on device".
[[nodiscard]] std::string ReasonText(int error);

// "Could not save 'Stage.tvr': no space left on device", naming the file as
// the user knows it.
[[nodiscard]] std::string SaveFailure(const std::filesystem::path& file, std::string_view reason);

// Called after the temporary file is complete and on disk, before it replaces
// the target; a test uses it to stand for a crash at that moment.
using BeforeReplace = std::function<void(const std::filesystem::path& temporary)>;

// Replaces the whole file with `bytes`: writes TemporaryName(name) in the same folder,
// flushes it and renames it over the target, so the target holds either the old
// or the new bytes and never a part, whenever the program dies. A symbolic link
// stays a link and the file it leads to is replaced; a link that leads nowhere
// in 40 steps is refused. A write-protected target is refused. Throws
// tonvarra::Error SaveFailure(target, reason); the target is then unchanged and
// the temporary file removed.
void WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                         FileSystem& files = SystemFiles(), const BeforeReplace& beforeReplace = {});

// The name of the temporary file that replaces the file `fileName`:
// ".<fileName>.tmp", with the file name cut where the whole would be longer
// than a file name may be, so that a file whose name is nearly that long can
// still be saved.
[[nodiscard]] std::string TemporaryName(std::string_view fileName);

// Whether a file name is one that WriteFileAtomically gives its temporary files
// in a settings folder: ".files.cfg.tmp", ".devices.cfg.tmp", ".<name>.tvr.tmp",
// or one cut to the longest file name.
[[nodiscard]] bool IsSaveTemporaryName(std::string_view name);

// Removes what a save that was killed before its rename left in the folder:
// files and links of the temporary names above. Anything else stays.
void RemoveStaleTemporaries(const std::filesystem::path& folder, FileSystem& files = SystemFiles());

} // namespace tonvarra::store
