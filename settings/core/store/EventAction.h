#pragma once

// What one event of the recorder does: general alarm actions, relays, an
// e-mail, a phone call with a recorded message and PTZ presets. Each kind of
// action is an optional sub-record whose presence is the action's use flag
// in the settings file ("Action" non-zero, "RelayValue" non-zero, "UseEmail",
// "UsePhone", "UsePreset").
//
// The records are values: copying one (apply to all cameras, a working copy
// for an editor that may be cancelled) copies every sub-record with it.

#include <cstdint>
#include <optional>

// Bits of tagACTIONGENERAL::nAction.
inline constexpr int EVENT_ACTION_SPEAKER = 0x01;   // bit 0, with nUsePcSpeaker
inline constexpr int EVENT_ACTION_DWELL = 0x08;     // bit 3, with nDwellTime
inline constexpr int EVENT_ACTION_POPUP = 0x10;     // bit 4, with the popup position
inline constexpr int EVENT_ACTION_MASK = 0x3F;      // bits 0..5 are used

inline constexpr int MAX_EVENT_PRESET = 5;
inline constexpr int EVENT_PHONE_COUNT = 3;

// Section kinds of the event-action records (the section names are the
// store's).
inline constexpr int EVENT_KIND_MOTION = 0;       // "EVENT_MOTION%d"
inline constexpr int EVENT_KIND_SENSOR = 1;       // "EVENT_SENSOR%d"
inline constexpr int EVENT_KIND_LOSS = 2;         // "EVENT_LOSS%d"
inline constexpr int EVENT_KIND_DISK = 4;         // "EVENT_DISK" (date warning)
inline constexpr int EVENT_KIND_STARTUP = 5;      // "EVENT_STARTUP"
inline constexpr int EVENT_KIND_DISK_WARNING = 6; // "EVENT_DISK_WARNING"
inline constexpr int EVENT_KIND_CAMERA_MOVE = 7;  // "CAMERA_MOVE_EVENT_%d"

struct tagACTIONGENERAL {
    std::int32_t nAction;        // "Action": bits 0..5
    std::int32_t nUsePcSpeaker;  // "UsePCSpeaker", meaningful with bit 0
    std::int32_t nPopupX;        // "PopupPos", meaningful with bit 4
    std::int32_t nPopupY;
    std::int32_t nDwellTime;     // "DwellTime", milliseconds, meaningful with bit 3

    bool operator==(const tagACTIONGENERAL&) const = default;
};

struct tagACTIONRELAY {
    std::int32_t nRelayValue;  // "RelayValue": bit i drives relay i + 1, at most 16 relays
    std::int32_t nRelayDelay;  // "RelayDelay", milliseconds

    bool operator==(const tagACTIONRELAY&) const = default;
};

struct tagACTIONMAIL {
    char szSubject[80];          // "Subject"
    char szBody[256];            // "Body", up to 254 characters in the file
    std::int32_t nSendInterval;  // "SendInterval", milliseconds
    std::int32_t nAttachImage;   // "AttachImage": 0 or 1

    bool operator==(const tagACTIONMAIL&) const = default;
};

struct tagACTIONSOUND {
    char szPhone[EVENT_PHONE_COUNT][30];  // "Phone1".."Phone3"
    char szWaveFile[260];                 // "WaveFile": full path of the message
    std::int32_t nPlayTime;               // "PlayTime", seconds
    std::int32_t nDialInterval;           // "DialInterval", milliseconds

    bool operator==(const tagACTIONSOUND&) const = default;
};

struct tagACTIONPRESET {
    std::int32_t nCamera[MAX_EVENT_PRESET];  // camera of each row, from 0; -1 none
    std::int32_t nPreset[MAX_EVENT_PRESET];  // preset number - 1; -1 none

    bool operator==(const tagACTIONPRESET&) const = default;
};

struct tagEVENTACTION {
    std::int32_t nUseSchedule;                 // "UseSchedule"
    std::optional<tagACTIONGENERAL> pGeneral;  // none: no general action
    std::optional<tagACTIONRELAY> pRelay;      // none: no relay is driven
    std::optional<tagACTIONMAIL> pMail;        // none: no e-mail is sent
    std::optional<tagACTIONSOUND> pSound;      // none: no phone call is made
    std::optional<tagACTIONPRESET> pPresets;   // none: no PTZ preset is called

    bool operator==(const tagEVENTACTION&) const = default;
};
