#pragma once

// Every visible text of the live-view client comes from its skin by number.

#include <string>

// The skin's text with that id (at most 511 bytes), or "" when it has none.
std::string GetSkinText(int id);
