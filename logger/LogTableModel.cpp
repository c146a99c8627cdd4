/*
 * Turns the stored lines into table rows and keeps the two in step as lines arrive, are dropped or
 * are filtered. Without a selection a row is an offset from rowsFirst_; with a filter or marked
 * lines only, it is a place in shown_, which ScanSlice fills in ascending order. Append stores
 * lines first and then adjusts the rows, either by ShiftRows or by RemoveDroppedRows followed by
 * ShowNewLines. ShowLimit bounds what may be shown, which is how pausing works, and considered_
 * records how far the rows have got.
 */
#include "logger/LogTableModel.h"

#include "logger/EscapedText.h"
#include "logger/IsoTime.h"
#include "logger/LevelColours.h"
#include "logger/LevelNames.h"

#include <QBrush>
#include <QColor>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFont>

#include <algorithm>

namespace {

// Slices short enough for typing to stay smooth while a filter goes over millions of lines.
constexpr qint64 ScanSliceMs = 8;
// Lines filtered between looks at the clock, so a slice can overrun its time by up to one such
// step.
constexpr LogLineStore::Seq ScanClockEvery = 4096;
// Lines stored between looks at the clock.
constexpr std::size_t AppendStep = 4096;

constexpr int FatalLevel = 5;
const QColor HighlightColour(0xFF, 0xE0, 0x60);

QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// An empty variant leaves the view to use its own text colour.
QVariant LevelBrush(int level) {
    QColor colour = LevelColour(level);
    return colour.isValid() ? QVariant(QBrush(colour)) : QVariant();
}

QFont BoldFont() {
    QFont bold;
    bold.setBold(true);
    return bold;
}

// Escaped as in the saved and headless lines: a target's control characters neither break
// the row nor reach the screen raw.
QString ShownText(std::string_view text) {
    return FromUtf8(Escaped(text));
}

// Shown in the viewer's local time, without the date.
QString ReceivedText(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms).toString("HH:mm:ss.zzz");
}

} // namespace

// The timer is single-shot: each slice asks for the next one only if lines are left.
LogTableModel::LogTableModel(QObject* parent) : QAbstractTableModel(parent) {
    scanTimer_.setSingleShot(true);
    connect(&scanTimer_, &QTimer::timeout, this, &LogTableModel::ScanSlice);
}

int LogTableModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    return static_cast<int>(Selecting() ? shown_.size() : considered_ - rowsFirst_);
}

int LogTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

LogTableModel::Seq LogTableModel::RowSeq(int row) const {
    return Selecting() ? shown_[static_cast<std::size_t>(row)] : rowsFirst_ + static_cast<Seq>(row);
}

QVariant LogTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    Seq seq = RowSeq(index.row());
    int level = store_.Level(seq);
    switch (role) {
    case Qt::DisplayRole:
        return DisplayText(index.column(), index.row(), seq);
    case Qt::ForegroundRole:
        // A rule's colour goes before the level's; a rule without a foreground leaves the level's
        // in place.
        if (const HighlightRule* rule = RuleFor(seq); rule && rule->foreground.isValid())
            return QBrush(rule->foreground);
        return LevelBrush(level);
    case Qt::BackgroundRole:
        // A match of the searched term goes before a rule's background, so that it still shows on
        // coloured rows.
        if (Highlighted(index.column(), seq))
            return QBrush(HighlightColour);
        if (const HighlightRule* rule = RuleFor(seq); rule && rule->background.isValid())
            return QBrush(rule->background);
        return {};
    case Qt::FontRole:
        return level == FatalLevel ? QVariant(BoldFont()) : QVariant();
    case Qt::ToolTipRole:
        return index.column() == LevelColumn ? tr("Level %1").arg(level) : QVariant();
    default:
        return {};
    }
}

QVariant LogTableModel::DisplayText(int column, int row, Seq seq) const {
    switch (column) {
    case MarkColumn:
        return Marked(seq) ? QString(QChar(0x25CF)) : QString();
    case TimeColumn:
        return TimeText(row, seq);
    case LevelColumn:
        return QString::fromStdString(LevelText(store_.Level(seq)));
    case ModuleColumn:
        return store_.Module(seq);
    default:
        return ShownText(store_.Text(seq));
    }
}

