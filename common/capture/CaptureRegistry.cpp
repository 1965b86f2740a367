/*
 * Stores the serial, network and camera capture records in the registry and reads them back. Each
 * table is a key under HKEY_LOCAL_MACHINE with a "Count" value and one numbered subkey per record.
 * WriteTable and ReadTable walk those subkeys, while a small function per record type moves the
 * fields by value name. A name must therefore be spelled the same in the writer and the reader of
 * its type. Records are stored field by field, so struct padding never reaches the registry.
 */
#include "capture/CaptureRegistry.h"

#include "Registry.h"
#include "text/TextCut.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Joins table and number with a backslash, so entry 3 lies in the subkey "3" of the table's key.
// The buffer leaves room for 63 characters.
std::string EntryKey(const char* table, int number)
{
    char key[64];
    std::snprintf(key, sizeof(key), "%s\\%d", table, number);
    return key;
}

// Writes "Count", then one subkey per entry through `writeEntry`.
template <class TEntry, class TWriter>
win::LONG WriteTable(const char* table, int count, const TEntry* entries, TWriter writeEntry)
{
    win::LONG result = win::ERROR_SUCCESS;
    win::HKEY key = 0;
    if (win::RegCreateKeyExA(win::HKEY_LOCAL_MACHINE, table, 0, nullptr, win::REG_OPTION_NON_VOLATILE,
                             win::KEY_ALL_ACCESS, nullptr, &key, nullptr) == win::ERROR_SUCCESS) {
        // A negative count is stored as 0, and the loop below then writes no entries.
        const win::DWORD n = static_cast<win::DWORD>(count < 0 ? 0 : count);
        result = win::RegSetValueExA(key, "Count", 0, win::REG_DWORD, reinterpret_cast<const win::BYTE*>(&n), 4);
        win::RegCloseKey(key);
    }
    // Subkeys count from 1 and the array from 0, so entries[0] goes to subkey 1. With a null array
    // only "Count" is written.
    for (int k = 1; entries && k <= count; ++k) {
        // Cleared each round so that the handle closed in the round before cannot be used again.
        key = 0;
        win::RegCreateKeyExA(win::HKEY_LOCAL_MACHINE, EntryKey(table, k).c_str(), 0, nullptr,
                             win::REG_OPTION_NON_VOLATILE, win::KEY_ALL_ACCESS, nullptr, &key, nullptr);
        // Each entry's result replaces the one before, so the caller gets the code that the last
        // writeEntry returned.
        result = writeEntry(key, entries[k - 1]);
        if (key)
            win::RegCloseKey(key);
    }
    return result;
}

// Fills count records, a number the caller chooses; the stored "Count" is not consulted here. The
// result is always 0, so a missing entry shows only in the values of its record.
template <class TEntry, class TReader>
int ReadTable(const char* table, int count, TEntry* entries, TReader readEntry)
{
    for (int k = 1; entries && k <= count; ++k) {
        win::HKEY key = 0;
        const bool open = win::RegOpenKeyExA(win::HKEY_LOCAL_MACHINE, EntryKey(table, k).c_str(), 0, win::KEY_READ,
                                             &key) == win::ERROR_SUCCESS;
        // Called for a missing subkey too, with key 0: the getters then leave their fields alone,
        // and the record keeps the defaults that readEntry sets first.
        readEntry(open ? key : 0, entries[k - 1]);
        if (open)
            win::RegCloseKey(key);
    }
    return 0;
}

win::LONG SetDword(win::HKEY key, const char* name, win::DWORD value)
{
    return win::RegSetValueExA(key, name, 0, win::REG_DWORD, reinterpret_cast<const win::BYTE*>(&value), 4);
}

win::LONG SetString(win::HKEY key, const char* name, const char* bytes, win::DWORD size)
{
    return win::RegSetValueExA(key, name, 0, win::REG_SZ, reinterpret_cast<const win::BYTE*>(bytes), size);
}

