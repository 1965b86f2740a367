#include "Windows.h"
#include "ChildProcess.h"
#include "TempRoot.h"
#include "internal/LocalSocket.h"
#include "internal/WindowRecord.h"
#include "internal/WindowWire.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <fstream>
#include <iostream>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <set>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace win;
using namespace std::chrono_literals;

namespace {

constexpr UINT kAdd = WM_USER + 1;          // returns wParam + lParam
constexpr UINT kDouble = WM_USER + 2;       // returns lParam * 2
constexpr UINT kHang = WM_USER + 3;         // sleeps wParam ms, returns 7
constexpr UINT kCallback = WM_USER + 4;     // sends kEcho(lParam) to window wParam, returns its result + 1
constexpr UINT kEcho = WM_USER + 5;         // returns wParam + 1000
constexpr UINT kStartMutual = WM_USER + 6;  // sends kEcho to window wParam kMutualRounds times
constexpr UINT WM_SETUP_CLOSED = 2046;
constexpr int kMutualRounds = 200;

using Clock = std::chrono::steady_clock;

long long ElapsedMs(Clock::time_point since)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

std::string Hex(const void* data, std::size_t size)
{
    std::string out;
    char buf[4];
    for (std::size_t i = 0; i < size; ++i) {
        std::snprintf(buf, sizeof(buf), "%02x", static_cast<const unsigned char*>(data)[i]);
        out += buf;
    }
    return out;
}

unsigned long long Fnv(const void* data, std::size_t size)
{
    unsigned long long h = 1469598103934665603ull;
    for (std::size_t i = 0; i < size; ++i)
        h = (h ^ static_cast<const unsigned char*>(data)[i]) * 1099511628211ull;
    return h;
}

// The handler of the test peers: a little arithmetic, and a report on
// standard output of what only the peer can see.
LRESULT PeerHandler(HWND, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case kAdd:
        return static_cast<LRESULT>(wParam) + lParam;
    case kDouble:
        return lParam * 2;
    case kHang:
        std::cout << "hanging" << std::endl;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<WPARAM>(wParam, 10000)));
        return 7;
    case kCallback:
        return SendMessageA(static_cast<HWND>(wParam), kEcho, static_cast<WPARAM>(lParam), 0) + 1;
    case kEcho:
        return static_cast<LRESULT>(wParam) + 1000;
    case kStartMutual: {
        int ok = 0;
        for (int i = 0; i < kMutualRounds; ++i) {
            DWORD_PTR r = 0;
            if (SendMessageTimeoutA(static_cast<HWND>(wParam), kEcho, i, 0, SMTO_NORMAL, 10000, &r)
                && r == static_cast<DWORD_PTR>(i + 1000))
                ++ok;
        }
        std::cout << "mutual " << ok << std::endl;
        return 0;
    }
    case WM_COPYDATA: {
        const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        if (cds->cbData <= 64)
            std::cout << "copy " << cds->dwData << " [" << Hex(cds->lpData, cds->cbData) << "]" << std::endl;
        else
            std::cout << "copy " << cds->dwData << " " << cds->cbData << " " << Fnv(cds->lpData, cds->cbData) << std::endl;
        return cds->cbData;
    }
    case WM_SETUP_CLOSED:
        std::cout << "posted " << msg << " " << wParam << " " << lParam << std::endl;
        return 0;
    case WM_CLOSE:
        std::cout << "closing" << std::endl;
        QCoreApplication::quit();
        return 0;
    default:
        return 0;
    }
}

// Reads a line from a child while this thread keeps handling messages sent
// to its windows (the child may be sending to us meanwhile).
std::string ReadLinePumping(QProcess& child, int timeoutMs = 20000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!child.canReadLine() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (!child.canReadLine())
            child.waitForReadyRead(10);
    }
    if (!child.canReadLine())
        return {};
    QByteArray line = child.readLine();
    return line.trimmed().toStdString();
}

// Runs the event loop until the predicate holds or the time is up.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 10000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

HWND ReadReady(QProcess& child)
{
    std::string line = testsupport::ReadChildLine(child);
    if (line.rfind("ready ", 0) != 0) {
        ADD_FAILURE() << "child said '" << line << "'";
        return 0;
    }
    return static_cast<HWND>(std::atoll(line.c_str() + 6));
}

// A window of this test, unregistered when the test ends.
class CScopedWindow {
public:
    CScopedWindow(const std::string& title, const std::string& cls, CWindowHandler handler)
        : m_hwnd(RegisterTopLevelWindow(title, cls, std::move(handler)))
    {
    }
    ~CScopedWindow()
    {
        if (m_hwnd)
            UnregisterWindow(m_hwnd);
    }
    CScopedWindow(const CScopedWindow&) = delete;
    CScopedWindow& operator=(const CScopedWindow&) = delete;
    HWND Get() const { return m_hwnd; }

private:
    HWND m_hwnd;
};

std::string RecordPath(HWND hwnd)
{
    return testsupport::Root() + "/run/windows/" + std::to_string(hwnd) + ".window";
}

} // namespace

