#pragma once

// Whether a window program can start: Qt aborts the whole process when it
// finds no window system, with a message that suggests reinstalling. Every
// program of the suite with windows asks here first, before it creates its
// application object.

namespace win {

// True when QT_QPA_PLATFORM (or a "-platform" argument) names a platform, or
// DISPLAY or WAYLAND_DISPLAY names a display that can be reached: a local X
// display whose socket exists, a remote X display, or a Wayland socket that
// exists.
bool HasDisplay(int argc, char** argv);

// For a program's main: false, after one line on standard error ("no
// display: set DISPLAY, or run under xvfb-run"), when HasDisplay is false;
// the program then ends with status 1.
bool RequireDisplay(const char* program, int argc, char** argv);

} // namespace win
