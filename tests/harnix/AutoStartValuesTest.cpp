// When the general page sets or removes the automatic start and automatic
// logon values, checked as a table and then in the registry hives of the
// test's own data root.

#include "AutoStartValues.h"

#include "Registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

using namespace autostart;

namespace {

using S = EStep;

// Writes a plan as words with a space between, so one string comparison checks both the steps and
// their order. A step added to EStep needs a case here, or it would be missing from the text.
std::string Steps(const std::vector<EStep>& steps)
{
    std::string out;
    for (const EStep s : steps) {
        if (!out.empty())
            out += ' ';
        switch (s) {
        case S::RunOn: out += "run+"; break;
        case S::RunOff: out += "run-"; break;
        case S::LogonOn: out += "logon+"; break;
        case S::LogonOff: out += "logon-"; break;
        case S::ClearServiceLogon: out += "clear"; break;
        }
    }
    return out;
}

// confirmed matters only to OK with the box checked: all-users 1, logon 1 and no confirmation
// plans "logon+ run+" for Apply but just "run+" for OK, which leaves the logon values as they are.
TEST(AutoStartPlanTest, ApplyAndOkOverEveryCombination)
{
    struct Row {
        int allUsers, serviceUse;
        bool box;
        int serviceLogon;
        bool confirmed;
        const char* apply;
        const char* ok;
    };
    const Row rows[] = {
        // all-users with Service_Use: both removed, whatever the box says
        {1, 1, true, 1, true, "logon- run-", "logon- run-"},
        {1, 1, false, 0, false, "logon- run-", "logon- run-"},
        {2, 1, true, 1, false, "logon- run-", "logon- run-"},
        // all-users, box checked: Winlogon first, then Run
        {1, 0, true, 1, true, "logon+ run+", "logon+ run+"},
        {1, 0, true, 1, false, "logon+ run+", "run+"},
        {1, 0, true, 0, true, "logon- run+", "logon- run+"},
        {2, 0, true, 0, false, "logon- run+", "run+"},
        // box clear: automatic logon never outlives automatic start
        {1, 0, false, 1, true, "run- clear logon-", "run- clear logon-"},
        {0, 0, false, 1, true, "run- clear logon-", "run- clear logon-"},
        {0, 1, false, 1, false, "run- clear logon-", "run- clear logon-"},
        // per-user, box checked: Run first, then Winlogon
        {0, 0, true, 1, true, "run+ logon+", "run+ logon+"},
        {0, 1, true, 1, false, "run+ logon+", "run+"},
        {0, 0, true, 0, true, "run+ logon-", "run+ logon-"},
        {0, 0, true, 0, false, "run+ logon-", "run+"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "all-users " << r.allUsers << ", use " << r.serviceUse << ", box " << r.box
                                        << ", logon " << r.serviceLogon << ", confirmed " << r.confirmed);
        // The last field is ok: false asks for Apply's plan, and the same situation is then
        // planned again with it set.
        Situation s{r.allUsers, r.serviceUse, r.box, r.serviceLogon, r.confirmed, false};
        EXPECT_EQ(Steps(PlanSteps(s)), r.apply);
        s.ok = true;
        EXPECT_EQ(Steps(PlanSteps(s)), r.ok);
    }
}

// The folder is kept and the file name replaced, after a backslash or a slash alike.
TEST(AutoStartPlanTest, RunCommandIsTheRecorderBesideThisProgram)
{
    EXPECT_EQ(RunCommand("D:\\Rec\\Harnix.exe"), "D:\\Rec\\Gorlan.exe");
    EXPECT_EQ(RunCommand("/opt/ostrel/bin/harnix"), "/opt/ostrel/bin/Gorlan.exe");
}

// Gives nothing both when the key is absent and when the key lacks the value. For a value that is
// found it also checks how it was written: as REG_SZ, with a size that counts the terminator, so
// "Rec" must have 4 bytes.
std::optional<std::string> Value(win::HKEY root, const char* subKey, const char* name)
{
    win::HKEY key = 0;
    if (win::RegOpenKeyExA(root, subKey, 0, win::KEY_READ, &key) != win::ERROR_SUCCESS)
        return std::nullopt;
    char data[512] = {};
    win::DWORD size = sizeof data;
    win::DWORD type = 0;
    const win::LONG result = win::RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<win::BYTE*>(data), &size);
    // Closed before the result is looked at, so the early return does not leave the key open.
    win::RegCloseKey(key);
    if (result != win::ERROR_SUCCESS)
        return std::nullopt;
    EXPECT_EQ(type, win::REG_SZ);
    EXPECT_EQ(size, std::strlen(data) + 1) << "the length written includes the terminator";
    return std::string(data);
}

