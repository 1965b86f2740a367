// The remote-access layer on its own, dialling a modem played on a pseudo-terminal.

#include "ControlsSupport.h"
#include "PtyModem.h"
#include "Ras.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

using namespace win;
using namespace controlstest;
using testsupport::CPtyModem;

namespace {

// The device name must be the one given to AddModem. A failed assertion here leaves only this
// helper, and the calling test runs on.
void MakeEntry(const char* name, const char* device)
{
    RASENTRYA entry{};
    entry.dwSize = sizeof entry;
    std::snprintf(entry.szLocalPhoneNumber, sizeof entry.szLocalPhoneNumber, "123");
    std::snprintf(entry.szDeviceType, sizeof entry.szDeviceType, "modem");
    std::snprintf(entry.szDeviceName, sizeof entry.szDeviceName, "%s", device);
    ASSERT_EQ(RasSetEntryPropertiesA(nullptr, name, &entry, sizeof entry, nullptr, 0), 0u);
}

// No notifier is passed, so a zero return only means that dialling has begun; how it went must be
// polled with WaitStatus.
DWORD Dial(const char* entry, HRASCONN* h)
{
    RASDIALPARAMSA params{};
    params.dwSize = sizeof params;
    std::snprintf(params.szEntryName, sizeof params.szEntryName, "%s", entry);
    return RasDialA(nullptr, nullptr, &params, 1, nullptr, h);
}

// Polls the connection until pred holds or the time is up.
template <class Pred>
bool WaitStatus(HRASCONN h, Pred pred, DWORD* rc, RASCONNSTATUSA* status, int timeoutMs = 5000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The connection is asked at least once, even with a timeout of 0. On either outcome rc and
    // status hold the last answer, so the caller can look at its other fields.
    do {
        // Set on each turn, as RAS structures carry their own size and the call checks it.
        status->dwSize = sizeof *status;
        *rc = RasGetConnectStatusA(h, status);
        if (pred(*rc, *status))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

} // namespace

TEST(RasTest, ALineLostAfterConnectingTurnsDisconnectedAndHangUpEndsTheHandle)
{
    CPtyModem modem;
    ASSERT_TRUE(modem.IsOpen());
    // The slave path stands in for the serial port, and "M1" ties this modem to the entry made
    // next.
    AddModem("0", "M1", modem.SlavePath());
    MakeEntry("Site", "M1");
    HRASCONN h = 0;
    ASSERT_EQ(Dial("Site", &h), 0u);
    DWORD rc = 0;
    RASCONNSTATUSA status{};
    ASSERT_TRUE(WaitStatus(h, [](DWORD r, const RASCONNSTATUSA& s) { return r == 0 && s.rasconnstate == RASCS_Connected; },
                           &rc, &status));
    // Sent only once the connection was seen, so the loss cannot fall into the dialling phase,
    // where the same words would be a dial reply.
    modem.SendLine("NO CARRIER");
    ASSERT_TRUE(WaitStatus(h, [](DWORD r, const RASCONNSTATUSA& s) { return r == 0 && s.rasconnstate == RASCS_Disconnected; },
                           &rc, &status));
    EXPECT_EQ(status.dwError, ERROR_PORT_DISCONNECTED);
    // Until it is hung up, the handle stays and a dial of its entry answers with it.
    HRASCONN again = 0;
    // The second dial gets the old handle although the line is already lost: a lost line alone
    // does not free the entry for a new connection.
    ASSERT_EQ(Dial("Site", &again), 0u);
    EXPECT_EQ(again, h);
    ASSERT_EQ(RasHangUpA(h), 0u);
    // The handle may stay valid for a moment after RasHangUpA returns, hence polling for the
    // invalid answer instead of asking once.
    EXPECT_TRUE(WaitStatus(h, [](DWORD r, const RASCONNSTATUSA&) { return r == static_cast<DWORD>(ERROR_INVALID_HANDLE); },
                           &rc, &status));
    // Seen from the other end: the modem counts one hang-up when the dialler has closed the slave
    // side.
    EXPECT_TRUE(modem.WaitForHangUps(1, 5000));
    // A second hang-up of the same handle is refused, not silently accepted.
    EXPECT_EQ(RasHangUpA(h), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(RasTest, HangUpOfAConnectedLineClosesThePortAndTheHandleAnswersInvalid)
{
    CPtyModem modem;
    ASSERT_TRUE(modem.IsOpen());
    AddModem("0", "M1", modem.SlavePath());
    MakeEntry("Site", "M1");
    HRASCONN h = 0;
    ASSERT_EQ(Dial("Site", &h), 0u);
    DWORD rc = 0;
    RASCONNSTATUSA status{};
    ASSERT_TRUE(WaitStatus(h, [](DWORD r, const RASCONNSTATUSA& s) { return r == 0 && s.rasconnstate == RASCS_Connected; },
                           &rc, &status));
    EXPECT_STREQ(status.szDeviceName, "M1");
    RASCONNA list[4]{};
    // The size goes into the first element only, while cb gives the bytes of the whole array of
    // four.
    list[0].dwSize = sizeof(RASCONNA);
    DWORD cb = sizeof list, count = 0;
    ASSERT_EQ(RasEnumConnectionsA(list, &cb, &count), 0u);
    ASSERT_EQ(count, 1u);
    EXPECT_STREQ(list[0].szEntryName, "Site");
    ASSERT_EQ(RasHangUpA(h), 0u);
    EXPECT_TRUE(WaitStatus(h, [](DWORD r, const RASCONNSTATUSA&) { return r == static_cast<DWORD>(ERROR_INVALID_HANDLE); },
                           &rc, &status));
    EXPECT_TRUE(modem.WaitForHangUps(1, 5000));
    // The entry's number reached the line unchanged and was dialled exactly once.
    EXPECT_EQ(modem.Dialled(), std::vector<std::string>{"123"});
}

// RasDialA itself succeeds here; the missing port shows up later as the error of a disconnected
// status. The handle exists all the same and has to be hung up.
TEST(RasTest, AMissingPortGivesPortNotAvailable)
{
    AddModem("0", "M1", "COM99");
    MakeEntry("Site", "M1");
    HRASCONN h = 0;
    ASSERT_EQ(Dial("Site", &h), 0u);
    DWORD rc = 0;
    RASCONNSTATUSA status{};
    ASSERT_TRUE(WaitStatus(h, [](DWORD r, const RASCONNSTATUSA& s) { return r == 0 && s.rasconnstate == RASCS_Disconnected; },
                           &rc, &status));
    EXPECT_EQ(status.dwError, ERROR_PORT_NOT_AVAILABLE);
    EXPECT_EQ(RasHangUpA(h), 0u);
}

TEST(RasTest, EntryNamesAndNumbersAreChecked)
{
    const struct {
        const char* name;
        DWORD expected;
    } names[] = {{"Site", 0},         {"", ERROR_INVALID_NAME_RAS},    {".hidden", ERROR_INVALID_NAME_RAS},
                 {"a/b", ERROR_INVALID_NAME_RAS}, {"a\\b", ERROR_INVALID_NAME_RAS}, {"a[b]", ERROR_INVALID_NAME_RAS},
                 {"a\tb", ERROR_INVALID_NAME_RAS}, {"a:b", ERROR_INVALID_NAME_RAS}, {"My Site 2", 0}};
    for (const auto& c : names)
        EXPECT_EQ(RasValidateEntryNameA(nullptr, c.name), c.expected) << c.name;
    // One character beyond the RAS limit of 256 for entry names.
    EXPECT_EQ(RasValidateEntryNameA(nullptr, std::string(257, 'a').c_str()), ERROR_INVALID_NAME_RAS);

    // Digits, common separators and dial modifiers pass. Characters that could start or end a
    // command do not: a carriage return in "12\r34" would make the modem take "ATDT12" as a full
    // command.
    const struct {
        const char* number;
        DWORD expected;
    } numbers[] = {{"0", 0}, {"+49 (30) 123-45,67#*W9", 0}, {"123;ATH", ERROR_INVALID_PARAMETER_RAS},
                   {"12\r34", ERROR_INVALID_PARAMETER_RAS}, {"5A", ERROR_INVALID_PARAMETER_RAS}};
    // Each accepted number is stored under the same entry name, so the second overwrites the
    // first.
    for (const auto& c : numbers) {
        RASENTRYA entry{};
        entry.dwSize = sizeof entry;
        std::snprintf(entry.szLocalPhoneNumber, sizeof entry.szLocalPhoneNumber, "%s", c.number);
        EXPECT_EQ(RasSetEntryPropertiesA(nullptr, "Numbers", &entry, sizeof entry, nullptr, 0), c.expected) << c.number;
    }
    // The name is well formed, but the loop above has stored an entry under it. "Site" gave 0
    // earlier because no such entry existed.
    EXPECT_EQ(RasValidateEntryNameA(nullptr, "Numbers"), ERROR_ALREADY_EXISTS_RAS);
}

TEST(RasTest, DeviceEnumerationAsksForRoomFirst)
{
    AddModem("0", "M1", "COM1");
    AddModem("1", "M2", "COM2");
    // With no buffer and a size of 0 the call fails but still reports the count and the bytes
    // needed, and cb then serves the second call as it is.
    DWORD cb = 0, count = 0;
    EXPECT_EQ(RasEnumDevicesA(nullptr, &cb, &count), ERROR_BUFFER_TOO_SMALL);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(cb, 2 * sizeof(RASDEVINFOA));
    RASDEVINFOA devices[2]{};
    devices[0].dwSize = sizeof(RASDEVINFOA);
    ASSERT_EQ(RasEnumDevicesA(devices, &cb, &count), 0u);
    EXPECT_STREQ(devices[1].szDeviceName, "M2");
    EXPECT_STREQ(devices[1].szDeviceType, "modem");
    // 7 matches no version of the structure. The buffer is still large enough, so the refusal
    // comes from dwSize alone.
    devices[0].dwSize = 7;
    EXPECT_EQ(RasEnumDevicesA(devices, &cb, &count), ERROR_INVALID_SIZE);
}
