#pragma once

#include "logger/TextTerm.h"

#include <QWidget>

#include <optional>

class QCheckBox;
class QLineEdit;

// Find in the shown lines: a substring or regular expression, with or without case; Enter or
// F3 finds the next line, Shift+Enter or Shift+F3 the one before.
class FindBar : public QWidget {
    Q_OBJECT
  public:
    explicit FindBar(QWidget* parent = nullptr);

    QLineEdit& Box() { return *box_; }
    // The term to find: nothing when the box is empty or, with error set, the expression is
    // invalid.
    std::optional<TextTerm> Term(QString& error) const;

  signals:
    void findRequested(bool backwards);

  private:
    QLineEdit* box_ = nullptr;
    QCheckBox* regex_ = nullptr;
    QCheckBox* matchCase_ = nullptr;
};
