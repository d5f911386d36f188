#pragma once

#include <QObject>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

class QListWidget;

namespace tonvarra::dialogs {

// LearnList: the played messages of a learning window, newest first, as display
// lines in the visible list `view` and as event texts in the hidden list
// `eventTexts`, always at the same positions.
class LearnList : public QObject {
    Q_OBJECT
public:
    // Older entries fall off the end beyond this many.
    static constexpr int kMaxEntries = 1000;

    // lock is the owning window's learn lock; view is the visible list.
    LearnList(std::mutex& lock, QListWidget* view, QObject* parent = nullptr);

    // Any thread: notes one message (active sensing excepted) and posts it to the
    // GUI thread. Never waits for the GUI thread, which holds the lock only to
    // take what is waiting.
    void add(std::uint8_t status, std::uint8_t data1, std::uint8_t data2);

    // GUI thread.
    [[nodiscard]] const QStringList& eventTexts() const { return eventTexts_; }
    // Moves what is waiting into the lists now; posted after every add.
    void takeWaiting();

private:
    struct Entry {
        std::uint8_t status, data1, data2;
    };

    std::mutex& lock_;
    QListWidget* view_;
    QStringList eventTexts_;
    std::vector<Entry> waiting_; // under lock_
    bool posted_ = false;        // under lock_
};

// "Status: 90, Key: 3C, Velocity: 64" and "90, 3C, 64".
[[nodiscard]] QString LearnDisplayLine(std::uint8_t status, std::uint8_t data1, std::uint8_t data2);
[[nodiscard]] QString LearnEventText(std::uint8_t status, std::uint8_t data1, std::uint8_t data2);
// The message in words, for people who do not read hexadecimal: "Note C4,
// channel 1, velocity 100", "Controller 7, channel 1, value 127".
[[nodiscard]] QString LearnEventWords(std::uint8_t status, std::uint8_t data1, std::uint8_t data2);

} // namespace tonvarra::dialogs
