#pragma once

// The fixed values of the two reversible scramblers that stored passwords and
// logon values pass through. Every program that reads or writes those values
// (this suite, the recorder main program, the live-view client's profile
// store) must use the same three values, so they are settings of the whole
// system rather than constants of one program.
//
// They are read from the system settings file "<data root>/ostrel.ini",
// section [Scrambler], once per data root:
//
//   [Scrambler]
//   Key=1              ; k of the per-byte scrambler, 0..255
//   Constant=223       ; C of the per-byte scrambler, 0..255
//   SettingKey=KVRNDTQ5A3F9C1E07B24D68E91C3A7F20D5B846
//                      ; key text of the setting scrambler: 7 capital
//                      ; letters and 32 upper-case hexadecimal digits
//
// A missing file, key or malformed value gives the default below, so an
// installation only writes the file to match values an older installation
// already stored with.
//
// Why these defaults: the per-byte scrambler stores byte i as
// (C - k) XOR (b + k) for even i and (C - k) XOR (b - k) for odd i. With
// k = 1 every printable ASCII byte (0x20..0x7E) stays below 0x80 after the
// +/- k, and C - k = 0xDE has bit 7 set, so every printable byte scrambles to
// a byte of 0x80 or above: never a NUL (which would cut a REG_SZ value), a
// comma (which separates the fields of a stored user), a blank or tab (which
// the INI layer trims), a quote (which it strips) or a line break. The few
// non-ASCII bytes that do scramble to one of those are 0xD2..0xDF and
// 0xF1..0xFF, never a UTF-8 continuation byte nor the lead byte of Latin,
// Greek, Cyrillic or any CJK or Hangul character; writers still check the
// scrambled text before storing it.

#include <string>
#include <string_view>

inline constexpr int SCRAMBLER_DEFAULT_KEY = 1;
inline constexpr int SCRAMBLER_DEFAULT_CONSTANT = 0xDF;
inline constexpr char SCRAMBLER_DEFAULT_SETTING_KEY[] = "KVRNDTQ5A3F9C1E07B24D68E91C3A7F20D5B846";
inline constexpr int SCRAMBLER_SETTING_KEY_LENGTH = 39;

struct tagSCRAMBLERSETTINGS {
    int nKey;                                            // k, 0..255
    int nConstant;                                       // C, 0..255
    char szSettingKey[SCRAMBLER_SETTING_KEY_LENGTH + 1];  // zero-terminated
};

// The values in force for the current data root (read on first use, and
// again whenever the data root changes, as it does between tests).
tagSCRAMBLERSETTINGS GetScramblerSettings();

// True for a text of 7 capital letters followed by 32 hexadecimal digits
// (0-9, A-F).
bool IsValidSettingKey(std::string_view text);
