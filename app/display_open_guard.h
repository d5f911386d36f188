#pragma once

// Holds Qt's messages while QApplication opens the display. Where no display
// can be opened, Qt would print several lines and abort with a core dump; the
// guard prints one line instead and ends the program with status 1. Messages of
// a display that opens are printed when the guard is released.

namespace tonvarra::app {

class DisplayOpenGuard {
public:
    DisplayOpenGuard();
    ~DisplayOpenGuard();
    DisplayOpenGuard(const DisplayOpenGuard&) = delete;
    DisplayOpenGuard& operator=(const DisplayOpenGuard&) = delete;

    // The display is open: Qt's own message handling comes back, and the
    // messages held so far go out through it.
    void release();

private:
    bool released_ = false;
};

} // namespace tonvarra::app
