#pragma once

#include "logger/HighlightRules.h"
#include "logger/LineBatch.h"
#include "logger/LineFilter.h"
#include "logger/LineForms.h"
#include "logger/LogLineStore.h"
#include "logger/TimeShown.h"

#include <QAbstractTableModel>
#include <QDeadlineTimer>
#include <QTimer>

#include <deque>
#include <optional>
#include <set>
#include <vector>

// The stored log lines as a table: time received, level (by name), module, text; one colour
// per level. The viewer's filter (LineFilter) chooses the rows; it is applied in slices of a
// few milliseconds so that the window never waits for a million lines, and kept up as lines
// arrive. Paused, the rows stay as they are while lines go on being stored.
class LogTableModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column { MarkColumn, TimeColumn, LevelColumn, ModuleColumn, TextColumn, ColumnCount };
    using Seq = LogLineStore::Seq;

    struct PendingLine {
        qint64 receivedMs;
        int level;
        std::string module;
        std::string text;
    };

    explicit LogTableModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void Append(const LineBatch& lines);
    // Stores the lines from first on until deadline has passed (a step of them at least), then
    // shows them; returns the place after the last line stored.
    std::size_t Append(const LineBatch& lines, std::size_t first, QDeadlineTimer deadline);
    void Append(const std::vector<PendingLine>& lines);
    void Clear();
    void SetMaxLines(std::size_t maxLines);
    void SetFilter(LineFilter filter);
    const LineFilter& Filter() const { return filter_; }
    // Whether the filter is still being applied to the stored lines.
    bool Filtering() const { return scanning_; }
    void SetPaused(bool paused);
    bool Paused() const { return paused_; }
    // Lines stored while paused that the rows do not show yet.
    std::uint64_t WaitingLines() const;
    void SetTimeShown(TimeShown mode);
    TimeShown TimeMode() const { return timeMode_; }
    // The line the time column counts from in TimeShown::SinceReference.
    void SetReference(Seq seq);
    // Marks belong to lines, not rows: they stay whatever the filters do, and go with their
    // line when it is dropped.
    void ToggleMark(int row);
    bool Marked(Seq seq) const { return marks_.count(seq) > 0; }
    const std::set<Seq>& Marks() const { return marks_; }
    // Only marked lines shown, the filter applying as well.
    void SetMarkedOnly(bool markedOnly);
    bool MarkedOnly() const { return markedOnly_; }
    // The row of the next marked line shown after row from (before it when backwards; from
    // may be -1 or rowCount()); -1 when there is none.
    int MarkedRow(int from, bool backwards) const;
    // The rows' colours from the rules, looked at as rows are painted.
    void SetHighlightRules(HighlightRules rules);
    const HighlightRules& Rules() const { return rules_; }
    // Cells holding a match of term get a highlight; nothing: none.
    void SetHighlight(std::optional<TextTerm> term);

    // Every line received since the start, dropped and cleared ones included.
    std::uint64_t TotalLines() const { return store_.End(); }
    // The lines received since the last Clear, dropped ones included.
    std::uint64_t LinesSinceClear() const { return store_.End() - clearedAt_; }
    const LogLineStore& Store() const { return store_; }
    Seq RowSeq(int row) const;
    // The row of seq, or of the first line shown after it (the last row when none is); -1
    // without rows.
    int RowNear(Seq seq) const;
    // The next row after from (before it when backwards) whose text or module matches term;
    // -1 when there is none.
    int FindRow(int from, bool backwards, const TextTerm& term) const;
    // The row as one line in form, with its receive time (LineForms.h).
    std::string RowLine(int row, LineForm form) const;
    QString RowText(int row) const;

  signals:
    // After a slice of applying the filter, and when it is done.
    void filterProgress();

  private:
    bool Selecting() const { return filter_.Active() || markedOnly_; }
    void Refilter(bool wasSelecting);
    // The row showing seq, or -1.
    int RowOf(Seq seq) const;
    Seq ShowLimit() const { return paused_ ? std::max(pausedAt_, store_.First()) : store_.End(); }
    bool ShiftRows();
    void RemoveDroppedRows();
    void ShowNewLines();
    void ScanSlice();
    bool RowMatches(Seq seq, const TextTerm& term) const;
    QVariant DisplayText(int column, int row, Seq seq) const;
    QString TimeText(int row, Seq seq) const;
    // Whether the cell holds a match of the find's term.
    bool Highlighted(int column, Seq seq) const;
    const HighlightRule* RuleFor(Seq seq) const;

    LogLineStore store_;
    LineFilter filter_;
    std::optional<TextTerm> highlight_;
    HighlightRules rules_;
    // Lines before considered_ have been put in the rows (or left out by the filter). Without
    // a filter the rows are the lines from rowsFirst_ to considered_; with one, shown_.
    Seq considered_ = 0;
    Seq rowsFirst_ = 0;
    std::deque<Seq> shown_;
    bool paused_ = false;
    Seq pausedAt_ = 0;
    bool scanning_ = false;
    Seq clearedAt_ = 0;
    TimeShown timeMode_ = TimeShown::Received;
    std::optional<Seq> reference_;
    std::set<Seq> marks_;
    bool markedOnly_ = false;
    QTimer scanTimer_;
};
