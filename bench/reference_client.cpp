// The reference client of the latency benchmark: the practical floor for
// "MIDI in, key out". One JACK MIDI input and one X connection; in JACK's
// process cycle, every note-on of the 26 notes from kFirstNote presses and
// releases its letter through XTest and flushes. One thread, no ring, no
// matcher, no key sequences: whatever Tonvarra costs beyond this is its own.
//
// latency_reference_client SOURCE_PORT DISPLAY
// The JACK server is the one JACK_DEFAULT_SERVER names. It prints "ready" once
// its port is connected to SOURCE_PORT and runs until SIGTERM or SIGINT.

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <jack/jack.h>
#include <jack/midiport.h>

#include <array>
#include <csignal>
#include <cstdint>
#include <cstdio>

namespace {

constexpr int kLetters = 26;
constexpr std::uint8_t kFirstNote = 0x30;

struct Client {
    jack_port_t* port = nullptr;
    Display* display = nullptr;
    std::array<KeyCode, kLetters> keycodes{};
};

int Process(jack_nframes_t frames, void* self) {
    auto& client = *static_cast<Client*>(self);
    void* buffer = jack_port_get_buffer(client.port, frames);
    const jack_nframes_t count = jack_midi_get_event_count(buffer);
    bool pressed = false;
    for (jack_nframes_t e = 0; e < count; ++e) {
        jack_midi_event_t event{};
        if (jack_midi_event_get(&event, buffer, e) != 0 || event.size != 3 ||
            (event.buffer[0] & 0xF0) != 0x90 || event.buffer[2] == 0) {
            continue;
        }
        const int letter = event.buffer[1] - kFirstNote;
        if (letter < 0 || letter >= kLetters) {
            continue;
        }
        XTestFakeKeyEvent(client.display, client.keycodes[letter], True, CurrentTime);
        XTestFakeKeyEvent(client.display, client.keycodes[letter], False, CurrentTime);
        pressed = true;
    }
    if (pressed) {
        XFlush(client.display);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: latency_reference_client SOURCE_PORT DISPLAY\n");
        return 2;
    }
    // Blocked before any thread starts, so that only sigwait takes them.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    Client client;
    client.display = XOpenDisplay(argv[2]);
    if (client.display == nullptr) {
        std::fprintf(stderr, "latency_reference_client: cannot open display %s\n", argv[2]);
        return 1;
    }
    for (int i = 0; i < kLetters; ++i) {
        const char name[] = {static_cast<char>('a' + i), '\0'};
        client.keycodes[static_cast<std::size_t>(i)] =
            XKeysymToKeycode(client.display, XStringToKeysym(name));
    }
    jack_status_t status{};
    jack_client_t* jack = jack_client_open("tonvarra-reference", JackNoStartServer, &status);
    if (jack == nullptr) {
        std::fprintf(stderr, "latency_reference_client: cannot open a JACK client\n");
        XCloseDisplay(client.display);
        return 1;
    }
    client.port = jack_port_register(jack, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (client.port == nullptr || jack_set_process_callback(jack, &Process, &client) != 0 ||
        jack_activate(jack) != 0 || jack_connect(jack, argv[1], jack_port_name(client.port)) != 0) {
        std::fprintf(stderr, "latency_reference_client: cannot register, activate and connect the input\n");
        jack_client_close(jack);
        XCloseDisplay(client.display);
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);

    int signal = 0;
    sigwait(&stop, &signal);
    jack_deactivate(jack);
    jack_client_close(jack);
    XCloseDisplay(client.display);
    return 0;
}
