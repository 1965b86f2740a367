#pragma once

// ASCII case folding, as Windows compares file, key, section and window
// names: only A-Z and a-z fold; bytes of 0x80 and above compare as they are.

#include <string_view>

namespace win::internal {

constexpr char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr char AsciiUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    }
    return true;
}

constexpr bool EndsWithNoCase(std::string_view text, std::string_view tail)
{
    return text.size() >= tail.size() && EqualNoCase(text.substr(text.size() - tail.size()), tail);
}

} // namespace win::internal

#include <string>

namespace win::internal {

// The value of one hexadecimal digit of either case, or -1.
constexpr int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Appends one byte as two hexadecimal digits.
inline void AppendHexByte(std::string& out, unsigned char b, bool upper = true)
{
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    out += digits[b >> 4];
    out += digits[b & 0x0F];
}

inline std::string ToHex(std::string_view bytes, bool upper = true)
{
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes)
        AppendHexByte(out, static_cast<unsigned char>(c), upper);
    return out;
}

// Undoes ToHex; false for an odd length, a non-digit, or more than maxBytes.
inline bool FromHex(std::string_view hex, std::string& out, size_t maxBytes)
{
    if (hex.size() % 2 != 0 || hex.size() / 2 > maxBytes)
        return false;
    out.clear();
    out.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        int hi = HexDigit(hex[i]);
        int lo = HexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out += static_cast<char>(hi * 16 + lo);
    }
    return true;
}

} // namespace win::internal
