// The dial-up control hosted through its shared object, dialling a modem
// played on a pseudo-terminal.

#include "AxContainer.h"
#include "ChildProcess.h"
#include "ControlsSupport.h"
#include "JorvelCtrl.h"
#include "JorvelIds.h"
#include "JorvelTypes.h"
#include "Profile.h"
#include "PropertyBag.h"
#include "PtyModem.h"
#include "Ras.h"
#include "Registry.h"
#include "TempRoot.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace win;
using namespace controlstest;
using testsupport::CPtyModem;

namespace {

// Unusual enough that finding it in a file or on the modem line cannot be a coincidence. The leak
// test searches for it.
constexpr char kPassword[] = "pw-S3CRET-91";
// Goes into the registry as the modem's name and is compared with what the control reports and
// writes into the phonebook.
constexpr char kModemName[] = "Test 33600 Modem";

// Sets up one modem on a pseudo-terminal, one control and a recorder of its events. Tests dial
// through Connect and then compare the recorder with what the modem saw.
class JorvelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterControls();
        ASSERT_TRUE(m_modem.IsOpen()) << "no pseudo-terminal: " << std::strerror(errno);
        // The modem is recorded before the control is created, under the path of the terminal's
        // slave side, which is the port the control will open.
        AddModem("0", kModemName, m_modem.SlavePath());
        // Two seconds keep the test with a silent modem short.
        SetDialTimeout(2);
        m_control = Create(jorvel::kProgId);
        ASSERT_NE(m_control, nullptr);
        m_recorder = std::make_unique<CRecorder>(m_control, JorvelLibrary().pInterfaces[1], jorvel::DIID__DJorvelEvents);
    }
    void TearDown() override
    {
        // Hangs up first so that no line stays open into the next test. The control may be null
        // here, since gtest runs TearDown after a failed SetUp too.
        if (m_control)
            Call(m_control, jorvel::DISPID_Disconnect, {});
        // The recorder keeps a pointer to the control, so it goes while the control is still
        // there.
        m_recorder.reset();
        SafeRelease(m_control);
    }
    static const tagTYPELIBDESCLITE& JorvelLibrary() { return jorvel::JorvelLibrary(); }

    // Dials through the dispatch interface with a fixed user name. The arguments stand in declared
    // order: entry name, number, user, password. The result is the Boolean that Connect returns; a
    // False there is not a failed call.
    VARIANT Connect(IDispatch* control, const std::string& name, const std::string& number,
                    const char* password = kPassword)
    {
        return Call(control, jorvel::DISPID_Connect,
                    {MakeBstr(name), MakeBstr(number), MakeBstr("operator"), MakeBstr(password)});
    }

    // Connects the fixture's control; a failure says every event it raised,
    // so that a failed dial tells why.
    ::testing::AssertionResult Connected(const std::string& name, const std::string& number)
    {
        if (Connect(m_control, name, number).boolVal == VARIANT_TRUE)
            return ::testing::AssertionSuccess();
        auto failure = ::testing::AssertionFailure() << "Connect returned false; events:";
        for (const auto& event : m_recorder->events)
            failure << "\n  " << event;
        failure << "\n  modem commands:";
        for (const auto& command : m_modem.Commands())
            failure << " " << command;
        // The result carries the whole event list and the modem's commands, so the log of a failed
        // run shows how far the dial came.
        return failure;
    }

    // Belongs to the fixture, so it still answers while TearDown hangs up.
    CPtyModem m_modem;
    IDispatch* m_control = nullptr;
    std::unique_ptr<CRecorder> m_recorder;
};

std::string PhonebookValue(const char* entry, const char* key)
{
    char value[256];
    GetPrivateProfileStringA(entry, key, "<none>", value, sizeof value, RasPhonebookPath(nullptr).c_str());
    return value;
}

} // namespace

