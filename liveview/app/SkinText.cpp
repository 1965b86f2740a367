/*
 * Copies a numbered skin text through a 512-byte stack buffer.
 */
#include "app/SkinText.h"

#include "Vinchar.h"

std::string GetSkinText(int id)
{
    char buffer[512];
    if (Vinchar_CopyText(id, buffer, sizeof buffer, VINCHAR_SET_MAIN) > 0)
        return buffer;
    return {};
}
