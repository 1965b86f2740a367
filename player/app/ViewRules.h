#pragma once

// The player view's rules that need no window: the clip path from the
// command line, the size the frame takes for a size factor, and which drops
// open a clip.

#include <QSize>

#include <string>
#include <vector>

// The picture size the window sizes are made for.
inline constexpr int BASE_PICTURE_WIDTH = 352;
inline constexpr int BASE_PICTURE_HEIGHT = 240;

// The clip path in the program's arguments (args[0] is the program): the
// arguments joined by single blanks are taken whole as the path; a path that
// begins with a double quote loses its first and last characters. Empty
// when there are no arguments. The path is never cut: a shorter path would
// name another file (or a folder), and what the system cannot open is refused
// when the clip is opened.
std::string ClipPathFromArguments(const std::vector<std::string>& args);

// The frame's window size for size factor f, from its current window and
// client sizes: width = (window - client) + 352 x 0.9 x f (fraction
// dropped), height = f x ((window - client) + 240).
QSize SizedFrame(QSize window, QSize client, int factor);

// A drop opens a clip only when it holds exactly one file whose path differs
// (byte for byte) from the current clip path; that path goes to `path`.
bool DropOpensClip(const std::vector<std::string>& files, const std::string& currentPath, std::string& path);