// The plain good case from start to end: dial, status events, the new phonebook entry, hang-up,
// and a second dial.
TEST_F(JorvelTest, ConnectDialsTheNumberAndReportsRisingStatesToConnected)
{
    VARIANT ok = Connect(m_control, "Site", "555-1234");
    ASSERT_EQ(ok.vt, VT_BOOL);
    EXPECT_EQ(ok.boolVal, VARIANT_TRUE);
    // The dash is kept: the number reaches the modem as it was passed.
    EXPECT_EQ(m_modem.Dialled(), std::vector<std::string>{"555-1234"});
    ASSERT_EQ(m_modem.Commands().front(), "ATZ");

    const auto status = m_recorder->Named("OnStatus");
    // An assertion, because back() on an empty list is undefined.
    ASSERT_FALSE(status.empty());
    EXPECT_EQ(status.back(), "OnStatus(8192, \"Connect to remote server successfully!\\nPlease wait...\")");
    int last = -1;
    for (const std::string& line : status) {
        // "OnStatus(" has 9 characters, so the number starts at offset 9, and atoi stops at the
        // comma. For the last line that gives 8192.
        int state = std::atoi(line.c_str() + 9);
        // A state may be reported twice in a row but must not fall back to a lower one.
        EXPECT_GE(state, last) << line;
        last = state;
    }
    EXPECT_TRUE(m_recorder->Named("OnError").empty());

    VARIANT name = Call(m_control, jorvel::DISPID_GetModemName, {});
    EXPECT_EQ(BstrToUtf8(name.bstrVal), kModemName);
    VariantClear(&name);
    // The new entry as the control writes it.
    EXPECT_EQ(PhonebookValue("Site", "PhoneNumber"), "555-1234");
    EXPECT_EQ(PhonebookValue("Site", "DeviceName"), kModemName);
    EXPECT_EQ(PhonebookValue("Site", "DeviceType"), "modem");
    // The file holds the options as one decimal number, so the flags are compared as a sum of
    // bits.
    EXPECT_EQ(std::stoul(PhonebookValue("Site", "Options")),
              RASEO_ModemLights | RASEO_PreviewUserPw | RASEO_RequireEncryptedPw | RASEO_RequireW95MSCHAP);
    EXPECT_EQ(PhonebookValue("Site", "EncryptionType"), "3");

    // Disconnect hangs the modem up.
    VARIANT off = Call(m_control, jorvel::DISPID_Disconnect, {});
    EXPECT_EQ(off.boolVal, VARIANT_TRUE);
    // The modem may notice the closed line a little later than Disconnect returns, so the test
    // waits up to five seconds.
    EXPECT_TRUE(m_modem.WaitForHangUps(1, 5000));
    // The entry is free again: a second Connect dials anew.
    m_recorder->events.clear();
    ok = Connect(m_control, "Site", "555-1234");
    EXPECT_EQ(ok.boolVal, VARIANT_TRUE);
    // The count includes the first dial, so 2 means that the second Connect dialled once.
    EXPECT_EQ(m_modem.Dialled().size(), 2u);
}

// The entry is written beforehand with number 111 and a single option. Connect then passes 222,
// which must reach the modem while the stored entry keeps its values.
TEST_F(JorvelTest, AnExistingEntryStaysAsItWasAndTheDialUsesThePassedNumber)
{
    RASENTRYA entry{};
    // Remote access functions use this size to tell which form of the structure they were given,
    // so it must be set before the call.
    entry.dwSize = sizeof entry;
    entry.dwfOptions = RASEO_ModemLights;
    std::snprintf(entry.szLocalPhoneNumber, sizeof entry.szLocalPhoneNumber, "111");
    std::snprintf(entry.szDeviceType, sizeof entry.szDeviceType, "modem");
    std::snprintf(entry.szDeviceName, sizeof entry.szDeviceName, "%s", kModemName);
    ASSERT_EQ(RasSetEntryPropertiesA(nullptr, "Site", &entry, sizeof entry, nullptr, 0), 0u);

    VARIANT ok = Connect(m_control, "Site", "222");
    EXPECT_EQ(ok.boolVal, VARIANT_TRUE);
    EXPECT_EQ(m_modem.Dialled(), std::vector<std::string>{"222"});
    EXPECT_EQ(PhonebookValue("Site", "PhoneNumber"), "111");
    // A new entry would carry four options, so the single one left here shows that the entry was
    // not written again.
    EXPECT_EQ(PhonebookValue("Site", "Options"), std::to_string(RASEO_ModemLights));
}

