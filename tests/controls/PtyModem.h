#pragma once

// An AT-command modem played on a pseudo-terminal: the dialler opens the slave side
// as it would a serial port, this object answers on the master side by a
// script, logs the commands and the number dialled, and sees the hang-up when
// the slave side is closed.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class CPtyModem {
public:
    CPtyModem();
    ~CPtyModem();
    CPtyModem(const CPtyModem&) = delete;
    CPtyModem& operator=(const CPtyModem&) = delete;

    // False (with errno) when the system gave no pseudo-terminal.
    bool IsOpen() const { return m_nMaster >= 0; }
    const std::string& SlavePath() const { return m_strSlave; }

    // The reply to ATZ ("" is silence).
    void SetResetReply(const std::string& reply);
    // The reply to ATDT after a delay ("" is silence): "CONNECT 33600",
    // "BUSY", "NO CARRIER", "NO DIALTONE", "ERROR", "NO ANSWER".
    void SetDialReply(const std::string& reply, int delayMs = 0);
    // The line goes out now ("NO CARRIER" drops a connected line when the
    // test has seen it connected, whatever the machine's load).
    void SendLine(const std::string& line);

    std::vector<std::string> Commands() const;
    std::vector<std::string> Dialled() const;
    int HangUps() const { return m_nHangUps; }
    // Waits until the slave side was closed `count` times in all.
    bool WaitForHangUps(int count, int timeoutMs);
    bool WaitForDial(int timeoutMs);
    // Everything the dialler wrote, for checks that a secret never reached the line.
    std::string Received() const;

private:
    void Run();
    void Schedule(const std::string& line, int delayMs);

    int m_nMaster = -1;
    std::string m_strSlave;
    std::thread m_thread;
    std::atomic<bool> m_bStop{false};
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::string m_strResetReply = "OK";
    std::string m_strDialReply = "CONNECT 33600";
    int m_nDialDelay = 0;
    std::vector<std::string> m_commands;
    std::vector<std::string> m_dialled;
    std::string m_strReceived;
    std::atomic<int> m_nHangUps{0};
    struct tagPENDING {
        long long dueMs;
        std::string bytes;
    };
    std::vector<tagPENDING> m_pending;
};

} // namespace testsupport
