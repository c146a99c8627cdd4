#pragma once

#include "LogTableModel.h"
#include "LoggerHost.h"
#include "PendingLines.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QTimer>

#include <deque>

class QLabel;
class QLineEdit;
class QTableView;

// zelto-logger's window: the add-ins' log lines in a table that follows the newest line until
// the user scrolls up, a filter box, the line count and rate in the status bar, and menus for
// the add-ins' methods.
class LoggerWindow : public QMainWindow {
    Q_OBJECT
  public:
    // remote: opened at start through the add-ins' link extension when not empty; filters: the
    // run's filters (checked lists, FilterLists.h).
    explicit LoggerWindow(const QString& remote, const RunFilterLists& filters = {},
                          QWidget* parent = nullptr);
    ~LoggerWindow() override;

    LogTableModel& Model() { return model_; }
    QTableView& Table() { return *table_; }
    QLineEdit& FilterBox() { return *filter_; }
    // Moves the lines received so far into the table (the window does it ten times a second).
    void TakePendingLines();
    // Writes the shown lines to path; false with a message box on failure.
    bool SaveLines(const QString& path);

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void BuildMenus();
    void LoadAddIns(const RunFilterLists& filters);
    void ForEachAddIn(const std::function<HRESULT(LoadedAddIn&)>& call, const QString& what);
    void OpenLink(const QString& remote);
    void CloseLinks();
    void SaveAs();
    void UpdateStatus();

    LogTableModel model_;
    PendingLines pending_;
    LoggerHost host_;
    QTableView* table_ = nullptr;
    QLineEdit* filter_ = nullptr;
    QLabel* countLabel_ = nullptr;
    QLabel* linkLabel_ = nullptr;
    QTimer drainTimer_;
    QElapsedTimer clock_;
    // (milliseconds since start, total lines) over the last second, for the rate.
    std::deque<std::pair<qint64, std::size_t>> history_;
};