// Plays each refusal in turn on the same control. The first pass creates the entry and the later
// ones use it as it is. Each failure raises two events: the remote access error, then the
// control's general one.
TEST_F(JorvelTest, ModemRefusalsGiveTheirErrorThenTheConnectFailure)
{
    struct Case {
        const char* reply;
        LONG code;
    };
    // The replies stand beside the remote access codes they must become: busy, no carrier, no dial
    // tone, device error. With an empty reply the modem stays silent and the dial runs into its
    // timeout, which gives 678, no answer.
    const Case cases[] = {{"BUSY", 676}, {"NO CARRIER", 679}, {"NO DIALTONE", 680}, {"ERROR", 651}, {"", 678}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        m_modem.SetDialReply(c.reply, 50);
        m_recorder->events.clear();
        // The modem counts hang-ups over all passes, so each pass waits for one more than it found
        // at its start.
        const int hangUps = m_modem.HangUps();
        VARIANT ok = Connect(m_control, "Site", "555");
        EXPECT_EQ(ok.boolVal, VARIANT_FALSE);
        const auto errors = m_recorder->Named("OnError");
        // Must hold before the two elements are read below.
        ASSERT_EQ(errors.size(), 2u);
        char text[256];
        // The expected text comes from the library itself, so this checks that the control passes
        // it on unchanged.
        ASSERT_EQ(RasGetErrorStringA(static_cast<UINT>(c.code), text, sizeof text), 0u);
        EXPECT_EQ(errors[0], "OnError(" + std::to_string(c.code) + ", \"" + text + "\")");
        EXPECT_EQ(errors[1], "OnError(2, \"Fail to Connect. Please Check Modem and Dialup-Networking!\")");
        // The failed dial let the port go.
        EXPECT_TRUE(m_modem.WaitForHangUps(hangUps + 1, 5000));
    }
}

// Both calls must end before any work starts: no event is raised, and the modem does not receive
// even its reset command.
TEST_F(JorvelTest, EmptyNameOrNumberFailsWithoutEvents)
{
    EXPECT_EQ(Connect(m_control, "Site", "").boolVal, VARIANT_FALSE);
    EXPECT_EQ(Connect(m_control, "", "555").boolVal, VARIANT_FALSE);
    EXPECT_TRUE(m_recorder->events.empty());
    EXPECT_TRUE(m_modem.Commands().empty());
}

// Uses no fixture, so no modem is recorded. The control is made directly from its class, without
// the registry, because MessageText is read from the C++ object.
TEST(JorvelNoModemTest, ConnectFailsSilentlyAndLeavesTheText)
{
    IUnknown* object = jorvel::CreateJorvelCtrl();
    // The factory returns a plain IUnknown, so the cast reaches the class by way of IDispatch.
    auto* control = static_cast<jorvel::CJorvelCtrl*>(static_cast<IDispatch*>(object));
    EXPECT_EQ(control->Connect("Site", "555", "u", kPassword), FALSE);
    EXPECT_EQ(control->MessageText(), "There is no modem installed in your computer!");
    EXPECT_EQ(control->Initialize(), FALSE);
    EXPECT_EQ(control->CreateNewEntry(), FALSE);
    EXPECT_EQ(control->GetModemName(), "");
    object->Release();
}

