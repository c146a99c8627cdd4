#pragma once

#include "logger/LineFilter.h"

#include <QTimer>
#include <QWidget>
#include <set>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;

// The viewer's filter as the user sets it: terms whose lines are shown and terms whose lines
// are hidden (separated by spaces, "quoted" to hold spaces), as substrings or regular
// expressions, with or without case, and menus of the levels and of the modules seen. Typing
// settles for a moment before the filter changes.
class FilterBar : public QWidget {
    Q_OBJECT
  public:
    // moduleNames: the module names seen so far.
    explicit FilterBar(std::function<QStringList()> moduleNames, QWidget* parent = nullptr);

    QLineEdit& ShowBox() { return *show_; }
    QLineEdit& HideBox() { return *hide_; }
    QCheckBox& RegexBox() { return *regex_; }
    QCheckBox& CaseBox() { return *matchCase_; }
    QMenu& LevelMenu() { return *levels_; }
    // Shows or hides the lines of module (as its menu entry does).
    void SetModuleShown(const QString& module, bool shown);
    // The filter as set, or nothing with error naming an invalid regular expression.
    std::optional<LineFilter> Filter(QString& error) const;

  signals:
    void filterChanged();

  private:
    QLineEdit* TermBox(const QString& placeholder);
    QLabel* Label(const QString& text, QWidget* buddy);
    QToolButton* MenuButton(const QString& text, QMenu* menu);
    void FillLevelMenu();
    void FillModuleMenu();
    void Changed(int delayMs);

    std::function<QStringList()> moduleNames_;
    QLineEdit* show_ = nullptr;
    QLineEdit* hide_ = nullptr;
    QCheckBox* regex_ = nullptr;
    QCheckBox* matchCase_ = nullptr;
    QMenu* levels_ = nullptr;
    QMenu* modules_ = nullptr;
    std::set<QString> hiddenModules_;
    QTimer settle_;
};
