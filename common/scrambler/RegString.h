#pragma once

// Registry string access and the reversible per-byte scrambler of stored
// passwords, shared by the settings program's user list and mail account and
// by the live-view client's profile store.

#include "WinTypes.h"

#include <string>
#include <string_view>

class CRegString {
public:
    virtual ~CRegString() = default;

    // Opens the key for reading and reads the value through a zeroed 256-byte
    // buffer; the text runs to its first NUL. A key or value that cannot be
    // read (missing, or longer than the buffer) gives the default.
    static std::string ReadString(win::HKEY root, const char* subKey, const char* valueName,
                                  const char* defaultValue);

    // Creates or opens the key (non-volatile, full access) and stores `length`
    // bytes of the text as REG_SZ, without a terminating NUL, as the recorder
    // main program reads it. FALSE when the key cannot be created or the value
    // not set.
    static win::BOOL WriteString(win::HKEY root, const char* subKey, const char* valueName, const char* text,
                                 win::DWORD length);

    // Reads at most `size` bytes of a value, whatever its type; the number of
    // bytes read, 0 when the key or value is missing or larger than size.
    static win::DWORD ReadBinary(win::HKEY root, const char* subKey, const char* valueName, void* buffer,
                                 win::DWORD size);

    // Creates the key when needed and writes `size` bytes as REG_BINARY;
    // TRUE on success.
    static win::BOOL WriteBinary(win::HKEY root, const char* subKey, const char* valueName, const void* data,
                                 win::DWORD size);

    // The value's first four bytes (little-endian), whatever its type; the
    // default when the key or value is missing or longer than 256 bytes. A
    // value shorter than four bytes reads with its missing bytes as zero.
    static int ReadDword(win::HKEY root, const char* subKey, const char* valueName, int defaultValue);

    // Creates the key when needed and writes a REG_DWORD; TRUE on success.
    static win::BOOL WriteDword(win::HKEY root, const char* subKey, const char* valueName, win::DWORD value);

    // Deletes a child key with every key and value below it; TRUE on success.
    static win::BOOL DeleteKey(win::HKEY root, const char* parentKey, const char* childName);

    // The scrambler, byte by byte with the system's constant C:
    //   even i: (C - key) XOR (b + key)     odd i: (C - key) XOR (b - key)
    // in 8-bit arithmetic. Output and input have the same length; a NUL in
    // the output ends the text wherever it is kept as a C string, which is
    // why writers check IsStorable first.
    static std::string Encode(int key, std::string_view text);
    static std::string Decode(int key, std::string_view text);
    // The same with a constant of the caller's: the live-view client's
    // profile store scrambles with its own (10), apart from the system's.
    static std::string EncodeWith(int key, int constant, std::string_view text);
    static std::string DecodeWith(int key, int constant, std::string_view text);

    // True when the scrambled text can be stored in a comma-separated,
    // zero-terminated value: it holds neither a NUL nor a comma.
    static bool IsStorable(std::string_view scrambled);

    // The key k that the system's stored passwords use (a setting, see
    // ScramblerSettings.h).
    static int DefaultKey();
};
