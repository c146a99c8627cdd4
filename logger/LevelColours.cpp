/*
 * Maps a level to a fixed text colour.
 */
#include "logger/LevelColours.h"

#include "logger/LevelNames.h"

QColor LevelColour(int level) {
    switch (level) {
    case 1: // Init
        return QColor(0x60, 0x60, 0x60);
    case 3: // Warning
        return QColor(0xB0, 0x60, 0x00);
    case 4: // Error
        return QColor(0xC0, 0x00, 0x00);
    case 5: // Fatal Error
        return QColor(0x80, 0x00, 0x80);
    case 6: // SM
        return QColor(0x00, 0x40, 0xC0);
    case 7: // Console
        return QColor(0x00, 0x80, 0x80);
    case AddInLevel:
        return QColor(0x00, 0x80, 0x00);
    case HostLevel:
        return QColor(0x60, 0x40, 0x00);
    // The empty result is an invalid QColor, not black, so a caller can tell it apart and use the
    // palette's text, as for level 2.
    default: // Information and the rest
        return {};
    }
}
