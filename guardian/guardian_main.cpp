// tonvarra-key-guardian: started by Tonvarra at launch with the wire's pipe as
// its standard input. It answers "ready" on its standard output once it can
// release keys, follows the wire, and when the pipe loses its last writer,
// however the program ended, it lets go of the keys the program held and exits.
//
//   tonvarra-key-guardian --x11 DISPLAY

#include "guardian/guardian_loop.h"
#include "guardian/x_key_releaser.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include <unistd.h>

namespace {

void Answer(const std::string& line) {
    const std::string text = line + "\n";
    (void)!write(STDOUT_FILENO, text.data(), text.size());
}

} // namespace

int main(int argc, char* argv[]) {
    using namespace tonvarra::guardian;
    if (argc != 3 || std::string_view(argv[1]) != "--x11" || isatty(STDIN_FILENO)) {
        std::fprintf(stderr, "tonvarra-key-guardian is started by Tonvarra; it is not run by hand.\n"
                             "usage: tonvarra-key-guardian --x11 DISPLAY  (the pipe on standard input)\n");
        return 2;
    }
    // A program that is already gone must not end the guardian through its
    // answer before it has released anything.
    std::signal(SIGPIPE, SIG_IGN);
    std::string whyNot;
    auto releaser = XKeyReleaser::Open(argv[2], whyNot);
    if (!releaser) {
        Answer(whyNot);
        return 1;
    }
    Answer("ready");
    if (const auto error = Guard(STDIN_FILENO, *releaser)) {
        std::fprintf(stderr, "tonvarra-key-guardian: %s\n", error->c_str());
        return 1;
    }
    return 0;
}
