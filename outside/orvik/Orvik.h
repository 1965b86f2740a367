#pragma once

// Orvik, the PTZ protocol library: its protocol list, the numbered settings
// each protocol has, and a flag per camera. Each entry point also has a fixed
// number (its ordinal), listed below beside its name. Calls come from
// the window thread; the state lives in the library's own INI file (see
// README.md), so values survive the dialog that set them.

enum EOrvikOrdinal {
    ORVIK_GETITEMCOUNT = 9,
    ORVIK_GETITEMVALUE = 10,
    ORVIK_SETITEMVALUE = 15,
    ORVIK_GETPROTOCOLNAME = 20,
    ORVIK_GETCAMERAOPTION = 25,
    ORVIK_SETCAMERAOPTION = 26,
};

// The folder of the library's file; null or "" means the data root. The
// caller passes it explicitly instead of relying on the current folder.
void Orvik_SetFolder(const char* folder);

// Non-zero while a protocol with that index exists; the name, zero-terminated
// and cut to size - 1 bytes, goes into the buffer.
int Orvik_GetProtocolName(int index, char* buffer, int size);
// Number of values of numbered setting kind (0..2) of the protocol; 0 when it
// has no such setting or the protocol does not exist.
int Orvik_GetItemCount(int kind, int protocol);
// The setting's current value, counted from 1; 0 without such a setting.
int Orvik_GetItemValue(int kind, int protocol);
// Stores the value (1..count); 1 when stored, 0 otherwise.
int Orvik_SetItemValue(int kind, int value, int protocol);
// The camera's flag (camera 0..31); 0 out of range.
int Orvik_GetCameraOption(int camera);
// 1 when stored.
int Orvik_SetCameraOption(int camera, int flag);
// Non-zero when the protocol calls presets numbered 1..999.
int Orvik_HasPresets(int protocol);
