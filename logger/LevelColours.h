#pragma once

#include <QColor>

// The colour of a level's lines, in the table and the timeline; invalid: the palette's text.
QColor LevelColour(int level);