// Changes value only when exactly four bytes were read, so callers can put a default there
// beforehand.
bool GetDword(win::HKEY key, const char* name, win::DWORD& value)
{
    if (!key)
        return false;
    // size goes in as the room available and comes back as the number of bytes read.
    win::DWORD read = 0, size = 4, type = 0;
    if (win::RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<win::BYTE*>(&read), &size) !=
            win::ERROR_SUCCESS ||
        size != 4)
        return false;
    value = read;
    return true;
}

template <class T>
void ReadInt(win::HKEY key, const char* name, T& field)
{
    win::DWORD value = 0;
    // Passing through int32_t keeps the sign: a stored 0xFFFFFFFF becomes -1 in a signed field.
    if (GetDword(key, name, value))
        field = static_cast<T>(static_cast<std::int32_t>(value));
}

void ReadByte(win::HKEY key, const char* name, win::BYTE& field)
{
    win::DWORD value = 0;
    // Keeps the low byte only, so a stored 0x1FF is read as 0xFF.
    if (GetDword(key, name, value))
        field = static_cast<win::BYTE>(value & 0xFF);
}

// A string is taken only when at least one byte was read, and always ends
// within its field.
template <std::size_t N>
void ReadString(win::HKEY key, const char* name, char (&field)[N])
{
    if (!key)
        return;
    // Zeroed first, so the copy of the whole field below also clears what an older, longer text
    // left behind.
    char buffer[N] = {};
    win::DWORD size = N, type = 0;
    if (win::RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<win::BYTE*>(buffer), &size) !=
            win::ERROR_SUCCESS ||
        size == 0)
        return;
    std::memcpy(field, buffer, N);
    field[N - 1] = '\0';
}

} // namespace

// Packs five settings into one DWORD, four bits each, parity lowest. Even parity (2), 115200 baud
// (6), one stop bit (0), hardware flow (1) and 8 data bits (3) give 0x31062.
win::DWORD CCaptureRegistry::PackSerialSetup(const tagCAPTURECOM& e)
{
    return (e.byParity & 0xFu) | (e.byBaud & 0xFu) << 4 | (e.byStopBits & 0xFu) << 8 | (e.byFlow & 0xFu) << 12 |
           (e.byDataBits & 0xFu) << 16;
}

// The reverse of PackSerialSetup: 0x31062 gives 2, 6, 0, 1 and 3 again, and bits above the 20th
// are ignored. Four bits can hold up to 15, more than the name tables in CaptureRecords.h have
// entries, so check the range before using a value as an index.
int CCaptureRegistry::UnpackSerialSetup(win::DWORD value, tagCAPTURECOM& e)
{
    e.byParity = static_cast<win::BYTE>(value & 0xF);
    e.byBaud = static_cast<win::BYTE>((value >> 4) & 0xF);
    e.byStopBits = static_cast<win::BYTE>((value >> 8) & 0xF);
    e.byFlow = static_cast<win::BYTE>((value >> 12) & 0xF);
    e.byDataBits = static_cast<win::BYTE>((value >> 16) & 0xF);
    return 0;
}

// The five byte settings share one value; the device type and the polling IDs each get their own.
win::LONG CCaptureRegistry::WriteCom(int count, const tagCAPTURECOM* entries)
{
    return WriteTable(CAPTURE_KEY_COM, count, entries, [](win::HKEY key, const tagCAPTURECOM& e) {
        SetDword(key, "SetupPembrik", PackSerialSetup(e));
        // A negative number is stored as its 32-bit pattern, which ReadInt turns back into the
        // same number.
        SetDword(key, "DeviceType", static_cast<win::DWORD>(e.nDeviceType));
        SetDword(key, "StartPollingID", static_cast<win::DWORD>(e.nStartPollingID));
        return SetDword(key, "EndPollingID", static_cast<win::DWORD>(e.nEndPollingID));
    });
}

