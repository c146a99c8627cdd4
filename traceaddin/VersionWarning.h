#pragma once

// Tells the user that the target's trace protocol is too old: a message box on the
// application's GUI thread (the calling thread waits until it is closed), or a line on
// standard error in a program without widgets.
void ShowVersionWarning();

// A line on standard error for the user of a program without widgets; nothing in a program
// with a window, whose user sees the setup dialog instead.
void PrintHeadlessNotice(const char* text);
