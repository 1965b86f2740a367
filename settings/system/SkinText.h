#pragma once

// Skin texts that are formats ("%d", "%s" ...) come from a file outside the
// program: one is used as a format only when its conversions are exactly the
// ones the caller passes, else the built-in English text stands in.

#include <string>

// `conversions`: the conversion of each argument in order, blank-separated
// ("d", "s", "c lu"). "%%" is allowed anywhere.
bool SkinFormatMatches(const char* format, const char* conversions);

// Skin text `textId` formatted with one text / a letter and a number (a
// number alone: FormatSkinNumber); the skin library's built-in text (when it fits) stands in for a
// skin text whose conversions differ, else the bare skin text unformatted.
std::string FormatSkinText(int textId, const char* text);
std::string FormatSkinText(int textId, char letter, unsigned long number);
