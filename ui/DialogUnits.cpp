#include "ui/DialogUnits.h"

#include <QFontMetricsF>
#include <QString>

#include <cmath>

namespace {

const QString kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

int Round(double value) {
    return static_cast<int>(std::lround(value));
}

} // namespace

DialogUnits::DialogUnits(const QFont& font) {
    QFontMetricsF metrics(font);
    averageWidth_ = metrics.horizontalAdvance(kLetters) / kLetters.size();
    height_ = metrics.height();
}

// Position and size are rounded separately, so edges can be a pixel apart: at an average width of
// 6, x 1 and width 1 become 2 each and end at 4, while x 2 becomes 3.
QRect DialogUnits::Rect(int x, int y, int width, int height) const {
    return QRect(Round(x * averageWidth_ / 4), Round(y * height_ / 8), Size(width, height).width(),
                 Size(width, height).height());
}

QSize DialogUnits::Size(int width, int height) const {
    return QSize(Round(width * averageWidth_ / 4), Round(height * height_ / 8));
}
