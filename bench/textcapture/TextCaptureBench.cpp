// Serial text through CRs232Port and a queued hand-off to the main thread
// (as the port monitor passes it to its window), on a pseudo-terminal:
//   Paced:   115200 baud 8N1 (11,520 bytes/s) for 10 s; every byte must
//            arrive in order (count and hash); the worst hand-off delay is
//            reported.
//   Unpaced: bytes per second through the same path against a plain read()
//            loop on a pseudo-terminal, in turns: five rounds of 4 MiB, each
//            the plain loop and then the port; the ratio is the median of
//            the rounds'.

#include "serialport/Rs232Port.h"

#include "BenchTarget.h"

#include "Paths.h"
#include "Profile.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The slave side is closed straight away and only its path kept, because the reader under test
// opens it by name. The destructor closes the master, so keep one object per pair and never copy
// it.
struct tagPTY {
    int master = -1;
    std::string slave;
    tagPTY()
    {
        char name[256] = {};
        int s = -1;
        ::openpty(&master, &s, name, nullptr, nullptr);
        slave = name;
        // Raw mode keeps the line discipline from echoing, translating line ends or acting on
        // control bytes; Pattern produces every byte value, so cooked mode would alter the stream
        // and break the hash.
        termios tio{};
        ::tcgetattr(master, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(master, TCSANOW, &tio);
        ::close(s);
    }
    ~tagPTY() { ::close(master); }
};

// The running hash goes in and comes out, so the result depends on the bytes and their order but
// not on how they were cut into chunks: hashing "ab" and then "c" equals hashing "abc". The
// multiplication wraps modulo 2^64.
std::uint64_t Fnv(std::uint64_t hash, const unsigned char* bytes, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}

// The main thread's side: what arrived through the hand-off.
struct tagSINK : QObject {
    // Must equal the starting value the benchmarks use for their expected hash.
    std::uint64_t hash = 1469598103934665603ull;
    std::size_t count = 0;
    double worstDelayMs = 0;
};

// Set by each benchmark before its port starts. The sink's fields change only in calls queued to
// its own thread, which is also where the benchmarks read them, so they need no lock.
tagSINK* g_sink = nullptr;

int HandOff(void*, int, int count, const unsigned char* bytes)
{
    // A deep copy, since the queued call runs after this function has returned and the port's
    // buffer may no longer hold these bytes.
    QByteArray chunk(reinterpret_cast<const char*>(bytes), count);
    // Taken after the copy and compared once the chunk is hashed, so the delay covers the wait in
    // the queue and the hashing, not the copy.
    const auto read = Clock::now();
    QMetaObject::invokeMethod(
        g_sink,
        [chunk, read] {
            g_sink->hash = Fnv(g_sink->hash, reinterpret_cast<const unsigned char*>(chunk.constData()),
                               static_cast<std::size_t>(chunk.size()));
            g_sink->count += static_cast<std::size_t>(chunk.size());
            // From the reader having the bytes to the main thread taking them.
            const double delay = std::chrono::duration<double, std::milli>(Clock::now() - read).count();
            g_sink->worstDelayMs = std::max(g_sink->worstDelayMs, delay);
        },
        Qt::QueuedConnection);
    return count;
}

// Partial writes are continued from where they stopped, and a full terminal is waited for in steps
// of 100 ms. It returns only when all n bytes are taken, so something must be reading the other
// end meanwhile.
void WriteAll(int fd, const unsigned char* data, std::size_t n)
{
    std::size_t done = 0;
    while (done < n) {
        const ssize_t w = ::write(fd, data + done, n - done);
        if (w > 0) {
            done += static_cast<std::size_t>(w);
        } else {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 100);
        }
    }
}

