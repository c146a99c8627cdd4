/*
 * Shows the log lines of all loaded add-ins in a window, with a search box, menus to control
 * add-ins and links, and a status bar. Incoming lines are only queued in pending_; a timer moves
 * them into the model in batches, and the table shows them from there. The same timer refreshes
 * the counts, line rate and link states. On closing, the timer stops before the host does.
 */
#include "LoggerWindow.h"

#include "SafeFileWriter.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

namespace {

constexpr int DrainIntervalMs = 100;
// The line rate is averaged over about this long, which evens out single batches.
constexpr qint64 RateWindowMs = 1000;

} // namespace

LoggerWindow::LoggerWindow(const QString& remote, const RunFilterLists& filters, QWidget* parent)
    : QMainWindow(parent), host_([this](int level, std::string_view module, std::string_view text) {
          // This may run on an add-in's own thread, so it must not touch the model or a widget; it
          // only queues the line for TakePendingLines.
          pending_.Add(level, module, text);
      }) {
    setWindowTitle("zelto-logger");
    setWindowIcon(QIcon::fromTheme("zelto-logger"));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    filter_ = new QLineEdit(central);
    filter_->setPlaceholderText(tr("Find: only lines whose text or module holds this"));
    filter_->setClearButtonEnabled(true);
    table_ = new QTableView(central);
    table_->setModel(&model_);
    table_->setWordWrap(false);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->verticalHeader()->hide();
    // Fixed row heights keep the table fast with millions of rows.
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 4);
    table_->horizontalHeader()->setStretchLastSection(true);
    // Widths are measured from sample texts in the table's own font, so they follow the user's
    // font size; the 16 pixels leave room for cell margins.
    table_->setColumnWidth(LogTableModel::TimeColumn,
                           table_->fontMetrics().horizontalAdvance("00:00:00.000") + 16);
    table_->setColumnWidth(LogTableModel::LevelColumn,
                           table_->fontMetrics().horizontalAdvance("Level") + 16);
    table_->setColumnWidth(LogTableModel::ModuleColumn,
                           table_->fontMetrics().horizontalAdvance("Scan Concentrator") + 16);
    layout->addWidget(filter_);
    layout->addWidget(table_);
    setCentralWidget(central);
    countLabel_ = new QLabel(this);
    linkLabel_ = new QLabel(this);
    statusBar()->addWidget(countLabel_, 1);
    statusBar()->addPermanentWidget(linkLabel_);
    resize(900, 600);

    connect(filter_, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Each edit starts from a fresh filter, so clearing the box yields one without terms,
        // which lets every line through.
        LineFilter filter;
        std::string error;
        if (!text.isEmpty())
            filter.Include(
                *TextTerm::Make(text.toStdString(), TextTerm::Kind::Substring, false, error));
        model_.SetFilter(std::move(filter));
    });
    connect(&model_, &LogTableModel::filterProgress, this, &LoggerWindow::UpdateStatus);
    BuildMenus();
    // UpdateStatus reads this clock, and OpenLink and the drain timer call it, so the clock has to
    // run before either.
    clock_.start();
    connect(&drainTimer_, &QTimer::timeout, this, &LoggerWindow::TakePendingLines);
    // Started before the add-ins load: a message box in LoadAddIns runs its own event loop, and
    // lines are still taken while it is open.
    drainTimer_.start(DrainIntervalMs);
    // OpenLink walks the loaded add-ins, so they must be there first; the run filters are also set
    // before a link named at the start is opened.
    LoadAddIns(filters);
    if (!remote.isEmpty())
        OpenLink(remote);
    UpdateStatus();
}

// Stops the add-ins while the members their line handler uses still exist. After closeEvent the
// list is already empty and this does nothing.
LoggerWindow::~LoggerWindow() {
    host_.Stop();
}

void LoggerWindow::BuildMenus() {
    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->addAction(tr("&Save As..."), QKeySequence::SaveAs, this, &LoggerWindow::SaveAs);
    file->addAction(tr("&Clear"), QKeySequence(Qt::CTRL | Qt::Key_L), this, [this] {
        model_.Clear();
        // The old samples hold line counts from before the clearing; kept, they would exceed the
        // new total and spoil the rate computed in UpdateStatus.
        history_.clear();
        UpdateStatus();
    });
    file->addSeparator();
    file->addAction(tr("&Quit"), QKeySequence::Quit, this, &QWidget::close);

    QMenu* addIn = menuBar()->addMenu(tr("&Add-in"));
    addIn->addAction(tr("&Setup..."), this, [this] {
        ForEachAddIn([](LoadedAddIn& a) { return a.Control().SetupDialog(); }, tr("Setup"));
    });
    addIn->addAction(tr("&Connect"), this, [this] {
        ForEachAddIn([](LoadedAddIn& a) { return a.Control().Connect(0); }, tr("Connect"));
    });
    addIn->addAction(tr("&Disconnect"), this, [this] {
        ForEachAddIn([](LoadedAddIn& a) { return a.Control().Disconnect(); }, tr("Disconnect"));
    });
    addIn->addSeparator();
    addIn->addAction(tr("&Open Trace Link..."), this, [this] {
        // An empty answer is meaningful here, so only this flag tells it from a cancelled dialog.
        bool accepted = false;
        QString remote = QInputDialog::getText(
            this, tr("Open Trace Link"),
            tr("Target (HOST, HOST:PORT or [IPv6]:PORT; empty: the saved remote name):"),
            QLineEdit::Normal, QString(), &accepted);
        if (accepted)
            OpenLink(remote);
    });
    addIn->addAction(tr("C&lose Trace Link"), this, &LoggerWindow::CloseLinks);
}

