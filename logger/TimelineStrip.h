#pragma once

#include "logger/LogTableModel.h"

#include <QWidget>

// A strip above the table: the stored lines per interval of time, stacked by level in the
// levels' colours, with the span of the rows in view and the marks drawn over it. It draws the
// store's bins (TimelineBins), so a redraw costs the same for a thousand lines as for millions.
// A click or a drag asks the table to show the lines of that time.
class TimelineStrip : public QWidget {
    Q_OBJECT
  public:
    explicit TimelineStrip(const LogTableModel& model, QWidget* parent = nullptr);

    // The receive times of the first and last rows in view; drawn over the bins.
    void SetRowsInView(qint64 firstMs, qint64 lastMs);
    // The time at x, and the x of ms, over the times stored.
    qint64 TimeAt(int x) const;
    int XOf(qint64 ms) const;
    QSize sizeHint() const override;

  signals:
    void timeChosen(qint64 ms);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    void PaintBins(QPainter& painter) const;
    void PaintMarks(QPainter& painter) const;

    const LogTableModel& model_;
    qint64 viewFirstMs_ = 0;
    qint64 viewLastMs_ = -1;
};