// A reference line that was dropped or cleared counts as none: the time received is shown.
QString LogTableModel::TimeText(int row, Seq seq) const {
    qint64 received = store_.Received(seq);
    switch (timeMode_) {
    case TimeShown::SinceFirst:
        // Counted from the oldest line still stored, so the times shown shrink as old lines are
        // dropped.
        return DeltaText(received - store_.Received(store_.First()));
    case TimeShown::SinceReference:
        // Line numbers are not used again after a clear, so an old reference cannot come to mean a
        // newer line.
        if (reference_ && *reference_ >= store_.First() && *reference_ < store_.End())
            return DeltaText(received - store_.Received(*reference_));
        break;
    case TimeShown::SincePrevious:
        return DeltaText(row > 0 ? received - store_.Received(RowSeq(row - 1)) : 0);
    case TimeShown::Received:
        break;
    }
    return ReceivedText(received);
}

void LogTableModel::SetTimeShown(TimeShown mode) {
    timeMode_ = mode;
    if (rowCount() > 0)
        emit dataChanged(index(0, TimeColumn), index(rowCount() - 1, TimeColumn),
                         {Qt::DisplayRole});
}

void LogTableModel::SetReference(Seq seq) {
    reference_ = seq;
    SetTimeShown(TimeShown::SinceReference);
}

const HighlightRule* LogTableModel::RuleFor(Seq seq) const {
    if (rules_.Empty())
        return nullptr;
    return rules_.Match(store_.Text(seq), store_.ModuleBytes(store_.ModuleId(seq)));
}

void LogTableModel::SetHighlightRules(HighlightRules rules) {
    rules_ = std::move(rules);
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1),
                         {Qt::ForegroundRole, Qt::BackgroundRole});
}

bool LogTableModel::Highlighted(int column, Seq seq) const {
    // Only the module and text columns are searched, the same two that RowMatches looks at.
    if (!highlight_ || column < ModuleColumn)
        return false;
    return highlight_->Matches(column == TextColumn ? store_.Text(seq)
                                                    : store_.ModuleBytes(store_.ModuleId(seq)));
}

QVariant LogTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char* const titles[ColumnCount] = {"", "Time", "Level", "Module", "Text"};
    return section >= 0 && section < ColumnCount ? tr(titles[section]) : QVariant();
}

void LogTableModel::Append(const LineBatch& lines) {
    Append(lines, 0, QDeadlineTimer(QDeadlineTimer::Forever));
}

std::size_t LogTableModel::Append(const LineBatch& lines, std::size_t first,
                                  QDeadlineTimer deadline) {
    std::size_t next = first;
    // The deadline is looked at after a step, so even an expired one lets lines through: of 10000
    // lines, 4096 are stored and 4096 is returned, to be passed as first in the next call.
    do {
        std::size_t stepEnd = std::min(lines.Size(), next + AppendStep);
        for (; next < stepEnd; ++next) {
            LineBatch::Line line = lines[next];
            store_.Append(line.receivedMs, line.level, line.module, line.text);
        }
    } while (next < lines.Size() && !deadline.hasExpired());
    // The store may already have dropped lines that rows still point to, so the rows are put right
    // before returning.
    if (!ShiftRows()) {
        RemoveDroppedRows();
        ShowNewLines();
    }
    return next;
}

void LogTableModel::Append(const std::vector<PendingLine>& lines) {
    LineBatch batch;
    for (const PendingLine& line : lines)
        batch.Add(line.receivedMs, line.level, line.module, line.text);
    Append(batch);
}

// At the limit without a filter, as many lines go as come: the rows stay and show the lines
// one place further on, with rows added at the end for the lines beyond. Taking rows away at
// the top would cost the view work for each of the million rows at every drain.
bool LogTableModel::ShiftRows() {
    Seq first = store_.First();
    Seq limit = ShowLimit();
    // Needs lines to have gone and the rows not to become fewer. When paused the limit stands
    // still, so the rows shrink and RemoveDroppedRows has to take them away.
    if (Selecting() || first <= rowsFirst_ || limit - first < considered_ - rowsFirst_)
        return false;
    int shown = rowCount();
    int count = static_cast<int>(limit - first);
    if (count > shown)
        beginInsertRows({}, shown, count - 1);
    rowsFirst_ = first;
    considered_ = limit;
    if (count > shown)
        endInsertRows();
    if (shown > 0)
        emit dataChanged(index(0, 0), index(shown - 1, ColumnCount - 1));
    return true;
}

