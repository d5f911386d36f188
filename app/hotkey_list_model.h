#pragma once

// HotkeyListModel: the visible hotkey list, a table over the hotkey table: the
// enabled mark, the name, the event in words (its bytes in a tooltip and in a
// column that starts hidden), the keys and the kind of action. It holds no
// copy: every change of the table reaches it through the table's listener. A
// click on a check box is handed to the window as checkClicked, which decides
// what the click changes. Rows are the table's rows, in the file's order; a
// sorting proxy in front of the view orders what the user sees.

#include "store/hotkey_table.h"

#include <QAbstractTableModel>

namespace tonvarra::app {

class HotkeyListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { EnabledColumn, NameColumn, EventColumn, BytesColumn, KeysColumn, KindColumn, ColumnCount };
    // What the sorting proxy compares: the mark as a number, the event by its
    // bytes (so that notes sort by pitch, not by spelling), the rest as shown.
    static constexpr int SortRole = Qt::UserRole;

    explicit HotkeyListModel(store::HotkeyTable& table, QObject* parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

Q_SIGNALS:
    void checkClicked(int row, bool checked);

private:
    void tableChanged(const store::TableChange& change);

    store::HotkeyTable& table_;
    int rows_ = 0; // the row count the views were last told
};

// "once", "hold", "hold until release"; an action the program does not know
// is shown as stored.
[[nodiscard]] QString ActionKindText(const std::string& storedAction);

} // namespace tonvarra::app
