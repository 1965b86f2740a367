/*
 * Reads and writes registry values and scrambles text byte by byte for storage in them. The
 * registry calls open a key, do one operation and close it again, so no handle outlives a call;
 * ReadDword goes through ReadBinary and shares its failure rule. Encode and Decode take their
 * constant from the scrambler settings and pass the work to EncodeWith and DecodeWith, which undo
 * each other when given the same key and constant.
 */
#include "scrambler/RegString.h"

#include "Registry.h"
#include "scrambler/ScramblerSettings.h"

#include <cstring>

using namespace win;

std::string CRegString::ReadString(HKEY root, const char* subKey, const char* valueName, const char* defaultValue)
{
    // Covers failed reads only: a value that exists but is empty returns an empty string, not the
    // default.
    std::string fallback = defaultValue ? defaultValue : "";
    HKEY key = 0;
    if (RegOpenKeyExA(root, subKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return fallback;
    char buffer[256];
    std::memset(buffer, 0, sizeof(buffer));
    DWORD type = 0;
    DWORD size = sizeof(buffer);
    LONG result = RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS)
        return fallback;
    // A value that fills the buffer has no terminator of its own.
    if (size > sizeof(buffer))
        size = sizeof(buffer);
    return std::string(buffer, strnlen(buffer, size));
}

BOOL CRegString::WriteString(HKEY root, const char* subKey, const char* valueName, const char* text, DWORD length)
{
    if (!text && length)
        return FALSE;
    HKEY key = 0;
    if (RegCreateKeyExA(root, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return FALSE;
    // Null text with length 0 stores an empty value; this byte only gives the call a real address
    // to point at.
    static const BYTE kEmpty = 0;
    LONG result = RegSetValueExA(key, valueName, 0, REG_SZ,
                                 text ? reinterpret_cast<const BYTE*>(text) : &kEmpty, length);
    RegCloseKey(key);
    return result == ERROR_SUCCESS ? TRUE : FALSE;
}

DWORD CRegString::ReadBinary(HKEY root, const char* subKey, const char* valueName, void* buffer, DWORD size)
{
    HKEY key = 0;
    if (!buffer || RegOpenKeyExA(root, subKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 0;
    DWORD type = 0;
    DWORD got = size;
    LONG result = RegQueryValueExA(key, valueName, nullptr, &type, static_cast<BYTE*>(buffer), &got);
    RegCloseKey(key);
    // An empty value also gives 0, so a caller cannot tell it from a failed read; ReadDword
    // returns its default for both.
    return result == ERROR_SUCCESS ? got : 0;
}

BOOL CRegString::WriteBinary(HKEY root, const char* subKey, const char* valueName, const void* data, DWORD size)
{
    if (!data && size > 0)
        return FALSE;
    HKEY key = 0;
    if (RegCreateKeyExA(root, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return FALSE;
    static const BYTE kEmpty = 0;
    LONG result = RegSetValueExA(key, valueName, 0, REG_BINARY, data ? static_cast<const BYTE*>(data) : &kEmpty, size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS ? TRUE : FALSE;
}

int CRegString::ReadDword(HKEY root, const char* subKey, const char* valueName, int defaultValue)
{
    BYTE buffer[256] = {};
    if (ReadBinary(root, subKey, valueName, buffer, sizeof(buffer)) == 0)
        return defaultValue;
    // Bytes 02 01 00 00 give 2 + 256 = 258. Widening to DWORD before the shift keeps the top byte
    // out of a signed int's sign bit; FF FF FF FF ends as -1.
    return static_cast<int>(static_cast<DWORD>(buffer[0]) | (static_cast<DWORD>(buffer[1]) << 8) |
                            (static_cast<DWORD>(buffer[2]) << 16) | (static_cast<DWORD>(buffer[3]) << 24));
}

BOOL CRegString::WriteDword(HKEY root, const char* subKey, const char* valueName, DWORD value)
{
    HKEY key = 0;
    if (RegCreateKeyExA(root, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return FALSE;
    const BYTE bytes[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
                           static_cast<BYTE>(value >> 24)};
    LONG result = RegSetValueExA(key, valueName, 0, REG_DWORD, bytes, sizeof(bytes));
    RegCloseKey(key);
    return result == ERROR_SUCCESS ? TRUE : FALSE;
}

BOOL CRegString::DeleteKey(HKEY root, const char* parentKey, const char* childName)
{
    HKEY key = 0;
    // A null name must stop here, since RegDeleteTree without a subkey empties the opened key
    // itself, which is the parent.
    if (!childName || !*childName || RegOpenKeyExA(root, parentKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return FALSE;
    LONG result = RegDeleteTreeA(key, childName);
    RegCloseKey(key);
    return result == ERROR_SUCCESS ? TRUE : FALSE;
}

std::string CRegString::Encode(int key, std::string_view text)
{
    return EncodeWith(key, GetScramblerSettings().nConstant, text);
}

std::string CRegString::Decode(int key, std::string_view text)
{
    return DecodeWith(key, GetScramblerSettings().nConstant, text);
}

std::string CRegString::EncodeWith(int key, int constant, std::string_view text)
{
    // Arithmetic wraps at 8 bits, so only the low byte of the key and of the difference counts.
    // With key 3 and constant 10 the mask is 7: 'A' (0x41) at index 0 becomes 0x44, then 0x43 'C';
    // 'B' at index 1 becomes 0x3F, then 0x38 '8'.
    const BYTE mask = static_cast<BYTE>(constant - key);
    const BYTE k = static_cast<BYTE>(key);
    std::string out(text.size(), '\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        BYTE b = static_cast<BYTE>(text[i]);
        BYTE shifted = (i % 2 == 0) ? static_cast<BYTE>(b + k) : static_cast<BYTE>(b - k);
        out[i] = static_cast<char>(mask ^ shifted);
    }
    return out;
}

std::string CRegString::DecodeWith(int key, int constant, std::string_view text)
{
    const BYTE mask = static_cast<BYTE>(constant - key);
    const BYTE k = static_cast<BYTE>(key);
    std::string out(text.size(), '\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The XOR comes off first because encoding put it on last. Parity counts from the start of
        // the text, so decode it whole, not from an odd index.
        BYTE c = static_cast<BYTE>(mask ^ static_cast<BYTE>(text[i]));
        out[i] = static_cast<char>((i % 2 == 0) ? static_cast<BYTE>(c - k) : static_cast<BYTE>(c + k));
    }
    return out;
}

bool CRegString::IsStorable(std::string_view scrambled)
{
    // Plain text without commas can still fail: with key 3 and constant 10, '(' at an even index
    // gives 0x28 + 3 = 0x2B, and XOR 7 makes that 0x2C, a comma.
    return scrambled.find('\0') == std::string_view::npos && scrambled.find(',') == std::string_view::npos;
}

int CRegString::DefaultKey()
{
    return GetScramblerSettings().nKey;
}
