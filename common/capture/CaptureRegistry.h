#pragma once

// The three capture-source tables under HKEY_LOCAL_MACHINE
// "SOFTWARE\PEMBRIK\COM", "...\LAN" and "...\CAM": a "Count" value and one
// subkey per entry ("<table>\<n>", n from 1). The outside capture program
// reads them, so value names, types and sizes are fixed: every value is a
// DWORD except "Address" (REG_SZ with its NUL) and "lfFaceName" (REG_SZ, the
// whole 32-byte array). Byte fields are written zero-extended and read from
// the low byte.
//
// A read clears only part of each record first (as the page's arrays start
// zeroed, the rest keeps what it held); a missing key or value leaves its
// field as it was. Registry errors are not reported: the writes return the
// last value write's result, the reads 0.

#include "capture/CaptureRecords.h"

inline constexpr const char* CAPTURE_KEY_COM = "SOFTWARE\\PEMBRIK\\COM";
inline constexpr const char* CAPTURE_KEY_LAN = "SOFTWARE\\PEMBRIK\\LAN";
inline constexpr const char* CAPTURE_KEY_CAM = "SOFTWARE\\PEMBRIK\\CAM";

class CCaptureRegistry {
public:
    win::LONG WriteCom(int count, const tagCAPTURECOM* entries);
    win::LONG WriteCam(int count, const tagCAPTURECAM* entries);
    win::LONG WriteLan(int count, const tagCAPTURELAN* entries);
    int ReadCom(int count, tagCAPTURECOM* entries);
    int ReadCam(int count, tagCAPTURECAM* entries);
    int ReadLan(int count, tagCAPTURELAN* entries);

    // "SetupPembrik": parity | baud << 4 | stop << 8 | flow << 12 | data << 16.
    static win::DWORD PackSerialSetup(const tagCAPTURECOM& entry);
    static int UnpackSerialSetup(win::DWORD value, tagCAPTURECOM& entry);
};
