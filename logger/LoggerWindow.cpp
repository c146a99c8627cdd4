/*
 * Runs the viewer's main window: it loads the add-ins, collects the lines they send and shows them
 * in a filtered table. The host's line handler does no more than put a line into pending_; a timer
 * then has TakePendingLines move the lines in batches to the log file and into model_, whose rows
 * the table, the timeline and the status bar show. Menu actions and shortcuts act on the model,
 * the table or each add-in in turn, and most end in UpdateStatus. The widgets must exist before
 * the menus are built and the add-ins loaded, and at the end the link events go before the host is
 * stopped.
 */
#include "logger/LoggerWindow.h"

#include "common/SafeFileWriter.h"
#include "logger/HighlightDialog.h"
#include "logger/LevelNames.h"
#include "logger/SavedLogReader.h"
#include "logger/ViewerSettings.h"

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Each drain adds its rows in one go; short enough for a flood's batch to stay small.
constexpr int DrainIntervalMs = 50;
// What one turn of the event loop may spend storing lines, so that the window answers
// within 50 ms under any flood.
constexpr qint64 DrainBudgetMs = 10;
// The rate is measured over the entries of history_ no older than this, so it settles about a
// second after a burst ends.
constexpr qint64 RateWindowMs = 1000;
constexpr int MessageMs = 5000;

// One line has its own text because the plural form would read "1 lines"; %L1 groups the digits as
// the locale does.
QString LineCount(std::uint64_t lines) {
    return lines == 1 ? QObject::tr("1 line") : QObject::tr("%L1 lines").arg(lines);
}

} // namespace

// The handler passed to host_ uses traced_ and pending_. Both are declared before host_ in the
// class, so they exist before the first line can come and are destroyed after the host; keep that
// order.
LoggerWindow::LoggerWindow(const QString& remote, const RunFilterLists& filters, QWidget* parent)
    : QMainWindow(parent), host_([this](int level, std::string_view module, std::string_view text) {
          // Relaxed is enough: the flag stands for itself, and no other data is handed over by
          // setting it.
          if (LinkEvents::TraceLine(level))
              traced_.store(true, std::memory_order_relaxed);
          pending_.Add(level, module, text);
      }) {
    setWindowTitle("zelto-logger");
    setWindowIcon(QIcon::fromTheme("zelto-logger"));
    // Comes before the connections and BuildMenus, which use filterBar_, findBar_ and table_ and
    // would otherwise find null pointers.
    setCentralWidget(BuildCentralWidget());
    countLabel_ = new QLabel(this);
    linkLabel_ = new QLabel(this);
    statusBar()->addWidget(countLabel_, 1);
    statusBar()->addPermanentWidget(linkLabel_);
    resize(900, 600);

    connect(filterBar_, &FilterBar::filterChanged, this, &LoggerWindow::ApplyFilter);
    connect(findBar_, &FindBar::findRequested, this, &LoggerWindow::FindNext);
    // An emptied box finds nothing, so nothing stays highlighted.
    connect(&findBar_->Box(), &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text.isEmpty())
            model_.SetHighlight(std::nullopt);
    });
    connect(&model_, &LogTableModel::filterProgress, this, &LoggerWindow::UpdateStatus);
    BuildMenus();
    // UpdateStatus reads this clock, so it starts before the timer and the add-ins can lead there.
    clock_.start();
    connect(&drainTimer_, &QTimer::timeout, this, &LoggerWindow::TakePendingLines);
    // The timer already runs while LoadAddIns may show a message box. The box has an event loop of
    // its own, so TakePendingLines can be called before this constructor ends; all that it uses
    // must be set up above.
    drainTimer_.start(DrainIntervalMs);
    LoadAddIns(filters);
    // Asked after LoadAddIns, so that the filters given for this run count as well as the saved
    // ones.
    firstUse_->setVisible(host_.EverySeverityOff());
    // One entry for each add-in, in the order of AddIns(). Without a remote name they all stay
    // Closed; OpenLink returns a list of the same length and order.
    std::vector<LinkEvents::Start> start(host_.AddIns().size(), LinkEvents::Start::Closed);
    if (!remote.isEmpty())
        start = OpenLink(remote);
    // What becomes of the links is shown among the lines, as the host's own.
    linkEvents_ = std::make_unique<LinkEvents>(
        host_, start, traced_,
        [this](std::size_t, const std::string& text) { pending_.Add(HostLevel, "", text); });
    UpdateStatus();
}