void LogTableModel::RemoveDroppedRows() {
    Seq first = store_.First();
    // Marks are ordered by line number, so those of dropped lines are all at the front.
    marks_.erase(marks_.begin(), marks_.lower_bound(first));
    if (!Selecting()) {
        Seq gone = std::min(first, considered_) - std::min(rowsFirst_, considered_);
        if (gone > 0) {
            beginRemoveRows({}, 0, static_cast<int>(gone) - 1);
            rowsFirst_ += gone;
            endRemoveRows();
        }
    } else {
        auto keep = std::lower_bound(shown_.begin(), shown_.end(), first);
        if (keep != shown_.begin()) {
            beginRemoveRows({}, 0, static_cast<int>(keep - shown_.begin()) - 1);
            shown_.erase(shown_.begin(), keep);
            endRemoveRows();
        }
    }
    // Lines dropped before they were considered are skipped, so that a scan does not ask the store
    // for lines it no longer has.
    rowsFirst_ = std::max(rowsFirst_, first);
    considered_ = std::max(considered_, first);
}

void LogTableModel::ShowNewLines() {
    Seq limit = ShowLimit();
    if (Selecting()) {
        // A scan under way reads the limit afresh in each slice and so reaches the new lines by
        // itself. Otherwise the first slice runs at once, and a small batch shows without waiting
        // for the timer.
        if (!scanning_ && considered_ < limit)
            ScanSlice();
        return;
    }
    if (considered_ >= limit)
        return;
    int from = rowCount();
    beginInsertRows({}, from, from + static_cast<int>(limit - considered_) - 1);
    considered_ = limit;
    endInsertRows();
}

void LogTableModel::ScanSlice() {
    QElapsedTimer clock;
    clock.start();
    // Taken once per slice; lines stored later are left to the next.
    Seq limit = ShowLimit();
    std::vector<Seq> found;
    Seq seq = considered_;
    while (seq < limit && clock.elapsed() < ScanSliceMs) {
        Seq to = std::min(limit, seq + ScanClockEvery);
        std::size_t before = found.size();
        filter_.Select(store_, seq, to, found);
        // Only what this step added is looked at, as the earlier finds have been through the marks
        // already.
        if (markedOnly_)
            found.erase(std::remove_if(found.begin() + static_cast<std::ptrdiff_t>(before),
                                       found.end(), [this](Seq line) { return !Marked(line); }),
                        found.end());
        seq = to;
    }
    if (!found.empty()) {
        int from = rowCount();
        // The rows are announced before shown_ grows, because rowCount reads its size.
        beginInsertRows({}, from, from + static_cast<int>(found.size()) - 1);
        shown_.insert(shown_.end(), found.begin(), found.end());
        endInsertRows();
    }
    considered_ = seq;
    scanning_ = considered_ < limit;
    // A timer of zero goes back to the event loop between slices, so that input and painting get
    // their turn.
    if (scanning_)
        scanTimer_.start(0);
    emit filterProgress();
}

void LogTableModel::Clear() {
    beginResetModel();
    store_.Clear();
    shown_.clear();
    marks_.clear();
    // The store is empty now, so First() equals End() and every position starts at the next line
    // to come. If paused, the rows stay empty until resumed.
    considered_ = rowsFirst_ = pausedAt_ = clearedAt_ = store_.First();
    endResetModel();
}

void LogTableModel::SetMaxLines(std::size_t maxLines) {
    store_.SetMaxLines(maxLines);
    RemoveDroppedRows();
}

void LogTableModel::SetFilter(LineFilter filter) {
    // Read before the change, because Selecting depends on the very filter being replaced.
    bool wasSelecting = Selecting();
    filter_ = std::move(filter);
    Refilter(wasSelecting);
}

void LogTableModel::SetMarkedOnly(bool markedOnly) {
    bool wasSelecting = Selecting();
    markedOnly_ = markedOnly;
    Refilter(wasSelecting);
}