// A program with a top-level window: args title, class. Prints "ready <hwnd>",
// then serves messages until WM_CLOSE (or a minute has passed).
TEST_CHILD_MAIN(PeerWindow)
{
    HWND hwnd = RegisterTopLevelWindow(args.at(0), args.size() > 1 ? args[1] : std::string(), PeerHandler);
    std::cout << "ready " << hwnd << std::endl;
    if (!hwnd)
        return 1;
    QTimer::singleShot(60000, [] { QCoreApplication::exit(2); });
    return QCoreApplication::exec();
}

// Looks a window up by title and sends it kAdd(wParam, lParam): prints
// "found <hwnd> <result>".
TEST_CHILD_MAIN(FindAndSend)
{
    HWND hwnd = FindWindowA(nullptr, args.at(0).c_str());
    DWORD_PTR result = 0;
    if (hwnd)
        SendMessageTimeoutA(hwnd, kAdd, std::stoull(args.at(1)), std::stoll(args.at(2)), SMTO_NORMAL, 10000, &result);
    std::cout << "found " << hwnd << " " << static_cast<LRESULT>(result) << std::endl;
    return 0;
}

// One window at a time, each closing itself on WM_CLOSE; with it the
// program's last window goes, and the listener behind it. Prints
// "ready <hwnd>" for each new window.
TEST_CHILD_MAIN(SelfClosingWindows)
{
    // On one processor the woken window thread tends to run before the
    // listener finishes its turn, which is the order that matters here.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu() >= 0 ? sched_getcpu() : 0, &one);
    sched_setaffinity(0, sizeof(one), &one);
    std::function<void()> open;
    open = [&open] {
        auto self = std::make_shared<HWND>(0);
        *self = RegisterTopLevelWindow("Closer", "CloserClass", [self, &open](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
            if (msg == WM_CLOSE) {
                UnregisterWindow(*self);
                QTimer::singleShot(0, open);
            }
            return 0;
        });
        std::cout << "ready " << *self << std::endl;
    };
    open();
    QTimer::singleShot(60000, [] { QCoreApplication::exit(2); });
    return QCoreApplication::exec();
}

// A posted message that ends its window at once was still delivered: the
// poster hears so even though the listener that took it stops right after.
TEST(WindowDirectory, APostThatEndsTheLastWindowIsStillReportedDelivered)
{
    auto child = testsupport::StartChild("SelfClosingWindows", {});
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        const HWND hwnd = ReadReady(*child);
        ASSERT_NE(hwnd, 0);
        ASSERT_TRUE(PostMessageA(hwnd, WM_CLOSE, 0, 0)) << "error " << GetLastError();
    }
}

