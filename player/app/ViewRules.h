#pragma once

// The player view's rules that need no window: the clip path from the
// command line, the size the frame takes for a size factor, and which drops
// open a clip.

#include <QSize>

#include <string>
#include <vector>

// The longest clip path the view holds, in bytes.
inline constexpr std::size_t MAX_CLIP_PATH = 259;
// The picture size the window sizes are made for.
inline constexpr int BASE_PICTURE_WIDTH = 352;
inline constexpr int BASE_PICTURE_HEIGHT = 240;

// Cuts a path to at most `max` bytes without splitting a character.
std::string CapClipPath(const std::string& path, std::size_t max = MAX_CLIP_PATH);

// The clip path in the program's arguments (args[0] is the program): the
// arguments joined by single blanks are taken whole as the path; a path that
// begins with a double quote loses its first and last characters. Empty
// when there are no arguments. At most MAX_CLIP_PATH bytes.
std::string ClipPathFromArguments(const std::vector<std::string>& args);

// The frame's window size for size factor f, from its current window and
// client sizes: width = (window - client) + 352 x 0.9 x f (fraction
// dropped), height = f x ((window - client) + 240).
QSize SizedFrame(QSize window, QSize client, int factor);

// A drop opens a clip only when it holds exactly one file whose path differs
// (byte for byte) from the current clip path; that path, cut to
// MAX_CLIP_PATH, goes to `path`.
bool DropOpensClip(const std::vector<std::string>& files, const std::string& currentPath, std::string& path);
