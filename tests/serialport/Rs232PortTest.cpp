/*
 * Drives CRs232Port against pseudo-terminals instead of real serial hardware. A CPtyPair enters
 * its slave in ostrel.ini under a COM number, InitPort opens that number, and StartMonitoring
 * starts a reader that hands incoming bytes to Receive, while errors go to the sink set by Wire.
 * Both end up in a tagRECEIVED, whose condition variable lets the test thread wait for them. The
 * assignment and the wiring must therefore be done before InitPort, and monitoring starts only
 * after it. Other tests cover the settings text, the port list and a link made by socat.
 */
#include "serialport/Rs232Port.h"
#include "serialport/SerialPortList.h"

#include "PtyFixture.h"
#include "TempRoot.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

constexpr int kCom = 7;

// What a reader handed over, and the reports it made.
struct tagRECEIVED {
    // Guards bytes and reports, which are filled by callbacks and awaited by the test. The call
    // count is atomic instead, so a test can poll it without the lock.
    std::mutex mutex;
    std::condition_variable changed;
    std::string bytes;
    std::vector<std::string> reports;
    std::atomic<int> calls{0};

    // Returns false when the limit passes first. The condition is checked before sleeping, so
    // bytes that arrived before the call count too.
    bool WaitFor(std::size_t size, std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, [&] { return bytes.size() >= size; });
    }
    bool WaitForReports(std::size_t count)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return reports.size() >= count; });
    }
};

// The owner is the pointer given to InitPort, so each test must pass its tagRECEIVED there. The
// data is copied under the lock before the waiting test is woken.
int Receive(void* owner, int, int count, const unsigned char* data)
{
    auto* r = static_cast<tagRECEIVED*>(owner);
    ++r->calls;
    std::lock_guard lock(r->mutex);
    r->bytes.append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(count));
    r->changed.notify_all();
    return count;
}

// Must run before InitPort, which can already report a refused setting to the sink.
void Wire(CRs232Port& port, tagRECEIVED& received)
{
    port.SetCallback(Receive);
    port.SetErrorSink([&received](const std::string& text) {
        std::lock_guard lock(received.mutex);
        received.reports.push_back(text);
        received.changed.notify_all();
    });
}

termios LineOf(const CRs232Port& port)
{
    termios tio{};
    // An EXPECT, because the ASSERT macros return without a value and do not compile in a function
    // that returns one.
    EXPECT_EQ(::tcgetattr(port.Descriptor(), &tio), 0);
    return tio;
}

} // namespace

TEST(Rs232PortTest, SettingsTexts)
{
    // The stop bits are printed in their shortest form: 1.0f gives "1", and 1.5f keeps its
    // fraction.
    EXPECT_EQ(CRs232Port::SettingsText(9600, 'N', 8, 1.0f), "baud=9600 parity=N data=8 stop=1");
    EXPECT_EQ(CRs232Port::SettingsText(2400, 'E', 7, 1.5f), "baud=2400 parity=E data=7 stop=1.5");
    EXPECT_EQ(CRs232Port::SettingsText(921600, 'S', 5, 2.0f), "baud=921600 parity=S data=5 stop=2");
}

TEST(Rs232PortTest, BuildCommDcbReadsTheSettingsText)
{
    win::DCB dcb{};
    ASSERT_TRUE(win::BuildCommDCBA("baud=19200 parity=M data=6 stop=1.5", &dcb));
    EXPECT_EQ(dcb.BaudRate, 19200u);
    EXPECT_EQ(dcb.Parity, win::MARKPARITY);
    EXPECT_EQ(dcb.ByteSize, 6);
    EXPECT_EQ(dcb.StopBits, win::ONE5STOPBITS);
    // Refused in turn: an unknown parity letter, a stop bit count other than 1, 1.5 or 2, and a
    // text with no settings in it.
    EXPECT_FALSE(win::BuildCommDCBA("baud=19200 parity=X data=6 stop=1", &dcb));
    EXPECT_FALSE(win::BuildCommDCBA("baud=19200 parity=N data=6 stop=3", &dcb));
    EXPECT_FALSE(win::BuildCommDCBA("nonsense", &dcb));
}