// The four calls work on the same hives in turn, and later checks count on what earlier calls left
// there, so their order matters.
TEST(AutoStartRegistryTest, StepsLandInTheHivesTheFlagSelects)
{
    const std::string command = RunCommand("D:\\Rec\\Harnix.exe");
    // Flag 0 sends the Run value to the current user's hive; the Winlogon values go to the
    // machine's hive under flags 0 and 1 alike.
    Outcome out = Carry({S::RunOn, S::LogonOn}, 0, command, "Rec", "pw-1");
    EXPECT_TRUE(out.failed.empty());
    EXPECT_FALSE(out.clearServiceLogon);
    EXPECT_EQ(Value(win::HKEY_CURRENT_USER, kRunKey, kRunValue), "D:\\Rec\\Gorlan.exe");
    EXPECT_EQ(Value(win::HKEY_LOCAL_MACHINE, kRunKey, kRunValue), std::nullopt);
    EXPECT_EQ(Value(win::HKEY_LOCAL_MACHINE, kWinlogonKey, kAutoAdminLogon), "1");
    EXPECT_EQ(Value(win::HKEY_LOCAL_MACHINE, kWinlogonKey, kDefaultUserName), "Rec");
    EXPECT_EQ(Value(win::HKEY_LOCAL_MACHINE, kWinlogonKey, kDefaultPassword), "pw-1");

    // All-users flag 1 puts the Run value under the machine's hive.
    out = Carry({S::LogonOn, S::RunOn}, 1, command, "Ops", "");
    EXPECT_TRUE(out.failed.empty());
    EXPECT_EQ(Value(win::HKEY_LOCAL_MACHINE, kRunKey, kRunValue), "D:\\Rec\\Gorlan.exe");
    EXPECT_EQ(Value(win::HKEY_LOCAL_MACHINE, kWinlogonKey, kDefaultUserName), "Ops");

    // A flag of 2 keeps the per-user hive for the Run value.
    out = Carry({S::RunOff, S::ClearServiceLogon, S::LogonOff}, 2, command, "Ops", "");
    EXPECT_TRUE(out.failed.empty());
    // This step shows up as a flag in the outcome, for the caller to act on; without the step it
    // stays false, as after the first call.
    EXPECT_TRUE(out.clearServiceLogon);
    // The first call's per-user value is gone, while the machine's value from the second call
    // stays, since flag 2 does not reach that hive for the Run value.
    EXPECT_EQ(Value(win::HKEY_CURRENT_USER, kRunKey, kRunValue), std::nullopt);
    EXPECT_EQ(Value(win::HKEY_LOCAL_MACHINE, kRunKey, kRunValue), "D:\\Rec\\Gorlan.exe");
    for (const char* name : {kAutoAdminLogon, kDefaultUserName, kDefaultPassword})
        EXPECT_EQ(Value(win::HKEY_LOCAL_MACHINE, kWinlogonKey, name), std::nullopt) << name;

    // Removing what is already gone is not a failure.
    out = Carry({S::RunOff, S::LogonOff}, 0, command, "", "");
    EXPECT_TRUE(out.failed.empty());
}

} // namespace
