#pragma once

#include <QIcon>

// Corvane's program icon, for the window and the about box.
QIcon ProgramIcon();
// The board picture at the left of the main dialog.
QIcon BoardPicture();