TEST(Rs232PortTest, LineSettingsReachThePort)
{
    struct Case {
        int baud;
        char parity;
        int data;
        float stop;
        int flow;
        // Bits of c_cflag that must be on and bits that must be off, then the exact state of IXON
        // and IXOFF. Flow 1 expects CRTSCTS, flow 2 expects IXON and IXOFF, and flow 0 expects
        // none of them.
        tcflag_t cflagSet, cflagClear, iflagSet;
        speed_t speed;
    };
    // A pseudo-terminal drops PARENB (it has no parity to check); the kind
    // of parity stays visible in PARODD and CMSPAR.
    const Case cases[] = {
        {9600, 'N', 8, 1.0f, 0, CS8, PARODD | CMSPAR | CSTOPB | CRTSCTS, 0, B9600},
        {115200, 'O', 7, 2.0f, 1, CS7 | PARODD | CSTOPB | CRTSCTS, CMSPAR, 0, B115200},
        {2400, 'E', 6, 1.0f, 2, CS6, PARODD | CMSPAR | CRTSCTS, IXON | IXOFF, B2400},
        {921600, 'M', 8, 1.0f, 0, CS8 | CMSPAR | PARODD, CSTOPB, 0, B921600},
        {4800, 'S', 5, 1.5f, 0, CS5 | CMSPAR | CSTOPB, PARODD, 0, B4800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.baud);
        // A new pair for each row replaces the COM7 entry in ostrel.ini. It is declared before the
        // port, so the master end stays open for as long as the port exists.
        CPtyPair pty(kCom);
        CRs232Port port;
        tagRECEIVED received;
        Wire(port, received);
        ASSERT_TRUE(port.InitPort(&received, kCom, c.baud, c.parity, c.data, c.stop, c.flow, win::EV_RXCHAR));
        // The message is evaluated only when the check fails, so reports[0] is not touched while
        // the list is empty.
        EXPECT_TRUE(received.reports.empty()) << received.reports[0];
        const termios tio = LineOf(port);
        EXPECT_EQ(tio.c_cflag & c.cflagSet, c.cflagSet);
        EXPECT_EQ(tio.c_cflag & c.cflagClear, 0u);
        EXPECT_EQ(tio.c_iflag & (IXON | IXOFF), c.iflagSet);
        EXPECT_EQ(::cfgetispeed(&tio), c.speed);
        EXPECT_EQ(port.GetDCB().BaudRate, static_cast<win::DWORD>(c.baud));
        port.ClosePort();
    }
}

TEST(Rs232PortTest, APortInUseOrMissingGivesFalseWithoutABox)
{
    CPtyPair pty(kCom);
    CRs232Port first, second, missing;
    tagRECEIVED received;
    Wire(first, received);
    Wire(second, received);
    Wire(missing, received);
    ASSERT_TRUE(first.InitPort(&received, kCom, 9600, 'N', 8, 1.0f, 0, win::EV_RXCHAR));
    EXPECT_FALSE(second.InitPort(&received, kCom, 9600, 'N', 8, 1.0f, 0, win::EV_RXCHAR));
    // COM31 has no entry in ostrel.ini, so it falls back to the system name, whose number is one
    // lower.
    EXPECT_FALSE(missing.InitPort(&received, 31, 9600, 'N', 8, 1.0f, 0, win::EV_RXCHAR));  // /dev/ttyS30
    EXPECT_TRUE(received.reports.empty());
    first.ClosePort();
    // Freed, the port opens for the next one.
    EXPECT_TRUE(second.InitPort(&received, kCom, 9600, 'N', 8, 1.0f, 0, win::EV_RXCHAR));
}