win::LONG CCaptureRegistry::WriteLan(int count, const tagCAPTURELAN* entries)
{
    return WriteTable(CAPTURE_KEY_LAN, count, entries, [](win::HKEY key, const tagCAPTURELAN& e) {
        SetDword(key, "ProtocolType", e.byProtocolType);
        SetDword(key, "Port", static_cast<win::DWORD>(e.nPort));
        SetDword(key, "DeviceType", static_cast<win::DWORD>(e.nDeviceType));
        SetDword(key, "StartPollingID", static_cast<win::DWORD>(e.nStartPollingID));
        SetDword(key, "EndPollingID", static_cast<win::DWORD>(e.nEndPollingID));
        // Always with its NUL, also for a record whose text fills the field.
        char address[CAPTURE_ADDRESS_SIZE];
        // The view has the field's full size as its length, so a text without a NUL is not read
        // past its end.
        CopyToField(address, sizeof(address), std::string_view(e.szAddress, sizeof(e.szAddress)));
        // The size includes the NUL: "host" is stored as 5 bytes.
        return SetString(key, "Address", address, static_cast<win::DWORD>(std::strlen(address) + 1));
    });
}

win::LONG CCaptureRegistry::WriteCam(int count, const tagCAPTURECAM* entries)
{
    return WriteTable(CAPTURE_KEY_CAM, count, entries, [](win::HKEY key, const tagCAPTURECAM& e) {
        const win::LOGFONTA& lf = e.lf;
        SetDword(key, "lfHeight", static_cast<win::DWORD>(lf.lfHeight));
        SetDword(key, "lfWidth", static_cast<win::DWORD>(lf.lfWidth));
        SetDword(key, "lfEscapement", static_cast<win::DWORD>(lf.lfEscapement));
        SetDword(key, "lfOrientation", static_cast<win::DWORD>(lf.lfOrientation));
        SetDword(key, "lfWeight", static_cast<win::DWORD>(lf.lfWeight));
        SetDword(key, "lfItalic", lf.lfItalic);
        SetDword(key, "lfUnderline", lf.lfUnderline);
        SetDword(key, "lfStrikeOut", lf.lfStrikeOut);
        SetDword(key, "lfCharSet", lf.lfCharSet);
        SetDword(key, "lfOutPrecision", lf.lfOutPrecision);
        SetDword(key, "lfClipPrecision", lf.lfClipPrecision);
        SetDword(key, "lfQuality", lf.lfQuality);
        SetDword(key, "lfPitchAndFamily", lf.lfPitchAndFamily);
        // Writes the whole fixed field, whatever follows the NUL included, whereas the network
        // address is stored only up to its NUL.
        SetString(key, "lfFaceName", lf.lfFaceName, sizeof(lf.lfFaceName));
        SetDword(key, "Color", e.crColor);
        SetDword(key, "YPos", e.byYPos);
        SetDword(key, "XPos", e.byXPos);
        SetDword(key, "Lines", e.byLines);
        SetDword(key, "DwellTime", static_cast<win::DWORD>(e.nDwellTime));
        SetDword(key, "UseOverlay", static_cast<win::DWORD>(e.nUseOverlay));
        SetDword(key, "ConnectType", e.byConnectType);
        SetDword(key, "ConnectIndex", e.byConnectIndex);
        SetDword(key, "DeviceID", static_cast<win::DWORD>(e.nDeviceID));
        SetDword(key, "SubDeviceID", static_cast<win::DWORD>(e.nSubDeviceID));
        // Comes last because its result is the one returned for the entry; the reader looks values
        // up by name, so their order is free otherwise.
        return SetDword(key, "SaveTime", static_cast<win::DWORD>(e.nSaveTime));
    });
}

