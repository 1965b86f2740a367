#pragma once

// The registry values with which the computer starts the recorder program at
// logon (the Run value "DVR_AutoStart") and logs on by itself (the Winlogon
// values). The general page decides which to set or remove from its options;
// the decision is a pure function so that every combination can be checked.

#include "WinTypes.h"

#include <string>
#include <vector>

namespace autostart {

inline constexpr const char* kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const char* kRunValue = "DVR_AutoStart";
inline constexpr const char* kWinlogonKey = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
inline constexpr const char* kAutoAdminLogon = "AutoAdminLogon";
inline constexpr const char* kDefaultUserName = "DefaultUserName";
inline constexpr const char* kDefaultPassword = "DefaultPassword";
inline constexpr const char* kRecorderProgram = "Gorlan.exe";

enum class EStep {
    RunOn,
    RunOff,
    LogonOn,
    LogonOff,
    ClearServiceLogon,  // the record's Service_Logon becomes 0 (saved with the settings)
};

struct Situation {
    int allUsers = 0;          // the application's all-users flag
    int serviceUse = 0;        // Service_Use
    bool boxChecked = false;   // the automatic-start check box
    int serviceLogon = 0;      // Service_Logon
    bool logonConfirmed = false;  // the logon dialog was closed with its OK button
    bool ok = false;           // the page's OK rather than Apply
};

// The steps, in order. Apply and OK take the same row; OK changes the
// Winlogon values to follow Service_Logon only after a confirmed logon
// dialog, so that closing the page never turns automatic logon on or off
// behind the user's back, and never leaves it on while automatic start goes.
std::vector<EStep> PlanSteps(const Situation& situation);

// The Run value for a program at this path (Windows or native form): its
// drive and folder joined with "Gorlan.exe".
std::string RunCommand(const std::string& modulePath);

// HKEY_LOCAL_MACHINE for an all-users flag of 1, else HKEY_CURRENT_USER.
win::HKEY RunRoot(int allUsers);

// Sets or removes the Run value; false when the key could not be opened or
// the value could not be changed (a value already absent counts as removed).
bool WriteRunValue(bool on, int allUsers, const std::string& command);
// Sets or removes the three Winlogon values under HKEY_LOCAL_MACHINE; false as above.
bool WriteLogonValues(bool on, const char* userName, const char* password);

// Carries the steps out. `clearServiceLogon` tells whether the record's
// Service_Logon must become 0; `failed` names the values that could not be
// changed (every step is still tried).
struct Outcome {
    bool clearServiceLogon = false;
    std::vector<std::string> failed;
};
Outcome Carry(const std::vector<EStep>& steps, int allUsers, const std::string& command,
              const char* userName, const char* password);

} // namespace autostart
