/*
 * Draws the store's time bins as stacked bars across the widget, then the span of the rows in view
 * and the marks on top. XOf and TimeAt convert between times and pixels over the same range, from
 * the start of the first bin to the end of the last, so what is painted and what a click chooses
 * agree. The strip keeps no copy of the bins and reads them from the model at each paint or click.
 */
#include "logger/TimelineStrip.h"

#include "logger/LevelColours.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

constexpr int StripHeight = 44;
const QColor ViewColour(0x30, 0x70, 0xD0, 0x50);
const QColor MarkColour(0x20, 0x50, 0xE0);

} // namespace

TimelineStrip::TimelineStrip(const LogTableModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setToolTip(tr("Lines per interval of time, by severity; click or drag to go there"));
}

QSize TimelineStrip::sizeHint() const {
    return {400, StripHeight};
}

void TimelineStrip::SetRowsInView(qint64 firstMs, qint64 lastMs) {
    // Callers may report the view as often as they like: a repaint is asked for only when it
    // changed.
    if (firstMs == viewFirstMs_ && lastMs == viewLastMs_)
        return;
    viewFirstMs_ = firstMs;
    viewLastMs_ = lastMs;
    update();
}

qint64 TimelineStrip::TimeAt(int x) const {
    const TimelineBins& bins = model_.Store().Timeline();
    qint64 span = bins.EndMs() - bins.StartMs();
    // A drag can leave the widget, so x is held to its columns. With a span of 51200 ms and a
    // width of 400, the last column, 399, gives 51072 ms past the start, still inside the last
    // bin.
    x = std::clamp(x, 0, std::max(width() - 1, 0));
    return bins.StartMs() + span * x / std::max(width(), 1);
}

int TimelineStrip::XOf(qint64 ms) const {
    const TimelineBins& bins = model_.Store().Timeline();
    // At least 1, so that an empty timeline does not divide by zero.
    qint64 span = std::max<qint64>(bins.EndMs() - bins.StartMs(), 1);
    return static_cast<int>((ms - bins.StartMs()) * width() / span);
}

void TimelineStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    if (model_.Store().Timeline().Empty())
        return;
    PaintBins(painter);
    // False for the initial 0 and -1, so no span is drawn until SetRowsInView has set one. The
    // span is at least 2 pixels wide to stay visible when few rows cover little time.
    if (viewLastMs_ >= viewFirstMs_) {
        int left = XOf(viewFirstMs_);
        painter.fillRect(QRect(left, 0, std::max(XOf(viewLastMs_) - left, 2), height()),
                         ViewColour);
    }
    PaintMarks(painter);
}

void TimelineStrip::PaintBins(QPainter& painter) const {
    const TimelineBins& bins = model_.Store().Timeline();
    // The fullest bin sets the scale and fills the whole height; starting at 1 keeps the division
    // below valid.
    std::uint32_t most = 1;
    for (std::size_t i = 0; i < bins.Count(); ++i)
        most = std::max(most, bins.Total(i));
    QColor colours[TimelineBins::Levels];
    for (int level = 0; level < TimelineBins::Levels; ++level) {
        colours[level] = LevelColour(level);
        if (!colours[level].isValid())
            colours[level] = palette().color(QPalette::Text);
    }
    double binWidth = double(width()) / double(bins.Count());
    for (std::size_t i = 0; i < bins.Count(); ++i) {
        int left = static_cast<int>(double(i) * binWidth);
        // Both edges come from the bin's index, so rounding does not add up and neighbours meet.
        // With 512 bins on 400 pixels a bin is about 0.78 wide, and the minimum of one pixel keeps
        // it from vanishing.
        int right = std::max(static_cast<int>(double(i + 1) * binWidth), left + 1);
        // Stacked from the bottom, each level's height in proportion to its lines.
        double bottom = height();
        const TimelineBins::Counts& counts = bins.Bin(i);
        for (int level = 0; level < TimelineBins::Levels; ++level) {
            if (counts[static_cast<std::size_t>(level)] == 0)
                continue;
            // If the fullest bin has 120 lines and the strip is 44 high, 30 lines of a level are
            // 11 pixels tall.
            double tall = double(counts[static_cast<std::size_t>(level)]) * height() / most;
            painter.fillRect(QRectF(left, bottom - tall, right - left, tall), colours[level]);
            bottom -= tall;
        }
    }
}

// One tick per pixel column, however many marks fall into it.
void TimelineStrip::PaintMarks(QPainter& painter) const {
    const LogLineStore& store = model_.Store();
    painter.setPen(MarkColour);
    int lastX = -1;
    // Marks may belong to lines before the store's first; starting here and stopping at End keeps
    // Received to lines within the store's range.
    for (auto mark = model_.Marks().lower_bound(store.First()); mark != model_.Marks().end();
         ++mark) {
        if (*mark >= store.End())
            break;
        int x = XOf(store.Received(*mark));
        if (x == lastX)
            continue;
        lastX = x;
        painter.drawLine(x, 0, x, height());
        painter.drawLine(x - 3, 0, x + 3, 0);
        painter.drawLine(x - 2, 1, x + 2, 1);
    }
}

void TimelineStrip::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        emit timeChosen(TimeAt(event->position().toPoint().x()));
}

void TimelineStrip::mouseMoveEvent(QMouseEvent* event) {
    // A move event's button() is always NoButton, so a drag is recognised by the buttons held
    // down.
    if (event->buttons() & Qt::LeftButton)
        emit timeChosen(TimeAt(event->position().toPoint().x()));
}