// The handler runs inside Connect, so Disconnect is called while the dial is still on the stack.
// Connect must notice this and return False.
TEST_F(JorvelTest, DisconnectFromAStatusHandlerEndsConnectWithOneFailure)
{
    // The answer would come after 3 seconds, later than the 2 second timeout. Had the timeout
    // ended the dial, an error of its own would stand before the general one.
    m_modem.SetDialReply("CONNECT 33600", 3000);
    bool asked = false;
    m_recorder->hook = [&](const std::string& line, const DISPPARAMS&) {
        // The flag makes the hook act once, although further status events may arrive.
        if (!asked && line.rfind("OnStatus", 0) == 0) {
            asked = true;
            Call(m_control, jorvel::DISPID_Disconnect, {});
        }
    };
    VARIANT ok = Connect(m_control, "Site", "555");
    EXPECT_EQ(ok.boolVal, VARIANT_FALSE);
    EXPECT_EQ(m_recorder->Named("OnError"),
              std::vector<std::string>{"OnError(2, \"Fail to Connect. Please Check Modem and Dialup-Networking!\")"});
    EXPECT_TRUE(m_modem.WaitForHangUps(1, 5000));
}

// A handler calls Connect again while the outer one waits for the modem. The inner call must give
// up without touching the dial in progress.
TEST_F(JorvelTest, AConnectEnteredFromAPumpedMessageReturnsFalseAtOnce)
{
    m_modem.SetDialReply("CONNECT 33600", 400);
    // Starts at a value other than VARIANT_FALSE, so the test also fails if the hook was not run.
    int inner = -1;
    size_t eventsBefore = 0, eventsAfter = 0;
    m_recorder->hook = [&](const std::string& line, const DISPPARAMS&) {
        if (inner < 0 && line.rfind("OnStatus", 0) == 0) {
            // The counts before and after the inner call must match, since a refused Connect
            // raises no event of its own.
            eventsBefore = m_recorder->events.size();
            VARIANT r = Connect(m_control, "Other", "777");
            inner = r.boolVal;
            eventsAfter = m_recorder->events.size();
        }
    };
    VARIANT ok = Connect(m_control, "Site", "555");
    EXPECT_EQ(ok.boolVal, VARIANT_TRUE);
    EXPECT_EQ(inner, VARIANT_FALSE);
    EXPECT_EQ(eventsBefore, eventsAfter);
    // The inner number 777 must not reach the modem.
    EXPECT_EQ(m_modem.Dialled(), std::vector<std::string>{"555"});
}

