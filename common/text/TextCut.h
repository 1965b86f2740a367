#pragma once

// Byte limits on texts in the system's ANSI code page (UTF-8): a text cut to
// fit a record never ends in the middle of a character.

#include <cstddef>
#include <string>
#include <string_view>

// The longest prefix of `text` of at most `maxBytes` bytes that does not split
// a multi-byte character.
inline std::string_view CutToBytes(std::string_view text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    std::size_t n = maxBytes;
    // Step back over continuation bytes to the start of the character that
    // does not fit whole.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    return text.substr(0, n);
}

// Copies the cut text and a NUL into a fixed field of `size` bytes and zeroes
// the rest of the field (records go to the registry whole).
inline void CopyToField(char* field, std::size_t size, std::string_view text)
{
    if (!field || size == 0)
        return;
    const std::string_view cut = CutToBytes(text.substr(0, text.find('\0')), size - 1);
    std::size_t i = 0;
    for (; i < cut.size(); ++i)
        field[i] = cut[i];
    for (; i < size; ++i)
        field[i] = '\0';
}
