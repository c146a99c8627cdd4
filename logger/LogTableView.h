#pragma once

#include <QTableView>

// The table of log lines. Copy takes whole lines (the window decides how) instead of the
// current cell, which is what the item view would copy.
class LogTableView : public QTableView {
    Q_OBJECT
  public:
    using QTableView::QTableView;

  signals:
    void copyRequested();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
};
