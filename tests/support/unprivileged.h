#pragma once

// Runs a test process as the unprivileged user "nobody" when it was started as
// root. A Wayland session's processes belong to one user: sway refuses to run
// as root, and a JACK client finds only the servers of its own user, so the
// compositor, the JACK server, the MIDI source of the test and the program must
// all run as the same ordinary user.

#include <filesystem>
#include <map>
#include <string>

namespace tonvarra::test {

// As root: copies this executable and each file of copies into a folder that
// the user can read, then replaces the process with the copy, run through
// setpriv as that user, with each variable of copies naming its file's copy.
// As anyone else it returns at once, with each variable naming the original
// (unless already set). Throws std::runtime_error when the switch cannot be
// made. The copies' folder goes when the new process ends.
void RunAsUnprivilegedUser(int argc, char** argv, const std::map<std::string, std::filesystem::path>& copies);

} // namespace tonvarra::test
