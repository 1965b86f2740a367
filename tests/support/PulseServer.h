#pragma once

// A throwaway PulseAudio sound server for tests that play or list sound
// devices for real: its own runtime folder, a null sink, a null source and
// more null sources ("source1", ...), no authentication. While a
// CPulseServer lives, PULSE_SERVER points this process (and its children) at
// the server, so Qt Multimedia finds exactly these devices.
//
// Qt's sound system connects once per process, to the server it finds at its
// first use, and never again: a server stopped after one test would leave
// every later test of the same process without sound. So one server serves
// all the tests of a process: the first CPulseServer starts it, and it ends
// with the process (also when the process is killed).

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

class CPulseServer {
public:
    // The null sources beyond the default one that the server offers.
    static constexpr int kExtraSources = 2;

    // extraSources: how many of those the test needs (at most kExtraSources).
    explicit CPulseServer(int extraSources = 0);
    ~CPulseServer();
    CPulseServer(const CPulseServer&) = delete;
    CPulseServer& operator=(const CPulseServer&) = delete;

    // False, with Error() saying why, when the server did not come up.
    bool Started() const { return m_bStarted; }
    const std::string& Error() const { return m_strError; }
    std::string Socket() const;
    // Output of the server so far (for failure messages).
    std::string Log() const;
    // At least `ms` milliseconds of what plays on the null sink from now on,
    // as the sink's monitor hears it: 16-bit mono samples, 8000 a second.
    // Empty, with the reason in `error`, when it cannot be recorded.
    std::vector<std::int16_t> RecordSink(int ms, std::string& error) const;

private:
    bool m_bStarted = false;
    std::string m_strError;
    std::string m_strOldServer;
    bool m_bHadOldServer = false;
};

} // namespace testsupport
