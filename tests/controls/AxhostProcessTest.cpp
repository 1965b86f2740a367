// axhost as a real process: registration, type information, a script over
// each control, and the saved face.

#include "ControlsSupport.h"
#include "JorvelIds.h"
#include "ProgramRun.h"
#include "PtyModem.h"
#include "TempRoot.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QProcess>

#include <QDeadlineTimer>
#include <QThread>

#include <csignal>
#include <fstream>
#include <sstream>

using namespace controlstest;

namespace {

// What one axhost run leaves behind. The exit code stays -1 when the process never started, so a
// check for 0 or for 1 fails in that case too.
struct tagRUN {
    int exitCode = -1;
    std::string out;
};

// Runs axhost to its end and hands back its exit code and standard output. Failures are added with
// ADD_FAILURE because gtest's fatal ASSERT macros need a void function; the caller therefore goes
// on with whatever the result holds.
tagRUN RunAxhost(const QStringList& args, int timeoutMs = 60000)
{
    QProcess p;
    p.setProgram(QStringLiteral(OSTREL_BIN_DIR) + "/axhost");
    p.setArguments(args);
    // Standard error stays out of the captured text, so the exact comparisons in the tests see
    // standard output alone.
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start();
    tagRUN r;
    if (!p.waitForStarted(10000)) {
        ADD_FAILURE() << "axhost did not start";
        return r;
    }
    if (!p.waitForFinished(timeoutMs)) {
        // After the timeout the process is killed and waited for again, so no axhost outlives the
        // call and the output it had already written can still be read.
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << "axhost did not finish";
    }
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput().toStdString();
    return r;
}

// Reads a whole expected-output file from the test data directory. A file that can't be opened
// gives an empty string, which shows up as a mismatch in the comparison.
std::string Golden(const char* name)
{
    std::ifstream in(std::string(OSTREL_TEST_DATA_DIR) + "/" + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Screenshot(const char* name)
{
    const QString folder = QStringLiteral(OSTREL_BIN_DIR) + QStringLiteral("/../screenshots");
    // Saving an image doesn't create directories, so the folder is made first; mkpath also
    // succeeds when it already exists.
    QDir().mkpath(folder);
    return (folder + "/" + name).toStdString();
}

// Registers both control libraries through axhost itself. Every test here starts with it, so none
// relies on another having run before. A failed ASSERT leaves only this function: the calling test
// continues.
void Register()
{
    for (const std::string& path : {ZandrikPath(), JorvelPath()}) {
        tagRUN r = RunAxhost({"--register", QString::fromStdString(path)});
        ASSERT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, "DllRegisterServer 0x00000000\n");
    }
}

} // namespace

TEST(AxhostProcessTest, RegistersBothControlsAndPrintsTheirTypeInformation)
{
    Register();
    tagRUN z = RunAxhost({"--typeinfo", "Zandrik.OstrelCalc"});
    EXPECT_EQ(z.exitCode, 0);
    EXPECT_EQ(z.out, Golden("zandrik.typeinfo"));
    tagRUN j = RunAxhost({"--typeinfo", "JORVEL.JorvelCtrl.1"});
    EXPECT_EQ(j.out, Golden("jorvel.typeinfo"));
    // An unknown control name and a library path that doesn't exist both have to end with status
    // 1.
    tagRUN none = RunAxhost({"--typeinfo", "No.Such"});
    EXPECT_EQ(none.exitCode, 1);
    tagRUN bad = RunAxhost({"--register", "/nonexistent/lib.so"});
    EXPECT_EQ(bad.exitCode, 1);
}

TEST(AxhostProcessTest, AScriptDrivesTheCalendarAndTheFaceIsSaved)
{
    Register();
    // The script covers plain and typed values (i4:), a member called by number instead of name,
    // and a name in another letter case (dd, reported as DD). A failing line doesn't stop the run:
    // the lines after GetExistDay 31 still execute.
    testsupport::WriteFile("calendar.script",
                           "put DateValue2 \"20040215\"\n"
                           "get DateValue2\n"
                           "put DateColor 0x00FFFFFF\n"
                           "put YearColor i4:65535\n"
                           "get ArrowColor\n"
                           "call SetExistDay 9 1\n"
                           "call GetExistDay 9\n"
                           "call GetExistDay 31\n"
                           "call DateUpDown 0\n"
                           "get DateValue2\n"
                           "call #0x6003001E 2\n"
                           "get dd\n"
                           "put Font 1\n"
                           "call NoSuchMember\n");
    const std::string picture = testsupport::Root() + "/face.png";
    tagRUN r = RunAxhost({"Zandrik.OstrelCalc", "--script", QString::fromStdString(testsupport::Root() + "/calendar.script"),
                          "--grab", QString::fromStdString(picture)});
    EXPECT_EQ(r.exitCode, 1);  // the last two lines fail on purpose
    // The whole output is compared, so order counts: change notices and events come before the
    // result line of the call that raised them. The date goes from 20040215 to 20040208 with
    // DateUpDown 0, seven days back, then argument 2 moves it one day on, hence DD = 9.
    // ArrowColor, which the script never sets, prints in decimal: 8438015 is 0x0080C0FF.
    EXPECT_EQ(r.out, "changed DateValue2\n"
                     "put DateValue2 ok\n"
                     "get DateValue2 = \"20040215\"\n"
                     "changed DateColor\n"
                     "put DateColor ok\n"
                     "changed YearColor\n"
                     "put YearColor ok\n"
                     "get ArrowColor = 8438015\n"
                     "call SetExistDay = Empty\n"
                     "call GetExistDay = 1\n"
                     "call GetExistDay failed 0x80020009 0x800A0009 (Subscript out of range)\n"
                     "changed DateValue\n"
                     "event Click()\n"
                     "call DateUpDown = Empty\n"
                     "get DateValue2 = \"20040208\"\n"
                     "changed DateValue\n"
                     "event Click()\n"
                     "call DateUpDown = Empty\n"
                     "get DD = 9\n"
                     "put Font failed 0x80020003\n"
                     "call NoSuchMember failed (unknown name)\n"
                     "grab ok\n");
    QImage face(QString::fromStdString(picture));
    // A missing or unreadable picture stops the test here, before its size is checked and a copy
    // is stored with the screenshots.
    ASSERT_FALSE(face.isNull());
    EXPECT_EQ(face.size(), QSize(272, 232));
    face.save(QString::fromStdString(Screenshot("axhost-zandrik.png")));
}

TEST(AxhostProcessTest, TheDialUpControlDialsAndNeverPrintsThePassword)
{
    Register();
    testsupport::CPtyModem modem;
    ASSERT_TRUE(modem.IsOpen());
    // The control finds the modem under this name, and its port is the pseudo-terminal's slave
    // side. The modem object must live until the dialled numbers are read below.
    AddModem("0", "Test Modem", modem.SlavePath());
    testsupport::WriteFile("dial.script",
                           "call Initialize\n"
                           "call GetModemName\n"
                           "call Connect \"Site\" \"5551234\" \"operator\" \"pw-S3CRET-91\"\n"
                           "call Disconnect\n"
                           "message 1000 99\n"
                           "call GetStatus\n"
                           "save \"" + testsupport::Root() + "/jorvel.bag\"\n");
    tagRUN r = RunAxhost({"JORVEL.JorvelCtrl.1", "--script", QString::fromStdString(testsupport::Root() + "/dial.script"),
                          "--grab", QString::fromStdString(Screenshot("axhost-jorvel.png"))});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out.find("pw-S3CRET-91"), std::string::npos);
    EXPECT_NE(r.out.find("call Initialize = True\ncall GetModemName = \"Test Modem\"\n"), std::string::npos) << r.out;
    // These lines must follow one another without a gap. OnStatus appears before Connect's own
    // result, so it is raised during the call, and the line break inside its text is printed as a
    // backslash and n. The posted message 1000 with 99 raises OnStatus(99), yet GetStatus still
    // gives 0.
    EXPECT_NE(r.out.find("event OnStatus(8192, \"Connect to remote server successfully!\\nPlease wait...\")\n"
                         "call Connect = True\n"
                         "call Disconnect = True\n"
                         "event OnStatus(99, \"\")\n"
                         "message 1000 = 0\n"
                         "call GetStatus = 0\n"
                         "save ok\n"),
              std::string::npos)
        << r.out;
    // Exactly one number may have been dialled, the one given to Connect.
    EXPECT_EQ(modem.Dialled(), std::vector<std::string>{"5551234"});
    // The exact match also shows that none of Connect's arguments, the password included, ends up
    // in the saved properties.
    EXPECT_EQ(testsupport::ReadFile("jorvel.bag"), "# property bag 1\n_Version=i4:65536\n");
}

