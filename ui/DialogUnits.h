#pragma once

#include <QRect>

class QFont;

// Converts the dialog-unit geometry of a dialog template into pixels of the given font: a
// horizontal unit is a quarter of the font's average letter width, a vertical unit an eighth of
// its height.
class DialogUnits {
  public:
    explicit DialogUnits(const QFont& font);

    QRect Rect(int x, int y, int width, int height) const;
    QSize Size(int width, int height) const;

  private:
    double averageWidth_;
    double height_;
};
