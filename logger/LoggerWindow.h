#pragma once

#include "logger/ContinuousLog.h"
#include "logger/FilterBar.h"
#include "logger/FindBar.h"
#include "logger/LinkEvents.h"
#include "logger/LogTableModel.h"
#include "logger/LogTableView.h"
#include "logger/LoggerHost.h"
#include "logger/PendingLines.h"
#include "logger/TimelineStrip.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QTimer>

#include <atomic>
#include <deque>
#include <memory>

class QAction;
class QMenu;
class QFrame;
class QLabel;

// zelto-logger's window: the add-ins' log lines in a table that follows the newest line until
// the user scrolls up; the viewer's filters and find above it; a bar when the filters in force
// let no line through; the line counts and rate in the status bar; menus for copying, pausing,
// clearing and the add-ins' methods.
class LoggerWindow : public QMainWindow {
    Q_OBJECT
  public:
    // remote: opened at start through the add-ins' link extension when not empty; filters: the
    // run's filters (checked lists, FilterLists.h).
    explicit LoggerWindow(const QString& remote, const RunFilterLists& filters = {},
                          QWidget* parent = nullptr);
    ~LoggerWindow() override;

    LogTableModel& Model() { return model_; }
    LogTableView& Table() { return *table_; }
    FilterBar& Filters() { return *filterBar_; }
    FindBar& Find() { return *findBar_; }
    TimelineStrip& Timeline() { return *timeline_; }
    QAction& PauseAction() { return *pause_; }
    // The bar saying that every severity is off, with its button to the setup dialog.
    QFrame& FirstUseBar() { return *firstUse_; }
    // Writes every line from now on to path as well; false with a message box on failure.
    bool StartLogFile(const QString& path);
    // Shows the lines of a saved log (SavedLogReader.h) instead of those shown so far; false
    // with a message box when it cannot be read.
    bool OpenSavedLog(const QString& path);
    // Moves the lines received so far into the table (the window does it twenty times a second)
    // for a few milliseconds at most; behind a flood the rest follows as soon as the events
    // waiting meanwhile have been handled.
    void TakePendingLines();
    // Writes the shown lines to path in form; false with a message box on failure.
    bool SaveLines(const QString& path, LineForm form = LineForm::Text);
    // Puts the selected rows on the clipboard in the text form, one line each.
    void CopySelectedLines();
    // Colours rows by the rules from now on; saved: kept in the settings as well.
    void SetHighlightRules(const HighlightRules& rules, bool saved);
    // Opens the highlight rules' dialog; OK applies and saves them.
    void EditHighlightRules();
    // What the time column shows, kept in the settings.
    void ShowTimeAs(TimeShown mode);
    // Makes the current line the time column's reference and shows the times since it.
    void SetTimeReference();
    // Marks or unmarks the current line.
    void ToggleMark();
    // Selects the next (or previous) marked line shown.
    void GoToMark(bool backwards);
    // Selects the first shown line received at ms or later (the timeline's click).
    void GoToTime(qint64 ms);
    // Selects the next (or previous) shown line that matches the find box.
    void FindNext(bool backwards);

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    QWidget* BuildCentralWidget();
    QFrame* BuildFirstUseBar(QWidget* parent);
    void BuildMenus();
    void BuildEditMenu();
    void BuildTimeMenu(QMenu* view);
    void BuildMarkActions(QMenu* edit);
    void LoadAddIns(const RunFilterLists& filters);
    void ForEachAddIn(const std::function<HRESULT(LoadedAddIn&)>& call, const QString& what);
    // How each add-in's link came out of it.
    std::vector<LinkEvents::Start> OpenLink(const QString& remote);
    void CloseLinks();
    void SayWhatConnectDid();
    void RunSetup();
    void ApplyFilter();
    void SaveAs();
    void Open();
    void Clear();
    void UpdateStatus();
    // Tells the timeline the span of the rows in view, and has it drawn again.
    void UpdateTimeline();

    LogTableModel model_;
    PendingLines pending_;
    ContinuousLog log_;
    std::atomic<bool> traced_{false};
    LoggerHost host_;
    std::unique_ptr<LinkEvents> linkEvents_;
    LogTableView* table_ = nullptr;
    FilterBar* filterBar_ = nullptr;
    FindBar* findBar_ = nullptr;
    TimelineStrip* timeline_ = nullptr;
    QFrame* firstUse_ = nullptr;
    QAction* pause_ = nullptr;
    // The View menu's choices of the time column, in the order of TimeShown.
    std::vector<QAction*> timeActions_;
    QLabel* countLabel_ = nullptr;
    QLabel* linkLabel_ = nullptr;
    QTimer drainTimer_;
    // The lines taken last, stored up to drained_.
    LineBatch draining_;
    std::size_t drained_ = 0;
    QElapsedTimer clock_;
    // (milliseconds since start, total lines) over the last second, for the rate.
    std::deque<std::pair<qint64, std::uint64_t>> history_;
};