TEST(WindowDirectory, FindSendPostAndCopyDataAcrossProcesses)
{
    auto child = testsupport::StartChild("PeerWindow", {"DVR", "DvrMainClass"});
    HWND hwnd = ReadReady(*child);
    ASSERT_GE(hwnd, internal::FIRST_WINDOW_HANDLE);

    EXPECT_EQ(FindWindowA(nullptr, "DVR"), hwnd);
    EXPECT_EQ(FindWindowA(nullptr, "dvr"), hwnd) << "Windows compares titles without regard to case";
    EXPECT_EQ(FindWindowA("dvrmainclass", nullptr), hwnd);
    EXPECT_EQ(FindWindowA("DvrMainClass", "DVR"), hwnd);
    EXPECT_EQ(FindWindowA(nullptr, "DV"), 0) << "whole titles only";
    EXPECT_EQ(FindWindowA(nullptr, "DVR "), 0);
    EXPECT_EQ(FindWindowA("OtherClass", "DVR"), 0);
    EXPECT_TRUE(IsWindow(hwnd));
    DWORD pid = 0;
    DWORD tid = GetWindowThreadProcessId(hwnd, &pid);
    EXPECT_EQ(pid, static_cast<DWORD>(child->processId()));
    EXPECT_EQ(tid, pid) << "the child registered from its main thread";
    char title[16];
    EXPECT_EQ(GetWindowTextA(hwnd, title, sizeof(title)), 3);
    EXPECT_STREQ(title, "DVR");
    EXPECT_EQ(GetWindowTextA(hwnd, title, 3), 2);
    EXPECT_STREQ(title, "DV");

    // Synchronous sends return the handler's result; lParam is a full 64-bit integer.
    EXPECT_EQ(SendMessageA(hwnd, kAdd, 40, 2), 42);
    EXPECT_EQ(SendMessageA(hwnd, kDouble, 0, 0x123456789ALL), 0x2468ACF134LL);
    EXPECT_EQ(SendMessageA(hwnd, kDouble, 0, -5), -10);
    DWORD_PTR result = 0;
    EXPECT_NE(SendMessageTimeoutA(hwnd, kAdd, 1, 2, SMTO_ABORTIFHUNG, 5000, &result), 0);
    EXPECT_EQ(result, 3u);

    // Posted messages arrive, in order.
    EXPECT_TRUE(PostMessageA(hwnd, WM_SETUP_CLOSED, 3, 0));
    EXPECT_TRUE(PostMessageA(hwnd, WM_SETUP_CLOSED, 2, -1));
    EXPECT_EQ(testsupport::ReadChildLine(*child), "posted 2046 3 0");
    EXPECT_EQ(testsupport::ReadChildLine(*child), "posted 2046 2 -1");

    // WM_COPYDATA carries dwData and every byte, NULs included.
    const char bytes[] = {'a', '\0', 'b', '\xff', '\0'};
    COPYDATASTRUCT cds {2, sizeof(bytes), const_cast<char*>(bytes)};
    EXPECT_EQ(SendMessageA(hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), 5);
    EXPECT_EQ(testsupport::ReadChildLine(*child), "copy 2 [610062ff00]");
    COPYDATASTRUCT empty {7, 0, nullptr};
    EXPECT_EQ(SendMessageA(hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&empty)), 0);
    EXPECT_EQ(testsupport::ReadChildLine(*child), "copy 7 []");
    std::string big(3 * 1024 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 31 + (i >> 11));
    COPYDATASTRUCT large {9, static_cast<DWORD>(big.size()), big.data()};
    EXPECT_EQ(SendMessageA(hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&large)), static_cast<LRESULT>(big.size()));
    EXPECT_EQ(testsupport::ReadChildLine(*child),
        "copy 9 " + std::to_string(big.size()) + " " + std::to_string(Fnv(big.data(), big.size())));

    // Too much copy data, or none at all, is refused before anything is read.
    std::vector<char> tooMuch(MAX_COPYDATA_BYTES + 1);
    COPYDATASTRUCT over {1, static_cast<DWORD>(tooMuch.size()), tooMuch.data()};
    SetLastError(0);
    EXPECT_EQ(SendMessageA(hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&over)), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(SendMessageA(hwnd, WM_COPYDATA, 0, 0), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(PostMessageA(hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MESSAGE_SYNC_ONLY));
    EXPECT_EQ(SendMessageA(hwnd, kAdd, 1, 1), 2) << "the peer is unharmed";

    // A program that ends normally takes its window out of the directory.
    EXPECT_TRUE(PostMessageA(hwnd, WM_CLOSE, 0, 0));
    EXPECT_EQ(testsupport::ReadChildLine(*child), "closing");
    ASSERT_TRUE(child->waitForFinished(10000));
    EXPECT_EQ(child->exitCode(), 0);
    EXPECT_FALSE(std::filesystem::exists(RecordPath(hwnd)));
    EXPECT_EQ(FindWindowA(nullptr, "DVR"), 0);
    EXPECT_FALSE(IsWindow(hwnd));
    SetLastError(0);
    EXPECT_EQ(SendMessageA(hwnd, kAdd, 1, 1), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_FALSE(PostMessageA(hwnd, kAdd, 1, 1));
}

TEST(WindowDirectory, KilledOwnerVanishes)
{
    auto child = testsupport::StartChild("PeerWindow", {"DVR"});
    HWND hwnd = ReadReady(*child);
    ASSERT_EQ(FindWindowA(nullptr, "DVR"), hwnd);

    ::kill(static_cast<pid_t>(child->processId()), SIGKILL);
    ASSERT_TRUE(child->waitForFinished(10000));
    ASSERT_TRUE(std::filesystem::exists(RecordPath(hwnd))) << "a killed program cleans nothing up";

    auto start = Clock::now();
    EXPECT_EQ(FindWindowA(nullptr, "DVR"), 0);
    EXPECT_FALSE(std::filesystem::exists(RecordPath(hwnd))) << "the stale entry is removed";
    EXPECT_FALSE(IsWindow(hwnd));
    DWORD pid = 99;
    EXPECT_EQ(GetWindowThreadProcessId(hwnd, &pid), 0u);
    EXPECT_EQ(pid, 0u);
    EXPECT_EQ(SendMessageA(hwnd, kAdd, 1, 1), 0);
    EXPECT_FALSE(PostMessageA(hwnd, kAdd, 1, 1));
    EXPECT_LT(ElapsedMs(start), 2000);
}

TEST(WindowDirectory, SenderReturnsWhenTheOwnerDiesMidSend)
{
    auto child = testsupport::StartChild("PeerWindow", {"DVR"});
    HWND hwnd = ReadReady(*child);
    ASSERT_NE(hwnd, 0);

    std::atomic<LRESULT> ok{-1};
    std::atomic<DWORD> err{0};
    auto start = Clock::now();
    std::thread sender([&] {
        DWORD_PTR result = 0;
        ok = SendMessageTimeoutA(hwnd, kHang, 8000, 0, SMTO_NORMAL, 20000, &result);
        err = GetLastError();
    });
    EXPECT_EQ(testsupport::ReadChildLine(*child), "hanging");
    ::kill(static_cast<pid_t>(child->processId()), SIGKILL);
    sender.join();
    EXPECT_EQ(ok.load(), 0);
    EXPECT_EQ(err.load(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_LT(ElapsedMs(start), 6000) << "the send ends with its peer, not with the handler";
    child->waitForFinished(10000);
}

TEST(WindowDirectory, TimeOutAgainstAHungHandler)
{
    auto child = testsupport::StartChild("PeerWindow", {"DVR"});
    HWND hwnd = ReadReady(*child);
    ASSERT_NE(hwnd, 0);

    // The handler sleeps; the message stays queued for it even after we give up.
    EXPECT_TRUE(PostMessageA(hwnd, kHang, 3000, 0));
    EXPECT_EQ(testsupport::ReadChildLine(*child), "hanging");
    auto start = Clock::now();
    DWORD_PTR result = 12345;
    SetLastError(0);
    EXPECT_EQ(SendMessageTimeoutA(hwnd, kAdd, 1, 2, SMTO_NORMAL, 300, &result), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
    EXPECT_EQ(result, 12345u) << "no result on time-out";
    EXPECT_GE(ElapsedMs(start), 290);
    EXPECT_LT(ElapsedMs(start), 2500) << "the caller gives up before the handler returns";

    // A hung program's window still exists; it answers once its handler returns.
    EXPECT_EQ(FindWindowA(nullptr, "DVR"), hwnd);
    EXPECT_TRUE(IsWindow(hwnd));
    EXPECT_NE(SendMessageTimeoutA(hwnd, kAdd, 20, 22, SMTO_NORMAL, 10000, &result), 0);
    EXPECT_EQ(result, 42u);

    EXPECT_TRUE(PostMessageA(hwnd, WM_CLOSE, 0, 0));
    EXPECT_EQ(testsupport::ReadChildLine(*child), "closing");
    EXPECT_TRUE(child->waitForFinished(10000));
}

TEST(WindowDirectory, MutualSendsBetweenProcessesDoNotDeadlock)
{
    CScopedWindow mine("Parent", "", PeerHandler);
    ASSERT_NE(mine.Get(), 0);
    auto child = testsupport::StartChild("PeerWindow", {"Child"});
    HWND peer = ReadReady(*child);
    ASSERT_NE(peer, 0);

    // The peer's handler sends back to us while we wait for its answer.
    DWORD_PTR result = 0;
    ASSERT_NE(SendMessageTimeoutA(peer, kCallback, static_cast<WPARAM>(mine.Get()), 5, SMTO_NORMAL, 10000, &result), 0);
    EXPECT_EQ(result, 1006u);

    // Both programs send to each other at the same time, many times over.
    ASSERT_TRUE(PostMessageA(peer, kStartMutual, static_cast<WPARAM>(mine.Get()), 0));
    int ok = 0;
    for (int i = 0; i < kMutualRounds; ++i) {
        DWORD_PTR r = 0;
        if (SendMessageTimeoutA(peer, kEcho, i, 0, SMTO_NORMAL, 10000, &r) && r == static_cast<DWORD_PTR>(i + 1000))
            ++ok;
    }
    EXPECT_EQ(ok, kMutualRounds);
    EXPECT_EQ(ReadLinePumping(*child), "mutual " + std::to_string(kMutualRounds));

    // A child finds our window by title and sends to it while we keep our loop running.
    auto finder = testsupport::StartChild("FindAndSend", {"parent", "30", "12"});
    EXPECT_EQ(ReadLinePumping(*finder), "found " + std::to_string(mine.Get()) + " 42");
    finder->waitForFinished(10000);

    PostMessageA(peer, WM_CLOSE, 0, 0);
    EXPECT_EQ(testsupport::ReadChildLine(*child), "closing");
    EXPECT_TRUE(child->waitForFinished(10000));
}

TEST(WindowDirectory, WorkerThreadSendsToTheGuiThreadWindow)
{
    const std::thread::id gui = std::this_thread::get_id();
    std::atomic<int> onGui{0};
    std::atomic<int> offGui{0};
    std::atomic<const void*> seenData{nullptr};
    std::string seenBytes;
    std::atomic<int> posted{0};
    CScopedWindow window("DVR", "", [&](HWND, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        (std::this_thread::get_id() == gui ? onGui : offGui)++;
        if (msg == WM_COPYDATA) {
            const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(l);
            seenData = cds->lpData;
            seenBytes.assign(static_cast<const char*>(cds->lpData), cds->cbData);
            return static_cast<LRESULT>(cds->dwData);
        }
        if (msg == WM_SETUP_CLOSED)
            ++posted;
        return static_cast<LRESULT>(w) * 10 + l;
    });
    HWND hwnd = window.Get();
    ASSERT_NE(hwnd, 0);

    // From the window's own thread the handler is called directly.
    EXPECT_EQ(SendMessageA(hwnd, kAdd, 4, 2), 42);
    char local[] = {'x', '\0', 'y'};
    COPYDATASTRUCT direct {5, sizeof(local), local};
    EXPECT_EQ(SendMessageA(hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&direct)), 5);
    EXPECT_EQ(seenData.load(), static_cast<const void*>(local));

    std::atomic<bool> finished{false};
    LRESULT sent = 0, copied = 0;
    BOOL postedOk = FALSE;
    char workerBytes[] = {'\0', 'z', '\0'};
    std::thread worker([&] {
        sent = SendMessageA(hwnd, kAdd, 7, 3);
        COPYDATASTRUCT cds {77, sizeof(workerBytes), workerBytes};
        copied = SendMessageA(hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
        postedOk = PostMessageA(hwnd, WM_SETUP_CLOSED, 0, 0);
        finished = true;
    });
    EXPECT_TRUE(PumpUntil([&] { return finished && posted == 1; }));
    worker.join();
    EXPECT_EQ(sent, 73);
    EXPECT_EQ(copied, 77);
    EXPECT_TRUE(postedOk);
    EXPECT_EQ(seenBytes, std::string(workerBytes, sizeof(workerBytes)));
    EXPECT_NE(seenData.load(), static_cast<const void*>(workerBytes)) << "another thread's bytes are copied";
    EXPECT_EQ(offGui.load(), 0) << "handlers run on the window's thread only";
    EXPECT_EQ(onGui.load(), 5);
}

TEST(WindowDirectory, GuiThreadSendingToAWorkerThatSendsBack)
{
    CScopedWindow gui("Gui", "", [](HWND, UINT, WPARAM w, LPARAM) -> LRESULT { return static_cast<LRESULT>(w) + 1000; });
    ASSERT_NE(gui.Get(), 0);

    // A worker thread with its own event loop owns a window whose handler
    // sends to the GUI thread's window.
    QThread thread;
    std::atomic<HWND> workerWindow{0};
    QObject context;
    context.moveToThread(&thread);
    thread.start();
    QMetaObject::invokeMethod(&context, [&] {
        workerWindow = RegisterTopLevelWindow("Worker", "", [&](HWND, UINT, WPARAM w, LPARAM) -> LRESULT {
            return SendMessageA(gui.Get(), kEcho, w, 0) + 1;
        });
    });
    ASSERT_TRUE(PumpUntil([&] { return workerWindow != 0; }));

    DWORD_PTR result = 0;
    EXPECT_NE(SendMessageTimeoutA(workerWindow, kCallback, 5, 0, SMTO_NORMAL, 10000, &result), 0);
    EXPECT_EQ(result, 1006u);
    EXPECT_EQ(SendMessageA(workerWindow, kCallback, 6, 0), 1007);

    // With SMTO_BLOCK we do not serve our own window while waiting, so the
    // worker's send back cannot complete before our time-out...
    SetLastError(0);
    EXPECT_EQ(SendMessageTimeoutA(workerWindow, kCallback, 7, 0, SMTO_BLOCK, 300, &result), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
    // ...and completes once our event loop runs again.
    EXPECT_NE(SendMessageTimeoutA(workerWindow, kCallback, 8, 0, SMTO_NORMAL, 10000, &result), 0);
    EXPECT_EQ(result, 1009u);

    HWND w = workerWindow;
    // An object is handed to another thread only by its own thread.
    QThread* guiThread = QThread::currentThread();
    QMetaObject::invokeMethod(
        &context,
        [w, guiThread, &context] {
            UnregisterWindow(w);
            context.moveToThread(guiThread);
        },
        Qt::BlockingQueuedConnection);
    thread.quit();
    EXPECT_TRUE(thread.wait(10000));
}

TEST(WindowDirectory, WindowsGoAwayWithUnregisterAndWithTheirThread)
{
    std::atomic<int> calls{0};
    HWND hwnd = RegisterTopLevelWindow("Ostrel Backup", "", [&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
        ++calls;
        return 1;
    });
    ASSERT_NE(hwnd, 0);
    EXPECT_EQ(FindWindowA(nullptr, "Ostrel Backup"), hwnd);
    // A message still queued when the window goes is never handled.
    EXPECT_TRUE(PostMessageA(hwnd, kAdd, 0, 0));
    EXPECT_TRUE(UnregisterWindow(hwnd));
    QCoreApplication::processEvents();
    EXPECT_EQ(calls.load(), 0);
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(FindWindowA(nullptr, "Ostrel Backup"), 0);
    EXPECT_EQ(SendMessageA(hwnd, kAdd, 0, 0), 0);
    EXPECT_FALSE(PostMessageA(hwnd, kAdd, 0, 0));
    EXPECT_FALSE(UnregisterWindow(hwnd));
    EXPECT_FALSE(std::filesystem::exists(RecordPath(hwnd)));

    HWND threadWindow = 0;
    std::thread([&] {
        threadWindow = RegisterTopLevelWindow("Short-lived", "", [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 1; });
    }).join();
    ASSERT_NE(threadWindow, 0);
    EXPECT_FALSE(IsWindow(threadWindow)) << "a thread's windows end with it";
    EXPECT_EQ(FindWindowA(nullptr, "Short-lived"), 0);
    EXPECT_FALSE(std::filesystem::exists(RecordPath(threadWindow)));
}

TEST(WindowDirectory, PlacementReachesTheWindowAndItsAnswerComesBack)
{
    std::vector<std::pair<WPARAM, RECT>> asked;
    LRESULT answer = 1;
    HWND hwnd = RegisterTopLevelWindow("Keyboard", "Placed", [&](HWND, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        if (msg != WM_PLACEWINDOW)
            return 0;
        asked.emplace_back(w, UnpackPlacementRect(l));
        return answer;
    });
    ASSERT_NE(hwnd, 0);
    WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);
    placement.showCmd = SW_RESTORE;
    placement.rcNormalPosition = RECT{-32768, -1, 32767, 200};
    EXPECT_EQ(SetWindowPlacement(hwnd, &placement), TRUE);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, static_cast<WPARAM>(SW_RESTORE));
    EXPECT_EQ(asked[0].second.left, -32768);
    EXPECT_EQ(asked[0].second.top, -1);
    EXPECT_EQ(asked[0].second.right, 32767);
    EXPECT_EQ(asked[0].second.bottom, 200);
    answer = 0;
    EXPECT_EQ(SetWindowPlacement(hwnd, &placement), FALSE) << "a window that did not move";

    // Malformed placements never reach the window.
    placement.rcNormalPosition.right = 32768;
    EXPECT_EQ(SetWindowPlacement(hwnd, &placement), FALSE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    placement.rcNormalPosition.right = 10;
    placement.length = 0;
    EXPECT_EQ(SetWindowPlacement(hwnd, &placement), FALSE);
    EXPECT_EQ(SetWindowPlacement(hwnd, nullptr), FALSE);
    EXPECT_EQ(asked.size(), 2u);

    placement.length = sizeof(placement);
    EXPECT_TRUE(UnregisterWindow(hwnd));
    EXPECT_EQ(SetWindowPlacement(hwnd, &placement), FALSE) << "no window";
}

TEST(WindowDirectory, AQueuedMessageIsNotHandedToALaterWindowWithTheSameHandle)
{
    std::atomic<int> firstCalls{0};
    std::atomic<int> secondCalls{0};
    HWND first = RegisterTopLevelWindow("First", "", [&](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
        firstCalls += msg == kAdd;
        return 1;
    });
    ASSERT_NE(first, 0);
    EXPECT_TRUE(PostMessageA(first, kAdd, 0, 0));
    EXPECT_TRUE(UnregisterWindow(first));
    // Handles count again from the start in a fresh data root, as they do for
    // each test of a test program: the next window gets the same handle.
    const std::string other = testsupport::Root() + "/other";
    ASSERT_TRUE(std::filesystem::create_directories(other));
    testsupport::ScopedEnv root("OSTREL_ROOT", other.c_str());
    CScopedWindow second("Second", "", [&](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
        secondCalls += msg == kAdd;
        return 1;
    });
    ASSERT_EQ(second.Get(), first);
    EXPECT_TRUE(PostMessageA(second.Get(), kAdd, 0, 0));
    ASSERT_TRUE(PumpUntil([&] { return secondCalls.load() >= 1; }));
    PumpUntil([] { return false; }, 50);  // a short look: nothing else may arrive
    EXPECT_EQ(secondCalls.load(), 1) << "only what was posted to the second window";
    EXPECT_EQ(firstCalls.load(), 0);
}

TEST(WindowDirectory, HandlesAreUniqueAndSurviveACommandLine)
{
    auto child = testsupport::StartChild("PeerWindow", {"DVR"});
    HWND childWindow = ReadReady(*child);
    std::vector<std::unique_ptr<CScopedWindow>> windows;
    std::set<HWND> seen{childWindow};
    for (int i = 0; i < 20; ++i) {
        windows.push_back(std::make_unique<CScopedWindow>("W" + std::to_string(i), "", PeerHandler));
        HWND h = windows.back()->Get();
        ASSERT_NE(h, 0);
        EXPECT_TRUE(seen.insert(h).second) << "handle " << h << " handed out twice";
        EXPECT_GE(h, internal::FIRST_WINDOW_HANDLE);
        EXPECT_LE(h, 0x7FFFFFFF);
        // Through "/h%d" and back, as a handle travels to a program we start.
        char text[32];
        std::snprintf(text, sizeof(text), "/h%d", static_cast<int>(h));
        EXPECT_EQ(static_cast<HWND>(std::atol(text + 2)), h);
    }
    // The newest of several windows with one title is found first.
    CScopedWindow older("Twin", "", PeerHandler);
    auto newer = std::make_unique<CScopedWindow>("Twin", "", PeerHandler);
    EXPECT_EQ(FindWindowA(nullptr, "Twin"), newer->Get());
    newer.reset();
    EXPECT_EQ(FindWindowA(nullptr, "Twin"), older.Get());

    // Retitling is seen by other programs.
    ASSERT_TRUE(SetWindowTextA(older.Get(), "Calvorn"));
    EXPECT_EQ(FindWindowA(nullptr, "Twin"), 0);
    auto finder = testsupport::StartChild("FindAndSend", {"Calvorn", "1", "1"});
    EXPECT_EQ(ReadLinePumping(*finder), "found " + std::to_string(older.Get()) + " 2");
    EXPECT_FALSE(SetWindowTextA(childWindow, "Mine")) << "another program's window is not ours to retitle";

    PostMessageA(childWindow, WM_CLOSE, 0, 0);
    EXPECT_EQ(testsupport::ReadChildLine(*child), "closing");
    EXPECT_TRUE(child->waitForFinished(10000));
}

TEST(WindowDirectory, StaleAndDamagedRecordsAreIgnored)
{
    ASSERT_TRUE(internal::EnsureWindowFolder());
    const std::string folder = testsupport::Root() + "/run/windows/";
    auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(folder + name, std::ios::binary) << text;
    };
    auto record = [](HWND h, long pid, const std::string& socket, const std::string& titleHex) {
        return "OSTREL-WINDOW 1\nhwnd " + std::to_string(h) + "\npid " + std::to_string(pid) + "\ntid 1\nsocket "
            + socket + "\nclass \ntitle " + titleHex + "\n";
    };
    // "DVR" = 445652. A process that does not exist; a live process (this
    // one's parent) whose socket nobody listens on; a socket name that tries
    // to leave the folder; damaged files.
    write("70000.window", record(70000, 0x7FFFFFF0, "1-00.sock", "445652"));
    write("70001.window", record(70001, ::getppid(), "9-dead.sock", "445652"));
    write("9-dead.sock", "");
    write("70002.window", record(70002, ::getppid(), "../../escape", "445652"));
    write("70003.window", "OSTREL-WINDOW 1\nhwnd 70003\npid x\n");
    write("70004.window", std::string(200000, 'A'));
    write("70005.window", record(70006, ::getppid(), "9-dead.sock", "445652"));
    write("70007.window", record(70007, ::getppid(), "9-dead.sock", "4456"));
    write("junk.window", "nothing");

    EXPECT_EQ(FindWindowA(nullptr, "DVR"), 0);
    EXPECT_FALSE(std::filesystem::exists(folder + "70000.window")) << "owner ended";
    EXPECT_FALSE(std::filesystem::exists(folder + "70001.window")) << "nobody listens";
    EXPECT_FALSE(std::filesystem::exists(folder + "9-dead.sock"));
    for (HWND h : {70000, 70001, 70002, 70003, 70004, 70005, 70006, 70007}) {
        EXPECT_FALSE(IsWindow(h)) << h;
        EXPECT_EQ(SendMessageA(h, kAdd, 1, 1), 0) << h;
    }
    // A live window is found among the debris.
    CScopedWindow live("DVR", "", PeerHandler);
    EXPECT_EQ(FindWindowA(nullptr, "DVR"), live.Get());
    EXPECT_EQ(SendMessageA(live.Get(), kAdd, 1, 1), 2);
}

TEST(WindowWire, GoldenBytes)
{
    internal::tagWIREREQUEST request;
    request.nType = internal::WIRE_SEND;
    request.hwnd = 0x10002;
    request.uMsg = WM_COPYDATA;
    request.wParam = 0x1122334455667788ull;
    request.lParam = -2;
    request.dwData = 2;
    request.cbData = 3;
    std::string bytes = internal::EncodeRequest(request, std::string("a\0b", 3));
    EXPECT_EQ(Hex(bytes.data(), bytes.size()),
        "4f53574d" "01" "02" "0000"   // magic, version, type, reserved
        "0200010000000000"            // hwnd
        "4a000000" "03000000"         // message, cbData
        "8877665544332211"            // wParam
        "feffffffffffffff"            // lParam
        "0200000000000000"            // dwData
        "610062");                    // the bytes
    internal::tagWIREREQUEST back;
    ASSERT_TRUE(internal::DecodeRequestHeader(reinterpret_cast<const unsigned char*>(bytes.data()), back));
    EXPECT_EQ(back.nType, request.nType);
    EXPECT_EQ(back.hwnd, request.hwnd);
    EXPECT_EQ(back.uMsg, request.uMsg);
    EXPECT_EQ(back.wParam, request.wParam);
    EXPECT_EQ(back.lParam, request.lParam);
    EXPECT_EQ(back.dwData, request.dwData);
    EXPECT_EQ(back.cbData, request.cbData);

    std::string reply = internal::EncodeReply({internal::WIRE_NO_WINDOW, -1});
    EXPECT_EQ(Hex(reply.data(), reply.size()), "4f53574d" "01" "00" "0100" "ffffffffffffffff");
    internal::tagWIREREPLY decoded;
    ASSERT_TRUE(internal::DecodeReply(reinterpret_cast<const unsigned char*>(reply.data()), decoded));
    EXPECT_EQ(decoded.nStatus, internal::WIRE_NO_WINDOW);
    EXPECT_EQ(decoded.lResult, -1);
    reply[6] = 7;  // an unknown status
    EXPECT_FALSE(internal::DecodeReply(reinterpret_cast<const unsigned char*>(reply.data()), decoded));
}

TEST(WindowDirectory, HostilePeersCannotHurtTheListener)
{
    CScopedWindow window("DVR", "", PeerHandler);
    internal::tagWINDOWRECORD record;
    ASSERT_TRUE(internal::ReadWindowRecord(window.Get(), record));
    const std::string socketPath = internal::SocketPathFor(record.strSocket);

    auto connect = [&] {
        internal::EConnect status;
        int fd = internal::ConnectLocal(socketPath, 2000, status);
        EXPECT_GE(fd, 0);
        return fd;
    };
    auto sendAll = [](int fd, const std::string& bytes) {
        std::size_t off = 0;
        while (off < bytes.size()) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 2000);
            ssize_t n = ::send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
            if (n <= 0 && errno != EAGAIN)
                return;
            off += n > 0 ? static_cast<std::size_t>(n) : 0;
        }
    };
    // Everything the listener says before it closes the connection ("<open>"
    // when it has not closed it in time); our event loop runs while we wait,
    // since sent messages end up on this thread.
    auto readAll = [](int fd) {
        std::string in;
        QDeadlineTimer deadline(5000);
        while (!deadline.hasExpired()) {
            QCoreApplication::processEvents();
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0)
                continue;
            char buf[256];
            ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
            if (n <= 0)
                return in;
            in.append(buf, static_cast<std::size_t>(n));
        }
        return in + "<open>";
    };

    internal::tagWIREREQUEST ping;
    ping.nType = internal::WIRE_PING;
    ping.hwnd = window.Get();

    // A ping by hand, and the exact bytes of its answer.
    int fd = connect();
    std::string request = internal::EncodeRequest(ping, {});
    sendAll(fd, request);
    std::string reply = readAll(fd);
    EXPECT_EQ(Hex(reply.data(), reply.size()), "4f53574d" "01" "00" "0000" "0000000000000000");
    ::close(fd);

    // A peer that stalls in the middle of a request holds up nobody.
    int stalled = connect();
    sendAll(stalled, request.substr(0, 20));

    struct tagBAD {
        const char* what;
        std::string bytes;
    };
    std::vector<tagBAD> bad;
    bad.push_back({"garbage", std::string(48, 'x')});
    std::string wrongVersion = request;
    wrongVersion[4] = 2;
    bad.push_back({"version", wrongVersion});
    internal::tagWIREREQUEST huge;
    huge.nType = internal::WIRE_SEND;
    huge.hwnd = window.Get();
    huge.uMsg = WM_COPYDATA;
    huge.cbData = 0xFFFFFFF0u;
    bad.push_back({"copy data over the limit", internal::EncodeRequest(huge, {})});
    internal::tagWIREREQUEST stray = huge;
    stray.uMsg = kAdd;
    stray.cbData = 4;
    bad.push_back({"bytes with a message that has none", internal::EncodeRequest(stray, "abcd")});
    internal::tagWIREREQUEST unknown = ping;
    unknown.nType = 9;
    bad.push_back({"unknown type", internal::EncodeRequest(unknown, {})});
    internal::tagWIREREQUEST noWindow = ping;
    noWindow.hwnd = -5;
    bad.push_back({"negative handle", internal::EncodeRequest(noWindow, {})});
    for (const tagBAD& b : bad) {
        int c = connect();
        sendAll(c, b.bytes);
        EXPECT_EQ(readAll(c), "") << b.what << ": closed without an answer";
        ::close(c);
    }

    // A valid request for a window that is not there gets status 1.
    internal::tagWIREREQUEST missing = ping;
    missing.nType = internal::WIRE_SEND;
    missing.uMsg = kAdd;
    missing.hwnd = window.Get() + 1;
    fd = connect();
    sendAll(fd, internal::EncodeRequest(missing, {}));
    reply = readAll(fd);
    ASSERT_EQ(reply.size(), internal::WIRE_REPLY_SIZE);
    internal::tagWIREREPLY decoded;
    ASSERT_TRUE(internal::DecodeReply(reinterpret_cast<const unsigned char*>(reply.data()), decoded));
    EXPECT_EQ(decoded.nStatus, internal::WIRE_NO_WINDOW);
    ::close(fd);

    // The window still answers, from another program, while the stalled peer waits.
    auto finder = testsupport::StartChild("FindAndSend", {"DVR", "40", "2"});
    EXPECT_EQ(ReadLinePumping(*finder), "found " + std::to_string(window.Get()) + " 42");
    finder->waitForFinished(10000);
    ::close(stalled);
}

TEST(WindowDirectory, DeepDataRootBeyondASocketAddress)
{
    // A socket address holds about 108 bytes; a data root deeper than that
    // must still work.
    std::string deep = testsupport::Root() + "/" + std::string(120, 'd') + "/" + std::string(60, 'e');
    ASSERT_TRUE(std::filesystem::create_directories(deep));
    testsupport::ScopedEnv root("OSTREL_ROOT", deep.c_str());
    CScopedWindow window("Deep", "", PeerHandler);
    ASSERT_NE(window.Get(), 0);
    auto finder = testsupport::StartChild("FindAndSend", {"Deep", "5", "6"});
    EXPECT_EQ(ReadLinePumping(*finder), "found " + std::to_string(window.Get()) + " 11");
    finder->waitForFinished(10000);
}
