#pragma once

// Private-profile (INI) files with Windows' semantics, which the settings file
// and the skin and layout files are read and written through. The recorder
// main program reads the same files at any moment, so every write reaches the
// file at once, whole (temporary file and rename) and under an advisory lock.
//
// A file name without a folder lives in the Windows folder ("C:\WINDOWS");
// other names go through NativePath. Section and key names compare without
// regard to ASCII case, the first section and the first key of a name win, and
// names and values are trimmed of blanks. Values are raw bytes.

#include "WinTypes.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace win {

// Copies the value into the buffer, at most size-1 bytes and a NUL, and returns
// the bytes copied. A value in matching single or double quotes comes without
// them. A missing file, section or key gives the default (null is "") without
// its trailing blanks.
// A null section lists the section names, a null key the key names of the
// section: each name ends in a NUL, the list in a second NUL; the count
// excludes that last NUL, and a list cut to fit returns size-2. A section
// without keys gives the default.
DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR returnedString, DWORD size,
                               LPCSTR fileName);

// The value as a number: leading blanks, an optional sign and decimal digits up
// to the first other character, wrapping modulo 2^32; no digits give 0
// ("0x10" is 0, "1,1,1" is 1, "-1" is 0xFFFFFFFF). A missing key or an empty
// value gives the default.
UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName);

// Sets a key: an existing key is replaced where it stands (keeping its
// spelling), a new key follows the last key of its section, a new section is
// appended after a blank line. The file is created when missing, its folder is
// not. A null value deletes the key; a null key deletes the section; all three
// null flush the file to disk. Lines written end in CRLF; comments, blank and
// unknown lines stay byte for byte. A value is written up to its first line
// break, which would otherwise start a line of its own in the file; a section
// or key name with a line break, or a key name that is empty or holds '=',
// fails with ERROR_INVALID_PARAMETER. Rewriting a key with the value it has
// leaves the file untouched.
BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName);

// Gathers the writes one thread makes to one profile file and replaces the
// file once, when the batch ends, instead of once per value: replacing a
// file makes the disk wait, and a settings save sets thousands of values.
// The file is the same as WritePrivateProfileStringA would leave it value by
// value. While the batch lasts its thread reads its own values back, and the
// file's lock is held, so other writers wait and readers see the file as it
// was until every value is in. Only one batch per thread is active: a batch
// made while another is open does nothing, and writes to other files go to
// their files at once.
class CProfileWriteBatch {
public:
    explicit CProfileWriteBatch(LPCSTR fileName);
    ~CProfileWriteBatch();  // commits
    CProfileWriteBatch(const CProfileWriteBatch&) = delete;
    CProfileWriteBatch& operator=(const CProfileWriteBatch&) = delete;

    // False when the batch could not start (no such folder, the file cannot
    // be read or locked); the writes then go to the file one by one and fail
    // or succeed each on its own.
    bool IsActive() const { return m_pBatch != nullptr; }

    // Ends the batch and writes the file when a value changed it. FALSE (see
    // GetLastError) when the file could not be replaced: it keeps its old
    // content and the batch's values are lost. TRUE for a batch that was
    // not active.
    BOOL Commit();
    // Ends the batch without writing: the file keeps its content, and the
    // values gathered so far are dropped.
    void Abandon();

    struct tagSTATE;

private:
    std::unique_ptr<tagSTATE> m_pBatch;
};

// Reads up to `max` numbers from a comma list as sscanf("%d,%d,...") does:
// each number may follow blanks, but its comma must follow it at once, so
// "2 , 5" yields only 2. A number outside the int range ends the list as a
// malformed one does. Returns how many were read.
int ScanIntList(const char* text, int* values, int max);

// The numbers as decimal text joined by the separator ("1,1,1").
std::string FormatIntList(const int* values, int count, std::string_view separator = ",");

// Copies at most size-1 bytes and a NUL; returns the bytes copied. Bytes are
// cut where the room ends, as Windows cuts a profile string.
inline std::size_t CopyCut(char* buffer, std::size_t size, std::string_view bytes)
{
    if (!buffer || size == 0)
        return 0;
    std::size_t n = bytes.size() < size - 1 ? bytes.size() : size - 1;
    if (n)
        std::memcpy(buffer, bytes.data(), n);
    buffer[n] = '\0';
    return n;
}

template <std::size_t N>
std::size_t CopyCut(char (&buffer)[N], std::string_view bytes)
{
    return CopyCut(buffer, N, bytes);
}

} // namespace win