// Gathers problems from loading and from the run filters and shows them in one box. None of them
// is fatal: the window opens even without an add-in.
void LoggerWindow::LoadAddIns(const RunFilterLists& filters) {
    std::vector<std::string> problems;
    host_.LoadRegistered(problems);
    if (host_.AddIns().empty())
        problems.push_back("No add-in is registered. Register one with: zelto-logger --register "
                           "/path/to/libzeltotrace.so");
    host_.Start();
    std::string error;
    if (!host_.SetRunFilters(filters, error))
        problems.push_back(error);
    if (!problems.empty()) {
        QStringList lines;
        for (const std::string& problem : problems)
            lines << QString::fromStdString(problem);
        QMessageBox::warning(this, windowTitle(), lines.join('\n'));
    }
}

// A failure does not stop the round: the remaining add-ins are still called. Messages share the
// status bar, so of several failures the last one stays visible, for five seconds.
void LoggerWindow::ForEachAddIn(const std::function<HRESULT(LoadedAddIn&)>& call,
                                const QString& what) {
    for (auto& addIn : host_.AddIns()) {
        HRESULT result = call(*addIn);
        if (FAILED(result))
            statusBar()->showMessage(tr("%1: %2 failed (%3)")
                                         .arg(QString::fromStdString(addIn->DisplayName()), what,
                                              QString::fromStdString(HresultText(result))),
                                     5000);
    }
    UpdateStatus();
}

// An empty name is passed on as it is; the dialog describes it as the saved remote name. Add-ins
// without a link are skipped, and each failure gets its own box, which holds up the next add-in
// until it is closed.
void LoggerWindow::OpenLink(const QString& remote) {
    std::string name = remote.toStdString();
    for (auto& addIn : host_.AddIns())
        if (addIn->Link() && FAILED(addIn->Link()->Open(name.c_str())))
            QMessageBox::warning(this, windowTitle(),
                                 tr("%1 could not open the trace link: %2")
                                     .arg(QString::fromStdString(addIn->DisplayName()),
                                          QString::fromStdString(addIn->StatusText())));
    UpdateStatus();
}

void LoggerWindow::CloseLinks() {
    for (auto& addIn : host_.AddIns())
        if (addIn->Link())
            addIn->Link()->Close();
    UpdateStatus();
}

void LoggerWindow::TakePendingLines() {
    QScrollBar* scroll = table_->verticalScrollBar();
    // Must be read before the append, because new rows raise the maximum. A user at the end keeps
    // following new lines, while one who has scrolled up is left in place. A table too short to
    // scroll has 0 for both and counts as being at the end.
    bool followTail = scroll->value() == scroll->maximum();
    model_.Append(pending_.Take());
    if (followTail)
        table_->scrollToBottom();
    // Also needed when no line came: the rate has to fall back to 0 and link states may have
    // changed.
    UpdateStatus();
}

// Adds a sample of time and line total, drops samples older than the window and takes the rate
// from the oldest one left. With 2000 lines at 5000 ms and 2500 at 6000 ms, that is 500 lines over
// 1000 ms, or 500 lines/s.
void LoggerWindow::UpdateStatus() {
    qint64 now = clock_.elapsed();
    history_.emplace_back(now, model_.TotalLines());
    while (history_.size() > 1 && now - history_.front().first > RateWindowMs)
        history_.pop_front();
    qint64 span = now - history_.front().first;
    // With a single sample the span is 0, as at the first call or after a long pause; the rate is
    // then 0 instead of a division by zero.
    double rate = span > 0 ? static_cast<double>(model_.TotalLines() - history_.front().second) *
                                 1000.0 / static_cast<double>(span)
                           : 0.0;
    // %L1 and %L2 format the numbers with the locale's digit grouping.
    QString count = tr("%L1 lines, %L2 lines/s").arg(model_.TotalLines()).arg(rate, 0, 'f', 0);
    if (model_.Filter().Active())
        count += tr(", %L1 shown").arg(model_.rowCount());
    if (model_.Store().Dropped() > 0)
        count += tr(", %L1 oldest dropped (limit %L2)")
                     .arg(model_.Store().Dropped())
                     .arg(model_.Store().MaxLines());
    countLabel_->setText(count);
    QStringList links;
    for (auto& addIn : host_.AddIns())
        if (addIn->Link())
            links << QString::fromStdString(addIn->ConnectionText() + ": " + addIn->StatusText());
    linkLabel_->setText(links.join("  "));
}

// Saves the rows the table shows, so an active filter also limits the file. The loop ends at the
// first failed write, and Commit is reached only when every row was written.
bool LoggerWindow::SaveLines(const QString& path) {
    SafeFileWriter writer;
    bool good = writer.Open(path.toStdString());
    for (int row = 0; good && row < model_.rowCount(); ++row)
        good = writer.Write((model_.RowText(row) + '\n').toStdString());
    good = good && writer.Commit();
    if (!good) {
        // Also runs when Open or Commit failed, and before the message box, which waits for the
        // user.
        writer.Abort();
        QMessageBox::warning(this, windowTitle(),
                             tr("The lines could not be saved to %1.").arg(path));
    }
    return good;
}

void LoggerWindow::SaveAs() {
    QString path = QFileDialog::getSaveFileName(this, tr("Save Lines As"), QString(),
                                                tr("Text files (*.txt);;All files (*)"));
    // The path is empty when the dialog was cancelled.
    if (!path.isEmpty())
        SaveLines(path);
}

void LoggerWindow::closeEvent(QCloseEvent* event) {
    // With the timer stopped no further batch reaches the table, and lines still queued are not
    // taken. Refuse comes before Stop so that it is already in force while links close and add-ins
    // disconnect.
    drainTimer_.stop();
    pending_.Refuse();
    host_.Stop();
    event->accept();
}
