/*
 * Presents the line store to Qt views as a flat table, optionally narrowed by a search text. While
 * a needle is set, shown_ lists the store rows that match and table rows index into it; otherwise
 * table rows are store rows. StoreRow does this translation for data and RowText, and SetFilter
 * rebuilds the list.
 */
#include "LogTableModel.h"

#include "EscapedText.h"

#include <QBrush>
#include <QColor>
#include <QFont>

namespace {

// The default is an invalid colour, which data() turns into an empty QVariant so that the view
// keeps its own text colour.
QColor LevelColour(int level) {
    switch (level) {
    case 1: // Init
        return QColor(0x60, 0x60, 0x60);
    case 3: // Warning
        return QColor(0xB0, 0x60, 0x00);
    case 4: // Error
        return QColor(0xC0, 0x00, 0x00);
    case 5: // Fatal Error
        return QColor(0x80, 0x00, 0x80);
    case 6: // SM
        return QColor(0x00, 0x40, 0xC0);
    case 7: // Console
        return QColor(0x00, 0x80, 0x80);
    case 10: // the add-in's own lines
        return QColor(0x00, 0x80, 0x00);
    default: // Information and the rest
        return {};
    }
}

// Escaped as in the saved and headless lines: a target's control characters neither break
// the row nor reach the screen raw.
QString ShownText(std::string_view text) {
    // Escaping looks at UTF-8 bytes, so it has to come before the conversion to QString.
    std::string escaped = Escaped(text);
    return QString::fromUtf8(escaped.data(), static_cast<qsizetype>(escaped.size()));
}

// Gives local time without a date: with a UTC clock, 3723004 becomes 01:02:03.004.
QString TimeText(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms).toString("HH:mm:ss.zzz");
}

} // namespace

int LogTableModel::rowCount(const QModelIndex& parent) const {
    // In a flat table no cell has children, so a valid parent has no rows.
    if (parent.isValid())
        return 0;
    return static_cast<int>(Filtering() ? shown_.size() : store_.Size());
}

int LogTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

// With shown_ holding 2, 5 and 9, table row 1 is store row 5. The row is not checked here, so
// callers must pass one below rowCount().
std::size_t LogTableModel::StoreRow(int row) const {
    return Filtering() ? shown_[static_cast<std::size_t>(row)] : static_cast<std::size_t>(row);
}

QVariant LogTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    std::size_t row = StoreRow(index.row());
    if (role == Qt::ForegroundRole) {
        QColor colour = LevelColour(store_.Level(row));
        return colour.isValid() ? QVariant(QBrush(colour)) : QVariant();
    }
    // Only level 5 gets a font; for the others this role falls through to the empty result below.
    if (role == Qt::FontRole && store_.Level(row) == 5) {
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case TimeColumn:
        return TimeText(store_.Received(row));
    case LevelColumn:
        return store_.Level(row);
    case ModuleColumn:
        return store_.Module(row);
    default:
        return ShownText(store_.Text(row));
    }
}

QVariant LogTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char* const titles[ColumnCount] = {"Time", "Level", "Module", "Text"};
    return section >= 0 && section < ColumnCount ? tr(titles[section]) : QVariant();
}

void LogTableModel::Append(const std::vector<PendingLine>& lines) {
    if (lines.empty())
        return;
    // Remembers where the new lines begin: with 10 stored and 3 appended, rows 10 to 12 are tested
    // against the needle.
    std::size_t first = store_.Size();
    for (const PendingLine& line : lines)
        store_.Append(line.receivedMs, line.level, line.module, line.text);
    std::vector<std::uint32_t> added;
    for (std::size_t row = first; row < store_.Size(); ++row)
        if (!Filtering() || store_.Matches(row, needle_))
            added.push_back(static_cast<std::uint32_t>(row));
    // Lines the filter hides are stored all the same, but the view is told nothing, as no visible
    // row was added.
    if (added.empty())
        return;
    int from = rowCount();
    beginInsertRows({}, from, from + static_cast<int>(added.size()) - 1);
    if (Filtering())
        shown_.insert(shown_.end(), added.begin(), added.end());
    endInsertRows();
}

void LogTableModel::Clear() {
    beginResetModel();
    store_.Clear();
    // shown_ holds store rows, so it must be emptied along with the store.
    shown_.clear();
    endResetModel();
}

void LogTableModel::SetFilter(const QString& needle) {
    beginResetModel();
    // Filtering() reads needle_, so the new text must be in place before it is asked below.
    // Changing it can alter the row count at once, hence the reset around the whole step. With an
    // empty needle shown_ stays empty and is not used.
    needle_ = needle;
    shown_.clear();
    if (Filtering())
        for (std::size_t row = 0; row < store_.Size(); ++row)
            if (store_.Matches(row, needle_))
                shown_.push_back(static_cast<std::uint32_t>(row));
    endResetModel();
}

// Tabs can separate the fields because ShownText turns a tab inside module or text into \t.
QString LogTableModel::RowText(int row) const {
    std::size_t line = StoreRow(row);
    return TimeText(store_.Received(line)) + '\t' + QString::number(store_.Level(line)) + '\t' +
           ShownText(store_.Module(line).toStdString()) + '\t' + ShownText(store_.Text(line));
}