// Runs in a process of its own: it opens the port named by its first argument, locks it, and holds
// it until its input is closed.
TEST_CHILD_MAIN(hold_port)
{
    // The flags keep the terminal from becoming the child's controlling terminal and keep open
    // from waiting for a carrier.
    int fd = ::open(args.at(0).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return 1;
    std::printf("LOCKED\n");
    // Output to a pipe is buffered, so without the flush the parent would wait for a line that is
    // not sent.
    std::fflush(stdout);
    char c;
    // Blocks until the parent closes the pipe. The lock ends with the process.
    while (::read(0, &c, 1) > 0) {
    }
    return 0;
}

TEST_F(JorvelTest, APortAnotherProcessHoldsGivesPortNotAvailable)
{
    auto child = testsupport::StartChild("hold_port", {QString::fromStdString(m_modem.SlavePath())});
    // The parent must read this line before it dials. Otherwise Connect could reach the port
    // before the lock is taken.
    ASSERT_EQ(testsupport::ReadChildLine(*child), "LOCKED");
    VARIANT ok = Connect(m_control, "Site", "555");
    EXPECT_EQ(ok.boolVal, VARIANT_FALSE);
    const auto errors = m_recorder->Named("OnError");
    ASSERT_EQ(errors.size(), 2u);
    // The 12 characters take in the comma, so the code must be exactly 633, port not available.
    EXPECT_EQ(errors[0].substr(0, 12), "OnError(633,");
    EXPECT_TRUE(m_modem.Dialled().empty());
    // Ends the child's read loop, so that it exits by itself within the wait.
    child->closeWriteChannel();
    child->waitForFinished(5000);
}

// A second control dials the entry while the first is still hanging it up. Its Connect has to give
// up after a limited number of tries instead of looping on the old handle.
TEST_F(JorvelTest, RedialsOfAnEntryNotYetHungUpAreBounded)
{
    ASSERT_TRUE(Connected("Site", "555"));
    IDispatch* second = Create(jorvel::kProgId);
    CRecorder secondEvents(second, JorvelLibrary().pInterfaces[1], jorvel::DIID__DJorvelEvents);
    int secondResult = -1;
    // The second control dials the same entry while the first one's hang-up
    // still holds the line: every dial answers with the old handle.
    QTimer::singleShot(0, [&] { secondResult = Connect(second, "Site", "555").boolVal; });
    Call(m_control, jorvel::DISPID_Disconnect, {});
    EXPECT_EQ(secondResult, VARIANT_FALSE);
    EXPECT_TRUE(secondEvents.Named("OnStatus").empty());
    EXPECT_EQ(secondEvents.Named("OnError"),
              std::vector<std::string>{"OnError(2, \"Fail to Connect. Please Check Modem and Dialup-Networking!\")"});
    // The one dial is the first control's, so the second one's tries did not reach the modem.
    EXPECT_EQ(m_modem.Dialled().size(), 1u);
    second->Release();
}

// Runs one dial inside another, each on its own modem with its own refusal, to show that a control
// reports the error of its own connection.
TEST_F(JorvelTest, TwoControlsOnTwoModemsKeepTheirErrorsApart)
{
    CPtyModem other;
    ASSERT_TRUE(other.IsOpen());
    AddModem("1", "Second Modem", other.SlavePath());
    // This entry names the second modem, so the dial of SiteB goes there, while SiteA is a new
    // entry and uses the first.
    RASENTRYA entry{};
    entry.dwSize = sizeof entry;
    std::snprintf(entry.szLocalPhoneNumber, sizeof entry.szLocalPhoneNumber, "999");
    std::snprintf(entry.szDeviceType, sizeof entry.szDeviceType, "modem");
    std::snprintf(entry.szDeviceName, sizeof entry.szDeviceName, "Second Modem");
    ASSERT_EQ(RasSetEntryPropertiesA(nullptr, "SiteB", &entry, sizeof entry, nullptr, 0), 0u);
    // The outer modem answers after 800 ms and the inner one at once, so the inner dial fails
    // while the outer one is still waiting.
    m_modem.SetDialReply("BUSY", 800);
    other.SetDialReply("NO CARRIER", 0);

    IDispatch* second = Create(jorvel::kProgId);
    CRecorder secondEvents(second, JorvelLibrary().pInterfaces[1], jorvel::DIID__DJorvelEvents);
    bool started = false;
    m_recorder->hook = [&](const std::string& line, const DISPPARAMS&) {
        if (!started && line.rfind("OnStatus", 0) == 0) {
            // Set before the call, because further events of the outer dial may arrive while the
            // inner Connect runs.
            started = true;
            EXPECT_EQ(Connect(second, "SiteB", "999").boolVal, VARIANT_FALSE);
        }
    };
    EXPECT_EQ(Connect(m_control, "SiteA", "555").boolVal, VARIANT_FALSE);
    ASSERT_EQ(m_recorder->Named("OnError").size(), 2u);
    EXPECT_EQ(m_recorder->Named("OnError")[0].substr(0, 12), "OnError(676,");
    ASSERT_EQ(secondEvents.Named("OnError").size(), 2u);
    EXPECT_EQ(secondEvents.Named("OnError")[0].substr(0, 12), "OnError(679,");
    EXPECT_EQ(other.Dialled(), std::vector<std::string>{"999"});
    second->Release();
}

// Sends the status message straight to the control's window procedure, without a dial. The state
// travels in the first message parameter, and the event must carry the matching text.
TEST_F(JorvelTest, MessageThousandReportsTheStateText)
{
    IOleInPlaceLite* inplace = nullptr;
    ASSERT_EQ(m_control->QueryInterface(IID_IOleInPlaceLite, reinterpret_cast<void**>(&inplace)), S_OK);
    inplace->WindowProc(jorvel::WM_JORVEL_STATUS, 0x2000, 0);
    // A state without a text of its own is still reported, with an empty one.
    inplace->WindowProc(jorvel::WM_JORVEL_STATUS, 99, 0);
    inplace->WindowProc(jorvel::WM_JORVEL_STATUS, 13, 0);
    inplace->Release();
    EXPECT_EQ(m_recorder->events,
              (std::vector<std::string>{"OnStatus(8192, \"Connect to remote server successfully!\\nPlease wait...\")",
                                        "OnStatus(99, \"\")",
                                        "OnStatus(13, \"Reauthentication (after callback) is starting. \")"}));
}

// Goes through the registry step by step: no key, a key without the value, then "1" and "0". Of
// these, "1" is the one that gives 1.
TEST_F(JorvelTest, GetStatusReadsTheRemoteAccessComponentValue)
{
    EXPECT_EQ(Call(m_control, jorvel::DISPID_GetStatus, {}).iVal, 0);
    HKEY key = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, jorvel::kRnaKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(Call(m_control, jorvel::DISPID_GetStatus, {}).iVal, 0);
    // The size of 2 counts the digit and its terminating zero, as the registry expects for
    // strings.
    RegSetValueExA(key, "Installed", 0, REG_SZ, reinterpret_cast<const BYTE*>("1"), 2);
    EXPECT_EQ(Call(m_control, jorvel::DISPID_GetStatus, {}).iVal, 1);
    RegSetValueExA(key, "Installed", 0, REG_SZ, reinterpret_cast<const BYTE*>("0"), 2);
    EXPECT_EQ(Call(m_control, jorvel::DISPID_GetStatus, {}).iVal, 0);
    RegCloseKey(key);
}

// The second call finds the entry in place and must succeed as well. Neither call raises an event.
TEST_F(JorvelTest, CreateNewEntryWritesTheServiceEntryOnce)
{
    EXPECT_EQ(Call(m_control, jorvel::DISPID_CreateNewEntry, {}).boolVal, VARIANT_TRUE);
    EXPECT_EQ(PhonebookValue("Qel Service", "PhoneNumber"), "0");
    EXPECT_EQ(PhonebookValue("Qel Service", "DeviceName"), kModemName);
    EXPECT_EQ(Call(m_control, jorvel::DISPID_CreateNewEntry, {}).boolVal, VARIANT_TRUE);
    EXPECT_TRUE(m_recorder->events.empty());
}

// A small script stands in for the system's rundll32 and writes down its arguments. Four numbers
// are passed but three starts are expected, because one of them lies outside the known applets.
TEST_F(JorvelTest, LoadSetupDialogStartsTheThreeAppletsExactly)
{
    const std::string folder = testsupport::Root() + "/cwd";
    // Each start records its arguments in a file of its own, so that starts
    // running at the same time cannot mix their lines.
    testsupport::WriteFile("cwd/rundll32",
                           "#!/bin/sh\nout=\"$(dirname \"$0\")/call.$$\"\n"
                           "for a in \"$@\"; do printf '[%s]' \"$a\"; done > \"$out.tmp\"\n"
                           "mv \"$out.tmp\" \"$out.txt\"\n");
    // The script can be started only with its execute bit set.
    ASSERT_EQ(::chmod((folder + "/rundll32").c_str(), 0755), 0);
    char old[4096];
    ASSERT_NE(::getcwd(old, sizeof old), nullptr);
    // The working directory becomes the script's folder, so that the control's start finds the
    // script there. It is restored before the results are read, as later tests share the process.
    ASSERT_EQ(::chdir(folder.c_str()), 0);
    for (int n : {3, 0, 1, 2})
        Call(m_control, jorvel::DISPID_LoadSetupDialog, {MakeI2(static_cast<SHORT>(n))});
    ASSERT_EQ(::chdir(old), 0);
    std::vector<std::string> lines;
    // The programs run on their own, so the test polls for up to 500 times 10 ms, about five
    // seconds.
    for (int i = 0; i < 500 && lines.size() < 3; ++i) {
        lines.clear();
        QDir dir(QString::fromStdString(folder));
        // The script renames its file to .txt when it is complete, so this pattern skips files
        // that are still being written.
        for (const QString& name : dir.entryList({QStringLiteral("call.*.txt")}, QDir::Files))
            lines.push_back(testsupport::ReadFile("cwd/" + name.toStdString()));
        usleep(10000);
    }
    // The files are listed by process number, which says nothing about the order of the calls, so
    // the lines are sorted before they are compared.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"[shell32.dll,Control_RunDLL][appwiz.cpl,@0,2]",
                                               "[shell32.dll,Control_RunDLL][modem.cpl]",
                                               "[shell32.dll,Control_RunDLL][netcpl.cpl]"}));
}