void LogTableModel::Refilter(bool wasSelecting) {
    scanTimer_.stop();
    beginResetModel();
    shown_.clear();
    scanning_ = false;
    rowsFirst_ = store_.First();
    // Without a filter the rows come back at once; with one they are found again in slices.
    if (Selecting() || wasSelecting)
        considered_ = Selecting() ? store_.First() : ShowLimit();
    endResetModel();
    ShowNewLines();
    emit filterProgress();
}

void LogTableModel::SetPaused(bool paused) {
    paused_ = paused;
    // Pausing during a scan ends it where it stands, since the limit becomes considered_. On
    // resuming, ShowNewLines carries on from there.
    pausedAt_ = considered_;
    ShowNewLines();
}

std::uint64_t LogTableModel::WaitingLines() const {
    // Lines dropped before they were shown no longer wait: with considered_ at 100, the store from
    // 150 to 400 leaves 250.
    return store_.End() - std::max(considered_, store_.First());
}

void LogTableModel::SetHighlight(std::optional<TextTerm> term) {
    highlight_ = std::move(term);
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1), {Qt::BackgroundRole});
}

void LogTableModel::ToggleMark(int row) {
    if (row < 0 || row >= rowCount())
        return;
    Seq seq = RowSeq(row);
    if (!marks_.erase(seq))
        marks_.insert(seq);
    emit dataChanged(index(row, MarkColumn), index(row, MarkColumn), {Qt::DisplayRole});
}

int LogTableModel::RowNear(Seq seq) const {
    if (rowCount() == 0)
        return -1;
    // There is at least one row here, so considered_ - 1 is not below rowsFirst_.
    if (!Selecting())
        return static_cast<int>(std::clamp<Seq>(seq, rowsFirst_, considered_ - 1) - rowsFirst_);
    auto at = std::lower_bound(shown_.begin(), shown_.end(), seq);
    return static_cast<int>(std::min<std::ptrdiff_t>(at - shown_.begin(), rowCount() - 1));
}

int LogTableModel::RowOf(Seq seq) const {
    if (!Selecting())
        return seq >= rowsFirst_ && seq < considered_ ? static_cast<int>(seq - rowsFirst_) : -1;
    auto at = std::lower_bound(shown_.begin(), shown_.end(), seq);
    return at != shown_.end() && *at == seq ? static_cast<int>(at - shown_.begin()) : -1;
}

// Goes over the marks, not the rows: a jump costs the same among millions of lines.
int LogTableModel::MarkedRow(int from, bool backwards) const {
    if (!backwards) {
        // upper_bound leaves out the mark of row from itself, as lower_bound followed by a step
        // back does below. Marks whose lines have no row are passed over.
        auto mark = from < 0 ? marks_.begin() : marks_.upper_bound(RowSeq(from));
        for (; mark != marks_.end(); ++mark)
            if (int row = RowOf(*mark); row >= 0)
                return row;
        return -1;
    }
    auto mark = from >= rowCount() ? marks_.end() : marks_.lower_bound(RowSeq(from));
    while (mark != marks_.begin())
        if (int row = RowOf(*--mark); row >= 0)
            return row;
    return -1;
}

bool LogTableModel::RowMatches(Seq seq, const TextTerm& term) const {
    return term.Matches(store_.Text(seq)) || term.Matches(store_.ModuleBytes(store_.ModuleId(seq)));
}

// Looks at rows one by one and stops at the end of the table without wrapping round.
int LogTableModel::FindRow(int from, bool backwards, const TextTerm& term) const {
    int step = backwards ? -1 : 1;
    for (int row = from + step; row >= 0 && row < rowCount(); row += step)
        if (RowMatches(RowSeq(row), term))
            return row;
    return -1;
}

std::string LogTableModel::RowLine(int row, LineForm form) const {
    Seq seq = RowSeq(row);
    return FormattedLine(form,
                         {store_.Received(seq),
                          store_.Level(seq),
                          store_.ModuleBytes(store_.ModuleId(seq)),
                          store_.Text(seq),
                          {}},
                         true);
}

QString LogTableModel::RowText(int row) const {
    std::string line = RowLine(row, LineForm::Text);
    // Takes off the last byte of the formatted line, so RowLine must not return an empty string.
    line.pop_back();
    return FromUtf8(line);
}
