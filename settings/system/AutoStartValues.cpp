/*
 * Works out which registry changes automatic start and automatic logon need, then makes them.
 * PlanSteps turns a Situation into an ordered list of steps without touching the registry. Carry
 * walks that list and hands the work to WriteRunValue or WriteLogonValues, which open their key,
 * change it and close it again. A failure is noted and the walk goes on; the change to the
 * record's Service_Logon is only handed back as a flag for the caller.
 */
#include "AutoStartValues.h"

#include "Paths.h"
#include "Registry.h"

#include <cstring>

namespace autostart {
namespace {

bool SetText(win::HKEY key, const char* name, const char* text)
{
    // strlen leaves out the terminating zero but REG_SZ data has to count it, so "1" is stored as
    // 2 bytes.
    return win::RegSetValueExA(key, name, 0, win::REG_SZ, reinterpret_cast<const win::BYTE*>(text),
                               static_cast<win::DWORD>(std::strlen(text) + 1)) == win::ERROR_SUCCESS;
}

bool Remove(win::HKEY key, const char* name)
{
    const win::LONG result = win::RegDeleteValueA(key, name);
    // A value that is already absent is the wanted state, so switching off twice still succeeds.
    return result == win::ERROR_SUCCESS || result == win::ERROR_FILE_NOT_FOUND;
}

win::HKEY OpenForWriting(win::HKEY root, const char* subKey)
{
    win::HKEY key = 0;
    if (win::RegCreateKeyExA(root, subKey, 0, nullptr, win::REG_OPTION_NON_VOLATILE, win::KEY_WRITE, nullptr, &key,
                             nullptr) != win::ERROR_SUCCESS)
        return 0;
    return key;
}

} // namespace

std::vector<EStep> PlanSteps(const Situation& s)
{
    const EStep logonByRecord = s.serviceLogon ? EStep::LogonOn : EStep::LogonOff;
    // With the box checked, allUsers 0 and serviceLogon 1, Apply gives RunOn, LogonOn; OK without
    // a confirmed logon dialog gives RunOn alone.
    const bool followLogon = !s.ok || s.logonConfirmed;
    std::vector<EStep> steps;
    // Tested before the check box, so with both flags set the box has no influence.
    if (s.allUsers && s.serviceUse)
        return {EStep::LogonOff, EStep::RunOff};
    if (!s.boxChecked)
        return {EStep::RunOff, EStep::ClearServiceLogon, EStep::LogonOff};
    if (s.allUsers) {
        if (followLogon)
            steps.push_back(logonByRecord);
        steps.push_back(EStep::RunOn);
    } else {
        steps.push_back(EStep::RunOn);
        if (followLogon)
            steps.push_back(logonByRecord);
    }
    return steps;
}

std::string RunCommand(const std::string& modulePath)
{
    char drive[win::_MAX_DRIVE] = {};
    char dir[win::_MAX_DIR] = {};
    // The directory part keeps its trailing separator, so C:\DVR\Setup.exe gives C:\DVR\Gorlan.exe
    // without adding one.
    win::_splitpath(modulePath.c_str(), drive, dir, nullptr, nullptr);
    return std::string(drive) + dir + kRecorderProgram;
}

win::HKEY RunRoot(int allUsers)
{
    return allUsers == 1 ? win::HKEY_LOCAL_MACHINE : win::HKEY_CURRENT_USER;
}

bool WriteRunValue(bool on, int allUsers, const std::string& command)
{
    const win::HKEY key = OpenForWriting(RunRoot(allUsers), kRunKey);
    if (!key)
        return false;
    const bool ok = on ? SetText(key, kRunValue, command.c_str()) : Remove(key, kRunValue);
    win::RegCloseKey(key);
    return ok;
}

bool WriteLogonValues(bool on, const char* userName, const char* password)
{
    const win::HKEY key = OpenForWriting(win::HKEY_LOCAL_MACHINE, kWinlogonKey);
    if (!key)
        return false;
    // Combined with &= so that the remaining values are still tried after one fails; && would skip
    // them.
    bool ok = true;
    if (on) {
        ok &= SetText(key, kAutoAdminLogon, "1");
        ok &= SetText(key, kDefaultUserName, userName ? userName : "");
        ok &= SetText(key, kDefaultPassword, password ? password : "");
    } else {
        ok &= Remove(key, kAutoAdminLogon);
        ok &= Remove(key, kDefaultUserName);
        ok &= Remove(key, kDefaultPassword);
    }
    win::RegCloseKey(key);
    return ok;
}

Outcome Carry(const std::vector<EStep>& steps, int allUsers, const std::string& command, const char* userName,
              const char* password)
{
    Outcome outcome;
    for (const EStep step : steps) {
        switch (step) {
        case EStep::RunOn:
        case EStep::RunOff:
            if (!WriteRunValue(step == EStep::RunOn, allUsers, command))
                outcome.failed.push_back(kRunValue);
            break;
        case EStep::LogonOn:
        case EStep::LogonOff:
            if (!WriteLogonValues(step == EStep::LogonOn, userName, password))
                outcome.failed.push_back("Winlogon");
            break;
        case EStep::ClearServiceLogon:
            outcome.clearServiceLogon = true;
            break;
        }
    }
    return outcome;
}

} // namespace autostart