// Does closeEvent's work for a window destroyed without having been closed. After a close
// linkEvents_ is already null and Stop is called a second time, so Stop has to bear that.
LoggerWindow::~LoggerWindow() {
    linkEvents_.reset();
    host_.Stop();
}

// Creates the widgets and connects them with model_. It also sets every width and height from the
// table's font, so that the columns fit whatever font the desktop uses.
QWidget* LoggerWindow::BuildCentralWidget() {
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    firstUse_ = BuildFirstUseBar(central);
    // Given as a function and not as a list: each call reads the modules the store knows at that
    // moment, and more can appear as lines arrive.
    filterBar_ = new FilterBar(
        [this] {
            QStringList names;
            for (std::size_t id = 0; id < model_.Store().ModuleCount(); ++id)
                names << model_.Store().ModuleName(id);
            return names;
        },
        central);
    findBar_ = new FindBar(central);
    timeline_ = new TimelineStrip(model_, central);
    connect(timeline_, &TimelineStrip::timeChosen, this, &LoggerWindow::GoToTime);
    table_ = new LogTableView(central);
    table_->setModel(&model_);
    // Scrolling changes which rows are in view without any change in the model, so the timeline
    // has to hear of it from here.
    connect(table_->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &LoggerWindow::UpdateTimeline);
    // Marks set or taken away, and the rows filtered anew.
    connect(&model_, &QAbstractItemModel::dataChanged, timeline_, qOverload<>(&QWidget::update));
    connect(&model_, &QAbstractItemModel::modelReset, this, &LoggerWindow::UpdateTimeline);
    // A wrapped message would need more than the one line of text that the fixed row height below
    // has room for.
    table_->setWordWrap(false);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->verticalHeader()->hide();
    // Fixed row heights keep the table fast with millions of rows.
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // One line of text and four pixels of space; larger fonts give higher rows.
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 4);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setColumnWidth(LogTableModel::MarkColumn,
                           table_->fontMetrics().horizontalAdvance(QChar(0x25CF)) + 12);
    // A click beside the time marks the line or takes its mark away.
    connect(table_, &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (index.column() == LogTableModel::MarkColumn)
            model_.ToggleMark(index.row());
    });
    table_->setColumnWidth(LogTableModel::TimeColumn,
                           table_->fontMetrics().horizontalAdvance("00:00:00.000") + 16);
    // Fatal errors are shown in bold, the widest name.
    QFont bold = table_->font();
    // Measured with a bold copy of the font: the plain one would give a width too small for a bold
    // name.
    bold.setBold(true);
    table_->setColumnWidth(LogTableModel::LevelColumn,
                           QFontMetrics(bold).horizontalAdvance("Fatal Error") + 24);
    table_->setColumnWidth(LogTableModel::ModuleColumn,
                           table_->fontMetrics().horizontalAdvance("Scan Concentrator") + 16);
    // The order of this list is the order on the screen, from top to bottom. A hidden widget takes
    // no room in the layout, so the rest moves up when the first bar is hidden.
    for (QWidget* widget :
         std::initializer_list<QWidget*>{firstUse_, filterBar_, findBar_, timeline_, table_})
        layout->addWidget(widget);
    return central;
}

// A new user's saved filters turn every severity off: the target would send nothing, and
// nothing would say why.
QFrame* LoggerWindow::BuildFirstUseBar(QWidget* parent) {
    // Built hidden. The constructor and RunSetup show or hide it by what EverySeverityOff answers,
    // so this method needs no add-in to be loaded yet.
    auto* bar = new QFrame(parent);
    bar->setFrameShape(QFrame::StyledPanel);
    bar->setStyleSheet("QFrame { background: #fff4c0; }");
    auto* layout = new QHBoxLayout(bar);
    layout->addWidget(new QLabel(tr("Every severity is turned off in the filters, so the target "
                                    "sends no trace lines."),
                                 bar),
                      1);
    auto* setup = new QPushButton(tr("Choose Severities..."), bar);
    // The name lets the button be found with findChild, as no member keeps it.
    setup->setObjectName("firstUseSetup");
    connect(setup, &QPushButton::clicked, this, &LoggerWindow::RunSetup);
    layout->addWidget(setup);
    bar->hide();
    return bar;
}

