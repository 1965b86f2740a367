#pragma once

// A throwaway PulseAudio sound server for tests that play or list sound
// devices for real: its own runtime folder, a null sink and a null source
// (plus more null sources on request), no authentication, stopped by the
// destructor. While it lives, PULSE_SERVER points this process (and its
// children) at it, so Qt Multimedia finds exactly these devices.

#include <QProcess>

#include <memory>
#include <string>

class QTemporaryDir;

namespace testsupport {

class CPulseServer {
public:
    // extraSources: null sources beyond the default one ("source1", ...).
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

private:
    std::unique_ptr<QTemporaryDir> m_pDir;
    QProcess m_process;
    bool m_bStarted = false;
    std::string m_strError;
    std::string m_strOldServer;
    bool m_bHadOldServer = false;
};

} // namespace testsupport
