#pragma once

// SIGTERM and SIGINT end a program of the suite promptly whatever window is
// open, as its own exit does. The handler only writes a byte to a pipe; on
// the GUI thread every modal box then ends as if cancelled (each line
// "<program>: ending on signal N, closing "<title>"" on standard error), the
// program's exit runs, and any box opened while the program unwinds ends as
// soon as it shows, so nothing waits for a person. A program whose object of
// this class is still there ten seconds later dies of the signal, as without
// this class.
//
// One object at a time, made on the GUI thread after the application object.

#include <QObject>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class QSocketNotifier;

class CSignalQuit : public QObject {
public:
    // exitAction: the program's exit (what its exit button does), or empty
    // when closing its modal windows is its exit. grace: how long the exit
    // may take before the signal ends the process.
    explicit CSignalQuit(std::function<void()> exitAction = {},
                         std::chrono::milliseconds grace = std::chrono::seconds(10));
    ~CSignalQuit() override;
    CSignalQuit(const CSignalQuit&) = delete;
    CSignalQuit& operator=(const CSignalQuit&) = delete;

    bool IsQuitting() const { return m_nSignal != 0; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Quit();

    std::function<void()> m_exitAction;
    std::chrono::milliseconds m_grace;
    std::unique_ptr<QSocketNotifier> m_pNotifier;
    struct sigaction m_oldTerm {};
    struct sigaction m_oldInt {};
    bool m_bInstalled = false;
    int m_nSignal = 0;
    std::thread m_watchdog;
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_bDone = false;
};