namespace {

// Whether a process has a handler of its own for the signal (its SigCgt mask).
bool CatchesSignal(qint64 pid, int signal)
{
    // If the process is gone the file can't be opened, no line is read and the answer is false.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("SigCgt:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
    return false;
}

} // namespace

// SIGTERM and SIGINT end the host by its own exit (status 0), whether it
// shows the control alone, runs a script, or has the property sheet open.
TEST(AxhostProcessTest, EndsOnSigtermOrSigintByItsOwnExit)
{
    Register();
    // The long wait keeps the script from finishing, so the host is still running with the sheet
    // open when the signal arrives.
    testsupport::WriteFile("sheet.script", "verb properties\nwait 600000\n");
    const QString script = QString::fromStdString(testsupport::Root() + "/sheet.script");
    struct {
        const char* name;
        QStringList args;
        int signal;
        const char* ready; // the line printed once the window is as wanted
    } cases[] = {
        {"the control alone", {"Zandrik.OstrelCalc"}, SIGTERM, nullptr},
        {"the property sheet open", {"Zandrik.OstrelCalc", "--script", script}, SIGTERM, "verb properties ok"},
        {"interrupted", {"JORVEL.JorvelCtrl.1"}, SIGINT, nullptr},
        {"interrupted with the sheet open", {"JORVEL.JorvelCtrl.1", "--script", script}, SIGINT,
         "verb properties ok"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto host = testsupport::StartProgram(OSTREL_BIN_DIR "/axhost", c.args);
        ASSERT_EQ(host->state(), QProcess::Running);
        QDeadlineTimer deadline(20000);
        std::string out;
        bool ready = false;
        // Waits until the host is ready for the signal, giving up at the deadline or when the host
        // exits early.
        while (!ready && !deadline.hasExpired() && host->state() == QProcess::Running) {
            if (c.ready) {
                host->waitForReadyRead(100);
                // Output can arrive in pieces, so it is collected and the whole text searched each
                // time.
                out += host->readAllStandardOutput().toStdString();
                ready = out.find(c.ready) != std::string::npos;
            } else {
                // Without a script there is no line to wait for. Until the handler is installed,
                // the signal's default action would end the process, and the test would fail
                // merely for being too early.
                ready = CatchesSignal(host->processId(), c.signal);
                if (!ready)
                    QThread::msleep(20); // polling the process's own state; nothing to wait on
            }
        }
        if (!ready) {
            ADD_FAILURE() << (c.ready ? "never printed: " + std::string(c.ready) + "\n" + out
                                      : std::string("axhost has no handler for the signal"));
            // The host is removed and the loop moves on, so one case that never got ready doesn't
            // hide the results of the others.
            host->kill();
            host->waitForFinished(5000);
            continue;
        }
        const testsupport::tagSIGTERMEND end = testsupport::EndWithSignal(*host, c.signal);
        EXPECT_TRUE(end.bEnded);
        EXPECT_TRUE(end.bClean) << "ended by the signal (" << host->exitStatus() << ", " << host->exitCode()
                                << "), not by its own exit\n"
                                << end.strError;
    }
}