// Needs table_ and findBar_, which the submenus' builders connect to or add actions to. It sets
// pause_ and timeActions_, which the other methods use without a check for null.
void LoggerWindow::BuildMenus() {
    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->addAction(tr("&Open..."), QKeySequence::Open, this, &LoggerWindow::Open);
    file->addAction(tr("&Save As..."), QKeySequence::SaveAs, this, &LoggerWindow::SaveAs);
    file->addAction(tr("&Clear"), QKeySequence(Qt::CTRL | Qt::Key_L), this, &LoggerWindow::Clear);
    file->addSeparator();
    file->addAction(tr("&Quit"), QKeySequence::Quit, this, &QWidget::close);

    BuildEditMenu();

    QMenu* view = menuBar()->addMenu(tr("&View"));
    pause_ = view->addAction(tr("&Pause"), QKeySequence(Qt::CTRL | Qt::Key_P));
    pause_->setCheckable(true);
    // Pausing does not stop the drain timer: TakePendingLines goes on handing lines to the model,
    // and the status bar tells how many wait there.
    connect(pause_, &QAction::toggled, this, [this](bool paused) {
        model_.SetPaused(paused);
        UpdateStatus();
    });
    // No flag says that the table follows. Scrolled to its end, the scroll bar is at its maximum,
    // which is what TakePendingLines looks for before it adds rows.
    view->addAction(tr("Follow the &Newest Line"), QKeySequence(Qt::CTRL | Qt::Key_End), this,
                    [this] { table_->scrollToBottom(); });
    BuildTimeMenu(view);
    view->addAction(tr("&Highlight Rules..."), this, &LoggerWindow::EditHighlightRules);

    QMenu* addIn = menuBar()->addMenu(tr("&Add-in"));
    addIn->addAction(tr("&Setup..."), this, &LoggerWindow::RunSetup);
    addIn->addAction(tr("&Connect"), this, [this] {
        ForEachAddIn([](LoadedAddIn& a) { return a.Control().Connect(0); }, tr("Connect"));
        SayWhatConnectDid();
    });
    addIn->addAction(tr("&Disconnect"), this, [this] {
        ForEachAddIn([](LoadedAddIn& a) { return a.Control().Disconnect(); }, tr("Disconnect"));
    });
    addIn->addSeparator();
    addIn->addAction(tr("&Open Trace Link..."), this, [this] {
        // An empty name is a valid answer, standing for the saved remote name, so the text alone
        // cannot tell OK from Cancel; accepted does.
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

// Besides building the submenu, restores the saved highlight rules and time mode. Needs table_ for
// the shortcut of the reference action.
void LoggerWindow::BuildTimeMenu(QMenu* view) {
    QMenu* time = view->addMenu(tr("&Time Column"));
    // An action group is exclusive by default: checking one mode takes the check from the one
    // before, so no code here unchecks anything.
    auto* choices = new QActionGroup(this);
    const std::pair<TimeShown, QString> modes[] = {
        {TimeShown::Received, tr("Time &Received")},
        {TimeShown::SinceFirst, tr("Since the &First Line")},
        {TimeShown::SinceReference, tr("Since the Reference &Line")},
        {TimeShown::SincePrevious, tr("Since the &Previous Line Shown")}};
    // timeActions_ is indexed by the value of TimeShown, so modes must list the values in the
    // order of the enumeration, without a gap. Otherwise setChecked would tick the wrong entry.
    for (const auto& [mode, text] : modes) {
        QAction* action = time->addAction(text, this, [this, mode = mode] { ShowTimeAs(mode); });
        action->setCheckable(true);
        choices->addAction(action);
        timeActions_.push_back(action);
    }
    time->addSeparator();
    // The table's context menu offers it as well, for the line clicked.
    QAction* reference = time->addAction(tr("&Set Time Reference"), QKeySequence(Qt::Key_R), this,
                                         &LoggerWindow::SetTimeReference);
    // R is a plain letter: with this context it works while the table has the focus, and in the
    // find and filter boxes it is still typed. For that the action must also be added to the
    // table.
    reference->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    table_->addAction(reference);
    table_->setContextMenuPolicy(Qt::ActionsContextMenu);
    HighlightRules rules;
    QString error;
    QByteArray json = LoadViewerSettings().highlights;
    // Without saved rules, or when FromJson rejects the saved text, the model keeps the rules it
    // has.
    if (!json.isEmpty() && rules.FromJson(json, error))
        model_.SetHighlightRules(rules);
    // Set on the model directly and not through ShowTimeAs, which would write the value just read
    // back to the settings. setChecked emits no triggered signal, so the tick does not lead there
    // either.
    TimeShown saved = LoadViewerSettings().timeShown;
    model_.SetTimeShown(saved);
    timeActions_[static_cast<std::size_t>(saved)]->setChecked(true);
}

// With saved false the rules last for this run and the stored ones stay as they are.
void LoggerWindow::SetHighlightRules(const HighlightRules& rules, bool saved) {
    model_.SetHighlightRules(rules);
    if (saved)
        SaveHighlights(rules.ToJson());
}

void LoggerWindow::EditHighlightRules() {
    // The dialog starts from the rules in force, and they are replaced after OK alone; Cancel
    // leaves both the model and the settings untouched.
    HighlightDialog dialog(model_.Rules(), this);
    if (dialog.exec() == QDialog::Accepted)
        SetHighlightRules(dialog.Rules(), true);
}

// Keeps three things in step: the model, the tick in the menu and the settings.
void LoggerWindow::ShowTimeAs(TimeShown mode) {
    model_.SetTimeShown(mode);
    timeActions_[static_cast<std::size_t>(mode)]->setChecked(true);
    SaveTimeShown(mode);
}

void LoggerWindow::SetTimeReference() {
    QModelIndex current = table_->currentIndex();
    if (!current.isValid())
        return;
    // Kept as the line's sequence number and not as its row, because the same line moves to
    // another row when the filter changes.
    model_.SetReference(model_.RowSeq(current.row()));
    timeActions_[static_cast<std::size_t>(TimeShown::SinceReference)]->setChecked(true);
    SaveTimeShown(TimeShown::SinceReference);
}

// The keys lnav and klogg use: M marks, ] and [ (or U and Shift+U) go to the next and previous
// mark. They belong to the table, so that typing in the boxes stays typing.
void LoggerWindow::BuildMarkActions(QMenu* edit) {
    // Adds one action to both the menu and the table. The shortcut context ties the keys to the
    // widgets the action belongs to, so without table_->addAction a key pressed in the table would
    // do nothing.
    auto add = [this, edit](const QString& text, const QList<QKeySequence>& keys, auto slot) {
        QAction* action = edit->addAction(text, this, slot);
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        table_->addAction(action);
        return action;
    };
    add(tr("&Mark Line"), {QKeySequence(Qt::Key_M)}, [this] { ToggleMark(); });
    add(tr("Next Mar&k"), {QKeySequence(Qt::Key_BracketRight), QKeySequence(Qt::Key_U)},
        [this] { GoToMark(false); });
    add(tr("Previous Mark"),
        {QKeySequence(Qt::Key_BracketLeft), QKeySequence(Qt::SHIFT | Qt::Key_U)},
        [this] { GoToMark(true); });
    // A checkable state and not a jump, so it gets no key and is not added to the table. The count
    // of shown lines changes with it, hence the status update.
    QAction* only = edit->addAction(tr("Show &Only Marked Lines"));
    only->setCheckable(true);
    connect(only, &QAction::toggled, this, [this](bool markedOnly) {
        model_.SetMarkedOnly(markedOnly);
        UpdateStatus();
    });
}

void LoggerWindow::ToggleMark() {
    if (table_->currentIndex().isValid())
        model_.ToggleMark(table_->currentIndex().row());
}

void LoggerWindow::GoToMark(bool backwards) {
    // Without a current line the search starts just outside the table, so that no row is left out.
    // With 10 rows, going backwards starts at 10 and looks at row 9 first; going forwards starts
    // at -1 and looks at row 0 first.
    int current = table_->currentIndex().isValid() ? table_->currentIndex().row()
                  : backwards                      ? model_.rowCount()
                                                   : -1;
    int row = model_.MarkedRow(current, backwards);
    if (row < 0) {
        statusBar()->showMessage(backwards ? tr("No mark above") : tr("No mark below"), MessageMs);
        return;
    }
    // As a find does, selecting the line stops following the newest.
    table_->selectRow(row);
    // selectRow has made this row the current one too, so the next call goes on from here.
    table_->scrollTo(model_.index(row, 0), QAbstractItemView::PositionAtCenter);
}

void LoggerWindow::BuildEditMenu() {
    QMenu* edit = menuBar()->addMenu(tr("&Edit"));
    // The menu shows the key; the table itself takes it, so that the boxes keep their own Copy.
    QAction* copy = edit->addAction(tr("&Copy Lines"), this, &LoggerWindow::CopySelectedLines);
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetShortcut);
    // The key pressed in the table arrives as this signal and ends in the same method as the menu
    // entry.
    connect(table_, &LogTableView::copyRequested, this, &LoggerWindow::CopySelectedLines);
    edit->addAction(tr("Select &All Lines"), this, [this] { table_->selectAll(); });
    edit->addSeparator();
    BuildMarkActions(edit);
    edit->addSeparator();
    edit->addAction(tr("&Find..."), QKeySequence::Find, this, [this] {
        // With the old text selected, typing replaces it at once.
        findBar_->Box().setFocus();
        findBar_->Box().selectAll();
    });
    edit->addAction(tr("Find &Next"), QKeySequence::FindNext, this, [this] { FindNext(false); });
    edit->addAction(tr("Find &Previous"), QKeySequence::FindPrevious, this,
                    [this] { FindNext(true); });
}

// Collects everything that went wrong and tells it in one box at the end. No problem stops the
// window: saved logs can be read without any add-in.
void LoggerWindow::LoadAddIns(const RunFilterLists& filters) {
    std::vector<std::string> problems;
    host_.LoadRegistered(problems);
    if (host_.AddIns().empty())
        problems.emplace_back("No add-in is registered. Register one with: zelto-logger --register "
                              "/path/to/libzeltotrace.so");
    // The run's filters are given after Start, as SetRunFilters requires, and before the
    // constructor opens a link, so that they hold from the link's first line.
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

// Calls every add-in even when one fails; a failure is named in the status bar with the add-in and
// its result code. what is the method's name as the user sees it.
void LoggerWindow::ForEachAddIn(const std::function<HRESULT(LoadedAddIn&)>& call,
                                const QString& what) {
    for (auto& addIn : host_.AddIns()) {
        HRESULT result = call(*addIn);
        if (FAILED(result))
            statusBar()->showMessage(tr("%1: %2 failed (%3)")
                                         .arg(QString::fromStdString(addIn->DisplayName()), what,
                                              QString::fromStdString(HresultText(result))),
                                     MessageMs);
    }
    UpdateStatus();
}

// Connect greets the host and opens nothing: without a word, its one "Hello" line looks like
// a link to a target that sends nothing.
void LoggerWindow::SayWhatConnectDid() {
    QStringList texts;
    for (auto& addIn : host_.AddIns()) {
        // Stays LinkDisconnected unless GetState sets it. An add-in counts as linked when it has
        // the link extension, GetState succeeds and the state is LinkConnected; in all other cases
        // the user is pointed to the menu.
        std::int32_t state = LinkDisconnected;
        bool linked =
            addIn->Link() && SUCCEEDED(addIn->Link()->GetState(&state)) && state == LinkConnected;
        QString name = QString::fromStdString(addIn->DisplayName());
        texts << (linked ? tr("%1 connected; its trace link is open (%2)")
                               .arg(name, QString::fromStdString(addIn->StatusText()))
                         : tr("%1 connected, but no trace link is open: Add-in > Open Trace "
                              "Link... connects to the target")
                               .arg(name));
    }
    if (!texts.isEmpty())
        statusBar()->showMessage(texts.join("; "), MessageMs);
}

void LoggerWindow::RunSetup() {
    ForEachAddIn([](LoadedAddIn& a) { return a.Control().SetupDialog(); }, tr("Setup"));
    // The dialog may have turned severities on or off, so the bar can vanish or come back here.
    firstUse_->setVisible(host_.EverySeverityOff());
}

// The result has one entry for each add-in, in the order of AddIns(), whether or not its link
// could be opened; the constructor hands it to LinkEvents in place of its own list.
std::vector<LinkEvents::Start> LoggerWindow::OpenLink(const QString& remote) {
    std::string name = remote.toStdString();
    std::vector<LinkEvents::Start> start;
    for (auto& addIn : host_.AddIns()) {
        // An add-in without the link extension gets E_NOINTERFACE as its result but no message
        // box: it has no link that could fail.
        HRESULT result = addIn->Link() ? addIn->Link()->Open(name.c_str()) : E_NOINTERFACE;
        start.push_back(LinkEvents::StartOf(result));
        if (addIn->Link() && FAILED(result))
            QMessageBox::warning(this, windowTitle(),
                                 tr("%1 could not open the trace link: %2")
                                     .arg(QString::fromStdString(addIn->DisplayName()),
                                          QString::fromStdString(addIn->StatusText())));
    }
    UpdateStatus();
    return start;
}

void LoggerWindow::CloseLinks() {
    for (auto& addIn : host_.AddIns())
        if (addIn->Link())
            addIn->Link()->Close();
    UpdateStatus();
}

// An expression that is not valid leaves the former filter in force, so the table does not change
// while the user is still typing one.
void LoggerWindow::ApplyFilter() {
    QString error;
    std::optional<LineFilter> filter = filterBar_->Filter(error);
    if (!filter) {
        statusBar()->showMessage(tr("Not a valid regular expression: %1").arg(error), MessageMs);
        return;
    }
    // Takes away the complaint about an earlier expression, which would otherwise stay beside a
    // valid one until its time is up.
    statusBar()->clearMessage();
    model_.SetFilter(std::move(*filter));
}

void LoggerWindow::FindNext(bool backwards) {
    QString error;
    std::optional<TextTerm> term = findBar_->Term(error);
    // Set before the check: an empty box or an expression that is not valid gives no term, and the
    // highlight of the former find goes away with it. An error text tells the two cases apart.
    model_.SetHighlight(term);
    if (!term) {
        if (!error.isEmpty())
            statusBar()->showMessage(tr("Not a valid regular expression: %1").arg(error),
                                     MessageMs);
        return;
    }
    int current = table_->currentIndex().isValid() ? table_->currentIndex().row()
                  : backwards                      ? model_.rowCount()
                                                   : -1;
    // Starts beside the current row, so repeating a find moves on to the next match. The search
    // does not wrap: with nothing further in that direction it reports so and leaves the selection
    // alone.
    int row = model_.FindRow(current, backwards, *term);
    if (row < 0) {
        statusBar()->showMessage(
            tr("\"%1\" not found %2")
                .arg(findBar_->Box().text(), backwards ? tr("above") : tr("below")),
            MessageMs);
        return;
    }
    // Selecting a line above the newest stops following the newest.
    table_->selectRow(row);
    table_->scrollTo(model_.index(row, 0), QAbstractItemView::PositionAtCenter);
}

void LoggerWindow::CopySelectedLines() {
    std::vector<int> rows;
    for (const QItemSelectionRange& range : table_->selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.push_back(row);
    // The ranges come in the order of selecting and may name a row more than once. Rows 7 and 8
    // chosen before 2 and 3 give 7, 8, 2, 3; sorted and made unique they are copied as 2, 3, 7, 8,
    // in the order shown.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::string text;
    for (int row : rows)
        text += model_.RowLine(row, LineForm::Text);
    QApplication::clipboard()->setText(
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

// Empties what the table shows. Lines still in pending_ or draining_ are not touched and come with
// the next drain, which is why OpenSavedLog discards those itself.
void LoggerWindow::Clear() {
    model_.Clear();
    // The rate must not compare a total from before the clearing with one from after it. With a
    // single new entry the span is 0 ms and UpdateStatus shows a rate of 0.
    history_.clear();
    UpdateStatus();
}

void LoggerWindow::TakePendingLines() {
    QScrollBar* scroll = table_->verticalScrollBar();
    // Asked before any row is added: new rows raise the maximum, and a table that was at its end
    // would then look scrolled up. An empty table has both at 0 and so follows from the start.
    bool followTail = scroll->value() == scroll->maximum();
    pending_.SetLimit(model_.Store().MaxLines());
    // A new batch is taken when the last one is stored to its end, which also holds at the start,
    // with 0 of 0 lines. The log file gets the whole batch here, once, however many turns the
    // table needs for it.
    if (drained_ == draining_.Size()) {
        // Given back first, its room takes the next lines at once: two batches, not three.
        pending_.GiveBack(std::move(draining_));
        draining_ = pending_.Take();
        drained_ = 0;
        QString error;
        if (!log_.Write(draining_, error))
            QMessageBox::warning(this, windowTitle(),
                                 tr("Writing the log file failed, it is closed: %1").arg(error));
    }
    // Goes on where the last turn stopped and returns the new place. If the budget ends after
    // 30,000 of 100,000 lines, drained_ is 30,000, the next turn takes no new batch and Append
    // continues from there.
    drained_ = model_.Append(draining_, drained_, QDeadlineTimer(DrainBudgetMs));
    // Stopped when closing; otherwise sooner while lines are left over.
    if (drainTimer_.isActive())
        drainTimer_.start(drained_ < draining_.Size() ? 0 : DrainIntervalMs);
    if (followTail && !model_.Paused())
        table_->scrollToBottom();
    UpdateStatus();
    UpdateTimeline();
}

void LoggerWindow::UpdateTimeline() {
    int rows = model_.rowCount();
    if (rows == 0) {
        // A start after the end stands for no span at all.
        timeline_->SetRowsInView(0, -1);
        timeline_->update();
        return;
    }
    // rowAt gives -1 where there is no row. At the top that becomes row 0; at the bottom it means
    // the rows do not fill the view, so with 5 rows in a view for 20 the last one, row 4, is
    // taken.
    int top = std::max(table_->rowAt(0), 0);
    int bottom = table_->rowAt(table_->viewport()->height() - 1);
    if (bottom < 0)
        bottom = rows - 1;
    const LogLineStore& store = model_.Store();
    timeline_->SetRowsInView(store.Received(model_.RowSeq(top)),
                             store.Received(model_.RowSeq(bottom)));
    timeline_->update();
}

void LoggerWindow::GoToTime(qint64 ms) {
    // The line at that time may be hidden by the filter, so its sequence number is first turned
    // into a row that is shown; a negative row means there is none to go to.
    int row = model_.RowNear(model_.Store().SeqAtTime(ms));
    if (row < 0)
        return;
    // As a find does, selecting the line stops following the newest.
    table_->selectRow(row);
    table_->scrollTo(model_.index(row, 0), QAbstractItemView::PositionAtCenter);
}

// Writes both labels anew from the present state, so it can be called at any time and in any
// order. Every call also adds an entry to history_, and the rate is the lines gained since the
// oldest entry left.
void LoggerWindow::UpdateStatus() {
    qint64 now = clock_.elapsed();
    history_.emplace_back(now, model_.TotalLines());
    // Keeps at least the entry just added, so front() is valid below. With (1000, 500) as the
    // oldest entry and (2000, 2500) as the newest, the span is 1000 ms, the older one still
    // counts, and the rate is 2000 lines/s.
    while (history_.size() > 1 && now - history_.front().first > RateWindowMs)
        history_.pop_front();
    qint64 span = now - history_.front().first;
    double rate = span > 0 ? static_cast<double>(model_.TotalLines() - history_.front().second) *
                                 1000.0 / static_cast<double>(span)
                           : 0.0;
    QString count =
        tr("%1, %L2 lines/s").arg(LineCount(model_.LinesSinceClear())).arg(rate, 0, 'f', 0);
    // Without a filter the rows are not counted apart, as that number would tell nothing new.
    if (model_.Filter().Active() || model_.MarkedOnly())
        count += tr(", %L1 shown").arg(model_.rowCount());
    if (model_.Filtering())
        count += tr(" (filtering)");
    // Lines can be dropped in two places, in the store and while still waiting in pending_; the
    // user sees the sum.
    std::uint64_t dropped = model_.Store().Dropped() + pending_.Dropped();
    if (dropped > 0)
        count += tr(", %L1 oldest dropped (limit %L2)").arg(dropped).arg(model_.Store().MaxLines());
    if (model_.Paused())
        count += tr("; paused, %1 waiting").arg(LineCount(model_.WaitingLines()));
    countLabel_->setText(count);
    QStringList links;
    for (auto& addIn : host_.AddIns())
        if (addIn->Link())
            links << QString::fromStdString(addIn->ConnectionText() + ": " + addIn->StatusText());
    linkLabel_->setText(links.join("  "));
}

// Writes the rows as shown, so the filter decides what is saved. The first failure ends the loop,
// and Commit is reached after every row was written; otherwise the writer is aborted and the user
// told.
bool LoggerWindow::SaveLines(const QString& path, LineForm form) {
    SafeFileWriter writer;
    bool good = writer.Open(path.toStdString());
    for (int row = 0; good && row < model_.rowCount(); ++row)
        good = writer.Write(model_.RowLine(row, form));
    good = good && writer.Commit();
    if (!good) {
        writer.Abort();
        QMessageBox::warning(this, windowTitle(),
                             tr("The lines could not be saved to %1.").arg(path));
    }
    return good;
}

void LoggerWindow::SaveAs() {
    const QString text = tr("Log text (*.log *.txt)");
    const QString json = tr("JSON lines (*.jsonl *.json)");
    QString chosen;
    QString path = QFileDialog::getSaveFileName(this, tr("Save Lines As"), QString(),
                                                text + ";;" + json, &chosen);
    // Either sign is enough for JSON: the type chosen in the dialog or the ending of the name. A
    // name ending in .jsonl is written as JSON even with the text type chosen. An empty path means
    // the dialog was cancelled.
    if (!path.isEmpty())
        SaveLines(path, chosen == json || path.endsWith(".jsonl") || path.endsWith(".json")
                            ? LineForm::Json
                            : LineForm::Text);
}

void LoggerWindow::Open() {
    QString path = QFileDialog::getOpenFileName(
        this, tr("Open Log"), QString(), tr("Logs (*.log *.txt *.jsonl *.json);;All files (*)"));
    if (!path.isEmpty())
        OpenSavedLog(path);
}

bool LoggerWindow::OpenSavedLog(const QString& path) {
    SavedLogReader reader;
    QString error;
    // Opened before anything is discarded, so a file that cannot be read leaves the lines shown so
    // far in place.
    if (!reader.Open(path, error)) {
        QMessageBox::warning(this, windowTitle(), tr("%1 cannot be read: %2").arg(path, error));
        return false;
    }
    // The lines received before belong to no file, such as the add-in's greeting.
    for (LineBatch lines = pending_.Take(); !lines.Empty(); lines = pending_.Take())
        pending_.GiveBack(std::move(lines));
    // Both are reset together: drained_ must equal the batch's size, here 0, for TakePendingLines
    // to take a new batch.
    draining_.Clear();
    drained_ = 0;
    Clear();
    // Stored as they are read: the line limit, not the file's size, bounds the memory.
    LineBatch batch;
    while (reader.Read(batch))
        model_.Append(batch);
    // Read ends the loop at the end of the file and on an error alike; the error text tells which
    // it was. The lines read before the error stay shown, and the method still returns true.
    if (!reader.Error().isEmpty())
        QMessageBox::warning(this, windowTitle(),
                             tr("%1 could not be read to its end: %2").arg(path, reader.Error()));
    if (reader.Unreadable() == 1)
        statusBar()->showMessage(tr("1 line of %1 is not a log line and was left out").arg(path),
                                 MessageMs);
    else if (reader.Unreadable() > 1)
        statusBar()->showMessage(tr("%L1 lines of %2 are not log lines and were left out")
                                     .arg(reader.Unreadable())
                                     .arg(path),
                                 MessageMs);
    setWindowTitle(tr("%1 - zelto-logger").arg(QFileInfo(path).fileName()));
    UpdateStatus();
    return true;
}

// Lines are written from the next batch taken on; those already in the table are not added to the
// file.
bool LoggerWindow::StartLogFile(const QString& path) {
    QString error;
    if (log_.Open(path, error))
        return true;
    QMessageBox::warning(this, windowTitle(),
                         tr("The log file %1 cannot be opened: %2").arg(path, error));
    return false;
}

// A message given before the window was shown (a saved log opened at start) hid no widget
// then: given again, it covers the line counts instead of being drawn over them.
void LoggerWindow::showEvent(QShowEvent* event) {
    // The base class comes first, so that the window is already being shown when the message is
    // given again. Its time starts anew with that.
    QMainWindow::showEvent(event);
    QString message = statusBar()->currentMessage();
    if (!message.isEmpty()) {
        // The same message again would change nothing.
        statusBar()->clearMessage();
        statusBar()->showMessage(message, MessageMs);
    }
}

void LoggerWindow::closeEvent(QCloseEvent* event) {
    // With the timer stopped, TakePendingLines does not start it again, as it checks isActive
    // first.
    drainTimer_.stop();
    // Nothing empties pending_ from here on, so it is told to refuse lines before the add-ins are
    // disconnected. linkEvents_ was built on host_ and goes before it is stopped.
    pending_.Refuse();
    linkEvents_.reset();
    host_.Stop();
    event->accept();
}