// Fails twice and connects once, so that both the error path and the good path have run, then
// searches for the password wherever text may have ended up.
TEST_F(JorvelTest, ThePasswordReachesNoEventFileOrLine)
{
    m_modem.SetDialReply("BUSY", 0);
    Connect(m_control, "Site", "555");
    Connect(m_control, "Site", "555");
    m_modem.SetDialReply("CONNECT 33600", 0);
    Connect(m_control, "Site", "555");
    IPersistPropertyBag* persist = nullptr;
    ASSERT_EQ(m_control->QueryInterface(IID_IPersistPropertyBag, reinterpret_cast<void**>(&persist)), S_OK);
    auto* bag = new CPropertyBagLite();
    EXPECT_EQ(persist->Save(bag, TRUE, TRUE), S_OK);
    // The whole text is compared, so any further property in the saved state would fail the test.
    EXPECT_EQ(bag->Text(), "# property bag 1\n_Version=i4:65536\n");
    bag->Release();
    persist->Release();
    for (const std::string& e : m_recorder->events)
        EXPECT_EQ(e.find(kPassword), std::string::npos) << e;
    // Received holds what came in on the line, which is more than the list of commands.
    EXPECT_EQ(m_modem.Received().find(kPassword), std::string::npos);
    for (const char* file : {"registry/HKLM.reg", "registry/HKCU.reg", "drives/c/windows/system32/ras/rasphone.pbk"})
        EXPECT_EQ(testsupport::ReadFile(file).find(kPassword), std::string::npos) << file;
    // Makes sure that the phonebook was really written. A search in an empty file would prove
    // nothing.
    EXPECT_FALSE(testsupport::ReadFile("drives/c/windows/system32/ras/rasphone.pbk").empty());
}