int CCaptureRegistry::ReadCom(int count, tagCAPTURECOM* entries)
{
    return ReadTable(CAPTURE_KEY_COM, count, entries, [](win::HKEY key, tagCAPTURECOM& e) {
        // Defaults for a missing entry or value. The polling IDs are not among them, so without a
        // stored value they keep what the caller's record held.
        e.byParity = e.byBaud = e.byStopBits = e.byFlow = e.byDataBits = 0;
        e.nDeviceType = 0;
        win::DWORD setup = 0;
        // Without the packed value the five settings stay 0, which means no parity, 2400 baud, 1
        // stop bit, no flow control and 5 data bits.
        if (GetDword(key, "SetupPembrik", setup))
            UnpackSerialSetup(setup, e);
        ReadInt(key, "DeviceType", e.nDeviceType);
        ReadInt(key, "StartPollingID", e.nStartPollingID);
        ReadInt(key, "EndPollingID", e.nEndPollingID);
    });
}

int CCaptureRegistry::ReadLan(int count, tagCAPTURELAN* entries)
{
    return ReadTable(CAPTURE_KEY_LAN, count, entries, [](win::HKEY key, tagCAPTURELAN& e) {
        // Protocol, port and device type fall back to 0. The polling IDs and the address keep the
        // caller's contents when nothing is stored.
        e.byProtocolType = 0;
        e.nPort = 0;
        e.nDeviceType = 0;
        ReadByte(key, "ProtocolType", e.byProtocolType);
        ReadInt(key, "Port", e.nPort);
        ReadInt(key, "DeviceType", e.nDeviceType);
        ReadInt(key, "StartPollingID", e.nStartPollingID);
        ReadInt(key, "EndPollingID", e.nEndPollingID);
        ReadString(key, "Address", e.szAddress);
    });
}

int CCaptureRegistry::ReadCam(int count, tagCAPTURECAM* entries)
{
    return ReadTable(CAPTURE_KEY_CAM, count, entries, [](win::HKEY key, tagCAPTURECAM& e) {
        // Overlay, font, color, position, lines and dwell time are reset. The connection, the
        // device IDs and the save time are not, so a caller who wants zeros there must clear the
        // record first.
        e.nUseOverlay = 0;
        // Also empties the face name, which ReadString leaves untouched when no value is found.
        e.lf = win::LOGFONTA{};
        e.crColor = 0;
        e.byYPos = e.byXPos = e.byLines = 0;
        e.nDwellTime = 0;
        win::LOGFONTA& lf = e.lf;
        ReadInt(key, "lfHeight", lf.lfHeight);
        ReadInt(key, "lfWidth", lf.lfWidth);
        ReadInt(key, "lfEscapement", lf.lfEscapement);
        ReadInt(key, "lfOrientation", lf.lfOrientation);
        ReadInt(key, "lfWeight", lf.lfWeight);
        ReadByte(key, "lfItalic", lf.lfItalic);
        ReadByte(key, "lfUnderline", lf.lfUnderline);
        ReadByte(key, "lfStrikeOut", lf.lfStrikeOut);
        ReadByte(key, "lfCharSet", lf.lfCharSet);
        ReadByte(key, "lfOutPrecision", lf.lfOutPrecision);
        ReadByte(key, "lfClipPrecision", lf.lfClipPrecision);
        ReadByte(key, "lfQuality", lf.lfQuality);
        ReadByte(key, "lfPitchAndFamily", lf.lfPitchAndFamily);
        ReadString(key, "lfFaceName", lf.lfFaceName);
        // The color goes through the signed reader, but all 32 bits come back unchanged.
        ReadInt(key, "Color", e.crColor);
        ReadByte(key, "YPos", e.byYPos);
        ReadByte(key, "XPos", e.byXPos);
        ReadByte(key, "Lines", e.byLines);
        ReadInt(key, "DwellTime", e.nDwellTime);
        ReadInt(key, "UseOverlay", e.nUseOverlay);
        ReadByte(key, "ConnectType", e.byConnectType);
        ReadByte(key, "ConnectIndex", e.byConnectIndex);
        ReadInt(key, "DeviceID", e.nDeviceID);
        ReadInt(key, "SubDeviceID", e.nSubDeviceID);
        ReadInt(key, "SaveTime", e.nSaveTime);
    });
}
