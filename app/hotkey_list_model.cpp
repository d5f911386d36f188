#include "app/hotkey_list_model.h"

#include "engine/event_words.h"
#include "store/settings_format.h"

#include <QPointer>

namespace tonvarra::app {

QString ActionKindText(const std::string& storedAction) {
    switch (store::ParseAction(storedAction)) {
    case store::Action::Once:
        return QStringLiteral("once");
    case store::Action::Hold:
        return QStringLiteral("hold");
    case store::Action::HoldUntilRelease:
        return QStringLiteral("hold until release");
    case store::Action::Other:
        break;
    }
    return QString::fromStdString(storedAction);
}

HotkeyListModel::HotkeyListModel(store::HotkeyTable& table, QObject* parent)
    : QAbstractTableModel(parent)
    , table_(table)
    , rows_(static_cast<int>(table.size())) {
    // The table outlives no window but may outlive this model in a test; the
    // guard keeps a late notification away from a deleted model.
    QPointer<HotkeyListModel> self(this);
    table_.addListener([self](const store::TableChange& change) {
        if (self) {
            self->tableChanged(change);
        }
    });
}

int HotkeyListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int HotkeyListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant HotkeyListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_ || static_cast<std::size_t>(index.row()) >= table_.size()) {
        return {};
    }
    const store::HotkeyEntry& entry = table_.row(static_cast<std::size_t>(index.row()));
    const QString bytes = QString::fromStdString(entry.event);
    switch (index.column()) {
    case EnabledColumn:
        if (role == Qt::CheckStateRole) {
            return entry.enabled ? Qt::Checked : Qt::Unchecked;
        }
        if (role == SortRole) {
            return entry.enabled ? 1 : 0;
        }
        if (role == Qt::ToolTipRole) {
            return entry.enabled ? QStringLiteral("on") : QStringLiteral("off");
        }
        return {};
    case EventColumn:
        if (role == Qt::DisplayRole) {
            return QString::fromStdString(engine::StoredEventWords(entry.event));
        }
        if (role == Qt::ToolTipRole || role == SortRole) {
            return bytes;
        }
        return {};
    case NameColumn:
    case BytesColumn:
    case KeysColumn:
    case KindColumn:
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole || role == SortRole) {
            switch (index.column()) {
            case NameColumn:
                return QString::fromStdString(entry.name);
            case BytesColumn:
                return bytes;
            case KeysColumn:
                return QString::fromStdString(entry.keys);
            default:
                return ActionKindText(entry.action);
            }
        }
        return {};
    default:
        return {};
    }
}

QVariant HotkeyListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    switch (section) {
    case EnabledColumn:
        return QStringLiteral("On");
    case NameColumn:
        return QStringLiteral("Name");
    case EventColumn:
        return QStringLiteral("Midi event");
    case BytesColumn:
        return QStringLiteral("Bytes");
    case KeysColumn:
        return QStringLiteral("Keys");
    case KindColumn:
        return QStringLiteral("Kind");
    default:
        return {};
    }
}

Qt::ItemFlags HotkeyListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    const Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return index.column() == EnabledColumn ? flags | Qt::ItemIsUserCheckable : flags;
}

bool HotkeyListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::CheckStateRole || !index.isValid() || index.column() != EnabledColumn ||
        index.row() >= rows_) {
        return false;
    }
    Q_EMIT checkClicked(index.row(), value.toInt() == Qt::Checked);
    return true;
}

void HotkeyListModel::tableChanged(const store::TableChange& change) {
    const int size = static_cast<int>(table_.size());
    const int row = static_cast<int>(change.row);
    switch (change.kind) {
    case store::TableChange::Kind::Changed:
        if (row < rows_ && size == rows_) {
            Q_EMIT dataChanged(index(row, 0), index(row, ColumnCount - 1));
            return;
        }
        break;
    case store::TableChange::Kind::Inserted:
        // The table has already grown: an append touches no existing index.
        if (row == rows_ && size == rows_ + 1) {
            beginInsertRows({}, row, row);
            rows_ = size;
            endInsertRows();
            return;
        }
        break;
    default:
        break;
    }
    beginResetModel();
    rows_ = size;
    endResetModel();
}

} // namespace tonvarra::app