TEST(Rs232PortTest, ARefusedSettingIsReportedAndTheReaderStillWorks)
{
    CPtyPair pty(kCom);
    CRs232Port port;
    tagRECEIVED received;
    Wire(port, received);
    // One and a half stop bits are refused with 8 data bits, though the test above accepts them
    // with 5. InitPort still returns true, since the port itself is open.
    EXPECT_TRUE(port.InitPort(&received, kCom, 9600, 'N', 8, 1.5f, 0, win::EV_RXCHAR));
    ASSERT_EQ(received.reports.size(), 1u);
    // rfind with position 0 can match only at the start, so this tests the beginning of the
    // report.
    EXPECT_EQ(received.reports[0].rfind("WARNING:  SetCommState() Failed with the following error: \n", 0), 0u)
        << received.reports[0];
    EXPECT_NE(received.reports[0].find("\nPort: 7\n"), std::string::npos);
    ASSERT_TRUE(port.StartMonitoring());
    ASSERT_TRUE(pty.Write("after refusal"));
    EXPECT_TRUE(received.WaitFor(13));
    EXPECT_EQ(received.bytes, "after refusal");
}

TEST(Rs232PortTest, BytesArriveInOrderAndCloseWhileFlowingReturns)
{
    CPtyPair pty(kCom);
    CRs232Port port;
    tagRECEIVED received;
    Wire(port, received);
    ASSERT_TRUE(port.InitPort(&received, kCom, 115200, 'N', 8, 1.0f, 0, win::EV_RXCHAR));
    ASSERT_TRUE(port.StartMonitoring());
    std::string sent;
    for (int i = 0; i < 2000; ++i)
        sent += "line " + std::to_string(i) + "\r\n";
    // The 2000 lines make 20,890 bytes: 7 fixed bytes per line plus 6,890 digits. The reader must
    // already be running, because a pseudo-terminal buffers only a limited amount and a blocking
    // write could stall.
    ASSERT_TRUE(pty.Write(sent));
    ASSERT_TRUE(received.WaitFor(sent.size()));
    EXPECT_EQ(received.bytes, sent);

    std::atomic<bool> stop{false};
    std::thread writer([&] {
        ::fcntl(pty.Master(), F_SETFL, O_NONBLOCK);
        // The master was made non-blocking so that write returns even when nobody reads any more.
        // A blocked write would never look at stop again, and the join below would hang.
        while (!stop)
            [[maybe_unused]] ssize_t n = ::write(pty.Master(), "xxxxxxxx", 8);
    });
    while (received.calls < 20)
        std::this_thread::yield();
    // Called while the writer is still sending: closing must end the reader without waiting for
    // the line to fall quiet.
    port.ClosePort();
    EXPECT_FALSE(port.IsRunning());
    EXPECT_EQ(port.ExitCode(), CRs232Port::kReaderExitCode);
    // Taken while the writer still runs, so a callback made after ClosePort would show up as a
    // higher count at the end.
    const int calls = received.calls;
    stop = true;
    writer.join();
    EXPECT_EQ(received.calls, calls);  // nothing after ClosePort
}

TEST(Rs232PortTest, AVanishedDeviceIsReportedOnceAndCloseStillEnds)
{
    CPtyPair pty(kCom);
    CRs232Port port;
    tagRECEIVED received;
    Wire(port, received);
    ASSERT_TRUE(port.InitPort(&received, kCom, 9600, 'N', 8, 1.0f, 0, win::EV_RXCHAR));
    ASSERT_TRUE(port.StartMonitoring());
    // Closing the master hangs up the slave, as when an adapter is unplugged.
    pty.CloseMaster();
    ASSERT_TRUE(received.WaitForReports(1));
    // The reader now waits only for shutdown: no further reports come.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(received.reports.size(), 1u);
    // The error does not end the reader thread; only ClosePort does.
    EXPECT_TRUE(port.IsRunning());
    port.ClosePort();
    EXPECT_FALSE(port.IsRunning());
}

