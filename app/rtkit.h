#pragma once

// Real time through rtkit: on desktops where the user has no real-time
// permission of their own, the rtkit daemon on the system bus makes a thread
// real-time when the process asks, within its own limits (a priority cap, and
// a limit on the processor time a real-time thread may take without
// sleeping, which the process must have set for itself).

#include <QDBusConnection>
#include <QString>

#include <functional>
#include <set>

namespace tonvarra::app {

// Called with an empty text when rtkit made the thread real-time, else with
// why not (rtkit's or D-Bus's message).
using RtkitAnswer = std::function<void(const QString& error)>;

// Asks rtkit on bus to make the program's thread tid real-time at priority,
// without waiting: answer is called on this thread's event loop when rtkit
// answers, or at once when it cannot be asked.
void MakeThreadRealtimeByRtkit(const QDBusConnection& bus, int tid, int priority, RtkitAnswer answer);

// Asks for every thread that was refused real time and is not in asked yet,
// once each; a thread that rtkit made real-time is noted when the answer comes.
void AskRtkitForRefusedThreads(const QDBusConnection& bus, std::set<int>& asked);

} // namespace tonvarra::app
