#include "store/hotkey_table.h"

#include "store/settings_format.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace tonvarra::store {

HotkeyTable::HotkeyTable()
    : rows_(std::make_shared<const Rows>())
    , published_(rows_) {}

std::size_t HotkeyTable::size() const {
    return rows_->size();
}

const HotkeyEntry& HotkeyTable::row(std::size_t i) const {
    return rows_->at(i);
}

void HotkeyTable::append(HotkeyEntry entry) {
    if (ReadTruthValue(entry.enabledText) != entry.enabled) {
        entry.enabledText = entry.enabled ? "-1" : "0";
    }
    entry.line.clear();
    Rows rows = *rows_;
    rows.push_back(std::move(entry));
    publish(std::move(rows), {TableChange::Kind::Inserted, rows_->size()});
}

void HotkeyTable::replace(std::size_t i, const HotkeyEntry& texts) {
    Rows rows = *rows_;
    HotkeyEntry& target = rows.at(i);
    target.name = texts.name;
    target.event = texts.event;
    target.keys = texts.keys;
    target.action = texts.action;
    target.description = texts.description;
    target.line.clear();
    publish(std::move(rows), {TableChange::Kind::Changed, i});
}

void HotkeyTable::remove(std::size_t i) {
    if (i >= rows_->size()) {
        throw std::out_of_range("HotkeyTable::remove: no row " + std::to_string(i));
    }
    Rows rows = *rows_;
    rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(i));
    publish(std::move(rows), {TableChange::Kind::Removed, i});
}

void HotkeyTable::setEnabled(std::size_t i, bool enabled) {
    Rows rows = *rows_;
    HotkeyEntry& target = rows.at(i);
    target.enabled = enabled;
    target.enabledText = enabled ? "-1" : "0";
    target.line.clear();
    publish(std::move(rows), {TableChange::Kind::Changed, i});
}

void HotkeyTable::assign(Rows rows) {
    publish(std::move(rows), {TableChange::Kind::Reset, 0});
}

void HotkeyTable::clear() {
    assign({});
}

void HotkeyTable::addListener(Listener listener) {
    listeners_.push_back(std::move(listener));
}

HotkeyTable::Snapshot HotkeyTable::snapshot() const {
    const std::lock_guard lock(publishedMutex_);
    return published_;
}

void HotkeyTable::publish(Rows rows, const TableChange& change) {
    rows_ = std::make_shared<const Rows>(std::move(rows));
    Snapshot previous = rows_;
    {
        const std::lock_guard lock(publishedMutex_);
        published_.swap(previous);
    }
    previous.reset(); // the old rows are freed outside the lock
    for (const Listener& listener : listeners_) {
        listener(change);
    }
}

namespace {

bool IsHexPair(std::string_view two) {
    return two.size() == 2 && std::all_of(two.begin(), two.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
           });
}

// Whether velocity field `wide` (" *" or "$d") takes the value of field `value`.
bool Takes(std::string_view wide, std::string_view value) {
    if (wide == " *") {
        return IsHexPair(value) || value == "$d";
    }
    return wide == "$d" && IsHexPair(value) && value != "00";
}

} // namespace

bool EventsOverlap(std::string_view a, std::string_view b) {
    if (a == b) {
        return true;
    }
    // The matcher compares status and key and never the separators.
    constexpr std::size_t kLength = 10;
    if (a.size() != kLength || b.size() != kLength || a.substr(0, 2) != b.substr(0, 2) ||
        a.substr(4, 2) != b.substr(4, 2) || !IsHexPair(a.substr(0, 2)) || !IsHexPair(a.substr(4, 2))) {
        return false;
    }
    const std::string_view fa = a.substr(8);
    const std::string_view fb = b.substr(8);
    return fa == fb || Takes(fa, fb) || Takes(fb, fa);
}

std::vector<std::size_t> RowsSharingEvent(const HotkeyTable::Rows& rows, std::string_view event,
                                          std::optional<std::size_t> except) {
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i != except && EventsOverlap(rows[i].event, event)) {
            found.push_back(i);
        }
    }
    return found;
}

} // namespace tonvarra::store