// Hosts the control in a real window to check two things: it draws nothing of its own, and its
// properties verb opens a frame with one page.
TEST(JorvelHostTest, ThePropertiesVerbOpensTheGeneralPageAndTheControlPaintsNothing)
{
    RegisterControls();
    axhost::CAxContainer container;
    std::vector<std::string> lines;
    container.output = [&](const std::string& line) { lines.push_back(line); };
    container.show();
    std::string error;
    ASSERT_TRUE(container.Create(jorvel::kProgId, "", &error)) << error;
    // The window has to be on screen before its picture is taken.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&container));
    // No face: the container's background shows where the control sits.
    const QImage all = container.grab().toImage();
    const QPoint inside = axhost::CAxContainer::kControlRect.center();
    // The mask drops the alpha byte, so only red, green and blue are compared with the background
    // expected at that point.
    EXPECT_EQ(all.pixel(inside) & 0xFFFFFF, axhost::CAxContainer::BackgroundAt(inside.x(), inside.y()) & 0xFFFFFF);

    ASSERT_TRUE(container.RunLine("verb properties"));
    QWidget* frame = container.InPlace()->GetPropertyFrame();
    // An assertion, because a verb that opened no frame would leave a null pointer for the lines
    // below.
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Jorvel Control Properties"));
    auto* tabs = frame->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 1);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("General"));
    auto* page = frame->findChild<QWidget*>(QStringLiteral("JorvelPropPage"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->size(), QSize(375, 100));
    auto* text = page->findChild<QLabel*>();
    ASSERT_NE(text, nullptr);
    EXPECT_FALSE(text->text().isEmpty());
    const QString folder = QStringLiteral(OSTREL_BIN_DIR) + QStringLiteral("/../screenshots");
    QDir().mkpath(folder);
    // The picture is kept for people to look at. No check depends on it.
    frame->grab().save(folder + "/jorvel-property-page.png");
    // The control is taken down while the list that the output hook writes to still exists.
    container.Destroy();
}