TEST(Rs232PortTest, AssignedPortsAreListedUnderTheirNumber)
{
    CPtyPair pty(5);
    std::vector<tagSERIALPORTINFO> ports;
    tagSERIALPORTSOURCE source;
    // With no devices to find there, the one port listed must come from the COM5 entry in
    // ostrel.ini.
    source.strClassFolder = testsupport::Root();  // an empty class folder
    ListSerialPorts(ports, 0, source);
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_EQ(ports[0].strDevicePath, pty.Slave());
    EXPECT_EQ(ports[0].nPortNumber, 5);
    EXPECT_EQ(ports[0].strFriendlyName, "Serial Port (COM5)");
    EXPECT_EQ(win::ComDevicePath(5), pty.Slave());
    EXPECT_EQ(win::ComNumberOfDevice(pty.Slave()), 5);
    // COM6 has no entry, so it maps to the system name, counted from 0: 6 - 1 = 5.
    EXPECT_EQ(win::ComDevicePath(6), "/dev/ttyS5");
}

TEST(Rs232PortTest, PortNumbersComeFromTheLastBrackets)
{
    // A result of 0 means no number was found: the bracket is not closed, there is none, or no
    // digits follow COM. In "A (x) (COM3)" the earlier bracket is passed over.
    const std::pair<const char*, int> cases[] = {
        {"USB Serial Port (COM12)", 12}, {"A (x) (COM3)", 3}, {"(COM7", 0}, {"Port", 0}, {"Port (COM)", 0},
    };
    for (const auto& [friendly, number] : cases) {
        tagSERIALPORTINFO port{};
        port.strFriendlyName = friendly;
        FinishSerialPortInfo(port);
        EXPECT_EQ(port.nPortNumber, number) << friendly;
    }
}

// Both ends are ttys opened by path, as the capture program and a POS device
// would have them: the port reads what is written into the other end.
TEST(Rs232PortTest, AnAssignmentReachesASocatLink)
{
    const QString socat = QStandardPaths::findExecutable("socat");
    if (socat.isEmpty())
        FAIL() << "socat is not installed (scripts/setup-deps.sh installs it)";
    const std::string a = testsupport::Root() + "/ttyA", b = testsupport::Root() + "/ttyB";
    QProcess link;
    link.start(socat, {QString::fromStdString("pty,raw,echo=0,link=" + a),
                       QString::fromStdString("pty,raw,echo=0,link=" + b)});
    // This only shows that the process runs; socat creates its two links a little later, so the
    // loop below waits for both. If they never appear, the loop ends at the deadline and InitPort
    // fails the test.
    ASSERT_TRUE(link.waitForStarted(5000));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((::access(a.c_str(), F_OK) != 0 || ::access(b.c_str(), F_OK) != 0) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    win::WritePrivateProfileStringA("Serial", "COM9", a.c_str(), win::DataPath("ostrel.ini").c_str());

    CRs232Port port;
    tagRECEIVED received;
    Wire(port, received);
    ASSERT_TRUE(port.InitPort(&received, 9, 9600, 'N', 8, 1.0f, 0, win::EV_RXCHAR));
    ASSERT_TRUE(port.StartMonitoring());
    // O_NOCTTY keeps this terminal from becoming the controlling terminal of the test process.
    const int other = ::open(b.c_str(), O_WRONLY | O_NOCTTY);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::write(other, "SALE 12.50\r\n", 12), 12);
    EXPECT_TRUE(received.WaitFor(12));
    EXPECT_EQ(received.bytes, "SALE 12.50\r\n");
    ::close(other);
    // The port closes before socat ends, so the reader does not see its device vanish. Waiting for
    // the process then keeps the QProcess from being destroyed while it still runs.
    port.ClosePort();
    link.terminate();
    link.waitForFinished(5000);
}
