#pragma once

#include "logger/HighlightRules.h"

#include <QDialog>

class QTableWidget;

// The highlight rules in a small table: pattern, regular expression, match case, foreground
// and background (colour names such as "#c00000" or "red"; empty: none); rules can be added,
// removed, and loaded from or saved to a file to share. OK keeps them when they are valid.
class HighlightDialog : public QDialog {
    Q_OBJECT
  public:
    explicit HighlightDialog(const HighlightRules& rules, QWidget* parent = nullptr);
    const HighlightRules& Rules() const { return rules_; }
    QTableWidget& Table() { return *table_; }
    // The rules as the table holds them; false with error when one is not valid.
    bool TakeTable(QString& error);

    void accept() override;

  private:
    void Show(const HighlightRules& rules);
    void AddRow(const HighlightRule& rule);
    void LoadFile();
    void SaveFile();

    HighlightRules rules_;
    QTableWidget* table_ = nullptr;
};
