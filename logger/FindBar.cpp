/*
 * Offers the search controls and turns their state into a TextTerm on request. Nothing is searched
 * here: findRequested carries only the direction, and Term reads the box and the check boxes when
 * it is called.
 */
#include "logger/FindBar.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

FindBar::FindBar(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    box_ = new QLineEdit(this);
    box_->setPlaceholderText(tr("Find (Ctrl+F; F3 next, Shift+F3 previous)"));
    box_->setClearButtonEnabled(true);
    regex_ = new QCheckBox(tr("Regular expression"), this);
    matchCase_ = new QCheckBox(tr("Match case"), this);
    auto* previous = new QToolButton(this);
    previous->setText(tr("Previous"));
    auto* next = new QToolButton(this);
    next->setText(tr("Next"));
    auto* label = new QLabel(tr("Fi&nd:"), this);
    // The buddy makes Alt+N on the label put the cursor in the box.
    label->setBuddy(box_);
    for (QWidget* widget :
         std::initializer_list<QWidget*>{label, box_, regex_, matchCase_, previous, next})
        layout->addWidget(widget);
    // returnPressed carries no modifiers, so Shift is read from the keyboard state as the signal
    // arrives.
    connect(box_, &QLineEdit::returnPressed, this,
            [this] { emit findRequested(QApplication::keyboardModifiers() & Qt::ShiftModifier); });
    connect(previous, &QToolButton::clicked, this, [this] { emit findRequested(true); });
    connect(next, &QToolButton::clicked, this, [this] { emit findRequested(false); });
}

// An empty box leaves error untouched, so a caller that passes an empty error can tell "nothing to
// find" from an invalid expression.
std::optional<TextTerm> FindBar::Term(QString& error) const {
    if (box_->text().isEmpty())
        return std::nullopt;
    std::string why;
    auto kind = regex_->isChecked() ? TextTerm::Kind::RegularExpression : TextTerm::Kind::Substring;
    std::optional<TextTerm> term =
        TextTerm::Make(box_->text().toStdString(), kind, matchCase_->isChecked(), why);
    if (!term)
        error = QString::fromStdString(why);
    return term;
}