// The second control tries an entry that the first has already connected. It gets no handle, but
// it remembers the entry name, and its Disconnect works by that name.
TEST_F(JorvelTest, DisconnectWithoutAHandleHangsUpTheEntryOfTheLastConnect)
{
    ASSERT_TRUE(Connected("Site", "555"));
    IDispatch* second = Create(jorvel::kProgId);
    CRecorder secondEvents(second, jorvel::JorvelLibrary().pInterfaces[1], jorvel::DIID__DJorvelEvents);
    // The entry is connected already: the second control fails and holds no handle.
    EXPECT_EQ(Connect(second, "site", "555").boolVal, VARIANT_FALSE);
    EXPECT_EQ(secondEvents.Named("OnError"),
              std::vector<std::string>{"OnError(2, \"Fail to Connect. Please Check Modem and Dialup-Networking!\")"});
    // The failed Connect must leave the first control's line alone.
    EXPECT_EQ(m_modem.HangUps(), 0);
    // Its Disconnect hangs the entry up by name.
    EXPECT_EQ(Call(second, jorvel::DISPID_Disconnect, {}).boolVal, VARIANT_TRUE);
    EXPECT_TRUE(m_modem.WaitForHangUps(1, 5000));
    second->Release();
}

// The modem reports a lost carrier on a line that is up. The same control then connects again
// without a Disconnect in between.
TEST_F(JorvelTest, ALineThatDroppedIsHungUpBeforeTheNextDial)
{
    ASSERT_TRUE(Connected("Site", "555"));
    // The carrier drops only once the line is up, however slow the machine.
    m_modem.SendLine("NO CARRIER");
    // Until the drop is seen the entry is still connected and a Connect fails;
    // once it is, the dropped line is hung up and the entry dialled again.
    bool connected = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The drop is noticed at some later moment, so Connect is tried every 100 ms for up to 30
    // seconds. Failed tries are expected here.
    while (!connected && std::chrono::steady_clock::now() < deadline) {
        connected = Connect(m_control, "Site", "555").boolVal == VARIANT_TRUE;
        if (!connected)
            usleep(100000);
    }
    // The old line held the port under its lock: the new dial could only open
    // it because the dropped line was hung up first.
    EXPECT_TRUE(connected);
    // One dial before the drop and one after it: the failed tries in the loop sent nothing to the
    // modem.
    EXPECT_EQ(m_modem.Dialled().size(), 2u);
    const std::vector<std::string> commands = m_modem.Commands();
    // Each dial opens the port anew and starts with a reset, so two resets belong to two dials.
    EXPECT_EQ(std::count(commands.begin(), commands.end(), std::string("ATZ")), 2);
}
