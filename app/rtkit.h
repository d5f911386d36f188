#pragma once

// Real time through rtkit: on desktops where the user has no real-time
// permission of their own, the rtkit daemon on the system bus makes a thread
// real-time when the process asks, within its own limits (a priority cap, and
// a limit on the processor time a real-time thread may take without
// sleeping, which the process must have set for itself).

#include <QDBusConnection>
#include <QString>

#include <set>

namespace tonvarra::app {

// Asks rtkit on bus to make the program's thread tid real-time at priority.
// Empty on success, else why not (rtkit's or D-Bus's message).
[[nodiscard]] QString MakeThreadRealtimeByRtkit(const QDBusConnection& bus, int tid, int priority);

// Asks for every thread that was refused real time and is not in asked yet,
// once each, and notes the threads rtkit made real-time.
void AskRtkitForRefusedThreads(const QDBusConnection& bus, std::set<int>& asked);

} // namespace tonvarra::app
