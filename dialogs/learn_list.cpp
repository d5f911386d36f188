#include "dialogs/learn_list.h"

#include <QListWidget>
#include <QMetaObject>

#include <algorithm>

namespace tonvarra::dialogs {

namespace {

constexpr std::uint8_t kActiveSensing = 0xFE;

QString Hex2(std::uint8_t byte) {
    return QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
}

} // namespace

QString LearnDisplayLine(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
    return QStringLiteral("Status: %1, Key: %2, Velocity: %3").arg(Hex2(status), Hex2(data1), Hex2(data2));
}

QString LearnEventText(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
    return QStringLiteral("%1, %2, %3").arg(Hex2(status), Hex2(data1), Hex2(data2));
}

namespace {

// Middle C, note 60, is C4.
QString NoteName(std::uint8_t note) {
    static const char* const names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    return QString::fromLatin1(names[note % 12]) + QString::number(note / 12 - 1);
}

} // namespace

QString LearnEventWords(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
    const int channel = (status & 0x0F) + 1;
    switch (status & 0xF0) {
    case 0x80:
        return QStringLiteral("Note off %1, channel %2, velocity %3")
            .arg(NoteName(data1))
            .arg(channel)
            .arg(data2);
    case 0x90:
        return QStringLiteral("Note %1, channel %2, velocity %3")
            .arg(NoteName(data1))
            .arg(channel)
            .arg(data2);
    case 0xA0:
        return QStringLiteral("Key pressure %1, channel %2, value %3")
            .arg(NoteName(data1))
            .arg(channel)
            .arg(data2);
    case 0xB0:
        return QStringLiteral("Controller %1, channel %2, value %3").arg(data1).arg(channel).arg(data2);
    case 0xC0:
        return QStringLiteral("Program %1, channel %2").arg(data1 + 1).arg(channel);
    case 0xD0:
        return QStringLiteral("Channel pressure, channel %1, value %2").arg(channel).arg(data1);
    case 0xE0:
        return QStringLiteral("Pitch bend, channel %1, value %2").arg(channel).arg(data2 << 7 | data1);
    default:
        return QStringLiteral("System message %1").arg(LearnEventText(status, data1, data2));
    }
}

LearnList::LearnList(std::mutex& lock, QListWidget* view, QObject* parent)
    : QObject(parent)
    , lock_(lock)
    , view_(view) {
    waiting_.reserve(kMaxEntries);
}

void LearnList::add(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
    if (status == kActiveSensing)
        return;
    bool post = false;
    {
        std::lock_guard guard(lock_);
        // A flood that the GUI has not taken yet keeps only what the lists would keep.
        if (waiting_.size() == static_cast<std::size_t>(kMaxEntries))
            waiting_.erase(waiting_.begin());
        waiting_.push_back({status, data1, data2});
        post = !posted_;
        posted_ = true;
    }
    if (post)
        QMetaObject::invokeMethod(
            this, [this] { takeWaiting(); }, Qt::QueuedConnection);
}

void LearnList::takeWaiting() {
    std::vector<Entry> batch;
    {
        std::lock_guard guard(lock_);
        batch.swap(waiting_);
        posted_ = false;
    }
    if (batch.empty())
        return;
    // Only the newest kMaxEntries of the batch can survive the trim below.
    const auto skip = batch.size() > static_cast<std::size_t>(kMaxEntries) ? batch.size() - kMaxEntries : 0;
    QStringList lines;
    QStringList texts;
    for (auto it = batch.rbegin(); it != batch.rend() - static_cast<std::ptrdiff_t>(skip); ++it) {
        lines.append(LearnDisplayLine(it->status, it->data1, it->data2));
        texts.append(LearnEventText(it->status, it->data1, it->data2));
    }
    view_->setUpdatesEnabled(false);
    view_->insertItems(0, lines);
    eventTexts_ = texts + eventTexts_;
    while (view_->count() > kMaxEntries)
        delete view_->takeItem(view_->count() - 1);
    if (eventTexts_.size() > kMaxEntries)
        eventTexts_.erase(eventTexts_.begin() + kMaxEntries, eventTexts_.end());
    view_->setUpdatesEnabled(true);
}

} // namespace tonvarra::dialogs
