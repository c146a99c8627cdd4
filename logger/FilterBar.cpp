/*
 * Builds the filter row and turns its state into a LineFilter on request. A change, whether typed,
 * ticked or made through SetModuleShown, goes through Changed, which restarts one timer; when that
 * runs out, filterChanged is emitted without the filter. Filter reads the widgets and
 * hiddenModules_ afresh at each call. The level menu is filled once and its ticks are the state,
 * whereas the module menu is rebuilt at each opening from moduleNames_ and hiddenModules_.
 */
#include "logger/FilterBar.h"

#include "logger/LevelNames.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QToolButton>

#include <array>

namespace {

// Long enough to cover the gap between two keys, short enough to feel immediate.
constexpr int TypingSettleMs = 200;
constexpr std::array<int, 8> NamedLevels = {1, 2, 3, 4, 5, 6, 7, AddInLevel};
// Marks the menu entry for the levels without one of their own; Filter walks from 0 to
// HighestLevel for it, so -1 cannot be mistaken for a level.
constexpr int OtherLevels = -1;
constexpr int HighestLevel = 256;

QString ModuleLabel(const QString& module) {
    return module.isEmpty() ? QObject::tr("(no module)") : module;
}

bool IsNamedLevel(int level) {
    return std::find(NamedLevels.begin(), NamedLevels.end(), level) != NamedLevels.end();
}

// The terms of a box: separated by spaces, "double quotes" around a term with spaces.
std::optional<std::vector<TextTerm>> Terms(const QLineEdit& box, TextTerm::Kind kind,
                                           bool matchCase, QString& error) {
    std::vector<TextTerm> terms;
    // An empty box gives no terms. splitCommand takes three double quotes in a row as a literal
    // quote.
    for (const QString& text : QProcess::splitCommand(box.text())) {
        std::string why;
        std::optional<TextTerm> term = TextTerm::Make(text.toStdString(), kind, matchCase, why);
        if (!term) {
            error = QObject::tr("\"%1\": %2").arg(text, QString::fromStdString(why));
            return std::nullopt;
        }
        terms.push_back(std::move(*term));
    }
    return terms;
}

} // namespace

FilterBar::FilterBar(std::function<QStringList()> moduleNames, QWidget* parent)
    : QWidget(parent), moduleNames_(std::move(moduleNames)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    show_ = TermBox(tr("Show lines with..."));
    hide_ = TermBox(tr("Hide lines with..."));
    regex_ = new QCheckBox(tr("Regular e&xpression"), this);
    matchCase_ = new QCheckBox(tr("Match &case"), this);
    levels_ = new QMenu(this);
    modules_ = new QMenu(this);
    FillLevelMenu();
    connect(modules_, &QMenu::aboutToShow, this, &FilterBar::FillModuleMenu);
    // The list is in display order. Labels and buttons are made here, so the boxes and menus they
    // point to have to exist by now.
    for (QWidget* widget : std::initializer_list<QWidget*>{
             Label(tr("&Show:"), show_), show_, Label(tr("&Hide:"), hide_), hide_, regex_,
             matchCase_, MenuButton(tr("&Levels"), levels_), MenuButton(tr("&Modules"), modules_)})
        layout->addWidget(widget);
    for (QCheckBox* box : {regex_, matchCase_})
        connect(box, &QCheckBox::toggled, this, [this] { Changed(0); });
    // Single shot gives one filterChanged for each pause in the input; a repeating timer would
    // emit it over and over.
    settle_.setSingleShot(true);
    connect(&settle_, &QTimer::timeout, this, &FilterBar::filterChanged);
}

QLineEdit* FilterBar::TermBox(const QString& placeholder) {
    auto* box = new QLineEdit(this);
    box->setPlaceholderText(placeholder);
    box->setToolTip(tr("Terms separated by spaces; \"double quotes\" around a term with spaces. "
                       "A line matches a term in its text or module name."));
    box->setClearButtonEnabled(true);
    connect(box, &QLineEdit::textChanged, this, [this] { Changed(TypingSettleMs); });
    return box;
}

QLabel* FilterBar::Label(const QString& text, QWidget* buddy) {
    auto* label = new QLabel(text, this);
    label->setBuddy(buddy);
    return label;
}

QToolButton* FilterBar::MenuButton(const QString& text, QMenu* menu) {
    auto* button = new QToolButton(this);
    button->setText(text);
    button->setMenu(menu);
    button->setPopupMode(QToolButton::InstantPopup);
    return button;
}

void FilterBar::FillLevelMenu() {
    auto add = [this](const QString& text, int level) {
        QAction* action = levels_->addAction(text);
        action->setCheckable(true);
        // Ticked before the connection below is made, so that filling the menu does not count as a
        // change.
        action->setChecked(true);
        action->setData(level);
        connect(action, &QAction::toggled, this, [this] { Changed(0); });
    };
    for (int level : NamedLevels)
        add(QString("%1 (%2)").arg(QString::fromStdString(LevelText(level))).arg(level), level);
    add(tr("Other levels"), OtherLevels);
}

void FilterBar::FillModuleMenu() {
    modules_->clear();
    modules_->addAction(tr("Show All"), this, [this] {
        hiddenModules_.clear();
        Changed(0);
    });
    modules_->addSeparator();
    QStringList names = moduleNames_();
    names.sort(Qt::CaseInsensitive);
    for (const QString& module : names) {
        QAction* action = modules_->addAction(ModuleLabel(module));
        action->setCheckable(true);
        // The tick shows what the set says; with the connection made first, setting it here would
        // call SetModuleShown while the menu is being built.
        action->setChecked(hiddenModules_.count(module) == 0);
        connect(action, &QAction::toggled, this,
                [this, module](bool shown) { SetModuleShown(module, shown); });
    }
}

// hiddenModules_ alone decides which modules Filter hides; after a call from outside, the menu's
// tick follows at its next opening.
void FilterBar::SetModuleShown(const QString& module, bool shown) {
    if (shown)
        hiddenModules_.erase(module);
    else
        hiddenModules_.insert(module);
    Changed(0);
}

// Starting a running timer begins its wait again, so keys less than 200 ms apart give one change.
// A delay of 0 still waits for the event loop, and cuts short a typing wait, whose text then
// counts too.
void FilterBar::Changed(int delayMs) {
    settle_.start(delayMs);
}

std::optional<LineFilter> FilterBar::Filter(QString& error) const {
    auto kind = regex_->isChecked() ? TextTerm::Kind::RegularExpression : TextTerm::Kind::Substring;
    auto include = Terms(*show_, kind, matchCase_->isChecked(), error);
    // Both boxes are parsed before either result is checked, so with a bad term in each, error
    // names the one from the Hide box.
    auto exclude = Terms(*hide_, kind, matchCase_->isChecked(), error);
    if (!include || !exclude)
        return std::nullopt;
    LineFilter filter;
    for (TextTerm& term : *include)
        filter.Include(std::move(term));
    for (TextTerm& term : *exclude)
        filter.Exclude(std::move(term));
    for (const QString& module : hiddenModules_)
        filter.HideModule(module.toStdString());
    for (QAction* action : levels_->actions()) {
        if (action->isChecked())
            continue;
        // An unticked entry hides its level. For "Other levels", the levels from 0 to 256 that
        // have no entry are hidden one by one.
        int level = action->data().toInt();
        if (level != OtherLevels)
            filter.HideLevel(level);
        else
            for (int other = 0; other <= HighestLevel; ++other)
                if (!IsNamedLevel(other))
                    filter.HideLevel(other);
    }
    return filter;
}
