#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace tonvarra::test {

// JackServer: a JACK server of the test's own, with the dummy back end, under a
// server name that no user's server has. Making one points this process's JACK
// clients at it (JACK_DEFAULT_SERVER) and waits until it answers; destroying it
// stops the server, also when the test failed. The server dies with the test
// process if that is killed.
class JackServer {
public:
    // The dummy back end's clock. Its period is the transport's latency: an
    // event waits up to one period for the next cycle.
    struct Options {
        // The server's name; empty makes one that no other server has. A test that
        // starts a server again after killing it gives the old one's name.
        std::string name = {};
        unsigned sampleRate = 48000;
        unsigned periodFrames = 1024;
        // Synchronous mode: each cycle waits for every client, so a late client
        // is not read while it is still writing its buffer.
        bool synchronous = false;
    };

    // Throws std::runtime_error when jackd cannot be started or does not answer in time.
    JackServer();
    explicit JackServer(Options options);
    ~JackServer();
    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;

    [[nodiscard]] const std::string& Name() const { return name_; }
    // Ends the server with signal, as a crash or a user would, and waits until it has gone.
    void Kill(int signal);

private:
    void Stop();

    Options options_;
    std::string name_;
    std::string previousServer_;
    bool hadPreviousServer_ = false;
    pid_t pid_ = -1;
};

// The full names of every port of the JACK server that this process's clients use
// (JACK_DEFAULT_SERVER), as a patchbay lists them; empty when none answers.
[[nodiscard]] std::vector<std::string> JackPorts();

} // namespace tonvarra::test