// Runs the event loop until `bytes` arrived or the time is up.
bool Drain(std::size_t bytes, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // The queued calls run inside processEvents, so count can only grow while this loop turns.
    while (g_sink->count < bytes && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Equality also rejects surplus bytes. The count runs from the sink's creation, not from this
    // call.
    return g_sink->count == bytes;
}

std::vector<unsigned char> Pattern(std::size_t n)
{
    std::vector<unsigned char> data(n);
    for (std::size_t i = 0; i < n; ++i)
        data[i] = static_cast<unsigned char>((i * 7 + i / 251) & 0xFF);
    return data;
}

void BM_SerialPaced115200(benchmark::State& state)
{
    for (auto _ : state) {
        tagPTY pty;
        // Has to be in place before InitPort opens port 3, which is how the port ends up on this
        // pseudo-terminal.
        win::WritePrivateProfileStringA("Serial", "COM3", pty.slave.c_str(), win::DataPath("ostrel.ini").c_str());
        tagSINK sink;
        g_sink = &sink;
        CRs232Port port;
        port.SetCallback(HandOff);
        port.InitPort(&sink, 3, 115200, 'N', 8, 1.0f, 0, win::EV_RXCHAR);
        port.StartMonitoring();
        constexpr std::size_t kPerSecond = 11520, kSeconds = 10, kTick = 10;  // ms
        const std::vector<unsigned char> data = Pattern(kPerSecond * kSeconds);
        std::thread writer([&] {
            const auto start = Clock::now();
            // Integer division gives 115 bytes a tick, so 115,200 bytes take 1,002 ticks, the last
            // one carrying 85.
            const std::size_t perTick = kPerSecond * kTick / 1000;
            for (std::size_t off = 0, tick = 0; off < data.size(); off += perTick, ++tick) {
                // Deadlines are counted from the start, so a late wake-up does not push back the
                // ticks after it.
                std::this_thread::sleep_until(start + std::chrono::milliseconds(tick * kTick));
                WriteAll(pty.master, data.data() + off, std::min(perTick, data.size() - off));
            }
        });
        const bool all = Drain(data.size(), 30000);
        // The writer uses pty and data by reference and needs a live reader to finish, so it is
        // joined before the port closes.
        writer.join();
        port.ClosePort();
        const bool same = sink.hash == Fnv(1469598103934665603ull, data.data(), data.size());
        state.counters["bytes"] = static_cast<double>(sink.count);
        state.counters["in_order"] = all && same ? 1 : 0;
        state.counters["worst_handoff_ms"] = sink.worstDelayMs;
        ReportTarget(state, "115200 baud for 10 s", "in_order", all && same ? 1 : 0, ETarget::AtLeast, 1);
        if (!all || !same)
            state.SkipWithError("bytes lost or out of order");
    }
}

double PlainReadRate(std::size_t total)
{
    tagPTY pty;
    const int slave = ::open(pty.slave.c_str(), O_RDWR | O_NOCTTY);
    termios tio{};
    ::tcgetattr(slave, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(slave, TCSANOW, &tio);
    const std::vector<unsigned char> data = Pattern(total);
    const auto start = Clock::now();
    std::thread writer([&] { WriteAll(pty.master, data.data(), data.size()); });
    std::vector<unsigned char> buffer(65536);
    std::size_t got = 0;
    while (got < total) {
        const ssize_t n = ::read(slave, buffer.data(), buffer.size());
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    writer.join();
    ::close(slave);
    return static_cast<double>(got) / std::chrono::duration<double>(Clock::now() - start).count();
}

// Takes a copy, so the caller's order survives the sort. Five values give the third smallest; an
// even number gives the upper of the middle two, and none gives 0.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void BM_SerialUnpaced(benchmark::State& state)
{
    // Rounds in turns: the plain read loop, then the port, each on the same
    // number of bytes, so that a change of load on the machine weighs on
    // both alike; the figure is the median of the rounds' ratios.
    constexpr std::size_t kRound = 4u << 20;
    constexpr int kRounds = 5;
    for (auto _ : state) {
        tagPTY pty;
        win::WritePrivateProfileStringA("Serial", "COM3", pty.slave.c_str(), win::DataPath("ostrel.ini").c_str());
        tagSINK sink;
        g_sink = &sink;
        CRs232Port port;
        port.SetCallback(HandOff);
        port.InitPort(&sink, 3, 921600, 'N', 8, 1.0f, 0, win::EV_RXCHAR);
        port.StartMonitoring();
        const std::vector<unsigned char> data = Pattern(kRound);
        // Carried across rounds like the sink's hash, because one port and one sink serve them
        // all.
        std::uint64_t expected = 1469598103934665603ull;
        std::vector<double> ratios;
        double plainSeconds = 0, portSeconds = 0;
        bool all = true;
        for (int round = 0; round < kRounds && all; ++round) {
            const double plain = PlainReadRate(kRound);
            const auto start = Clock::now();
            std::thread writer([&] { WriteAll(pty.master, data.data(), data.size()); });
            // The sink's count is cumulative, so the second round waits for 8,388,608 bytes, not
            // 4,194,304.
            all = Drain(kRound * static_cast<std::size_t>(round + 1), 60000);
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            writer.join();
            expected = Fnv(expected, data.data(), data.size());
            plainSeconds += static_cast<double>(kRound) / plain;
            portSeconds += seconds;
            ratios.push_back((static_cast<double>(kRound) / seconds) / plain);
        }
        port.ClosePort();
        state.counters["port_MBps"] = static_cast<double>(sink.count) / portSeconds / 1e6;
        // Total bytes over total time, not a mean of rates: two rounds at 100 and 50 MB/s give
        // 66.7.
        state.counters["plain_read_MBps"] = static_cast<double>(kRound) * static_cast<double>(ratios.size()) /
                                            plainSeconds / 1e6;
        state.counters["in_order"] = all && sink.hash == expected;
        ReportTarget(state, "unpaced, the port against a plain read() loop on a pseudo-terminal, rounds in turns",
                     "ratio", Median(ratios), ETarget::AtLeast, 0.5);
        if (!all || sink.hash != expected)
            state.SkipWithError("bytes lost or out of order");
    }
}

// One iteration each, as the body already fixes its own amount of work.
BENCHMARK(BM_SerialPaced115200)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_SerialUnpaced)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // A writable array, because mkdtemp replaces the X characters in place.
    char root[] = "/tmp/ostrel-bench-textcapture-XXXXXX";
    if (!::mkdtemp(root))
        return 1;
    ::setenv("OSTREL_ROOT", root, 1);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing after the results are out.
    std::filesystem::remove_all(root, ignored);
    return 0;
}
