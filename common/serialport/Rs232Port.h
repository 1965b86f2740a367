#pragma once

// One COM port with its line settings and a reader thread that hands every
// received chunk to the owner's ReceiveCallback, on the reader thread.
//
// The reader waits in poll() on the port and on a shutdown event, and hands
// all bytes waiting at once over as one chunk. It never touches a window:
// owners that show the bytes must pass them to their window thread without
// waiting for it. A port that goes away (an adapter pulled out) is reported
// once through the error sink; the reader then only waits for shutdown.
// ClosePort and the destructor stop and join the reader: no callback runs
// after they return.
//
// A failing set-up step is reported through the error sink, as a message
// box would show it, and InitPort still returns TRUE: only a port that cannot
// be opened (missing, or in use by anyone) gives FALSE, and no report.

#include "capture/ReceiveCallback.h"
#include "Serial.h"
#include "WinTypes.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class CRs232Port {
public:
    // The error box's text and title.
    static constexpr const char* kErrorFormat = "WARNING:  %s Failed with the following error: \n%s\nPort: %d\n";
    static constexpr const char* kErrorTitle = "Application Error";
    static constexpr int kReaderExitCode = 100;
    static constexpr int kChunkMax = 65536;

    using ErrorSink = std::function<void(const std::string& text)>;

    CRs232Port();
    ~CRs232Port();
    CRs232Port(const CRs232Port&) = delete;
    CRs232Port& operator=(const CRs232Port&) = delete;

    void SetCallback(ReceiveCallback callback);
    // Where failures go (any thread); the default writes them to stderr.
    void SetErrorSink(ErrorSink sink);

    // parity: first letter of None, Odd, Even, Mark, Space; stop 1, 1.5 or 2;
    // flow 0 none, 1 hardware (RTS/CTS), 2 Xon/Xoff.
    win::BOOL InitPort(void* owner, int port, int baud, char parity, int dataBits, float stopBits, int flow,
                       win::DWORD eventMask);
    win::BOOL StartMonitoring();
    void ClosePort();

    // "baud=%d parity=%c data=%d stop=%1.0f" ("%1.1f" for 1 < stop < 2).
    static std::string SettingsText(int baud, char parity, int dataBits, float stopBits);
    // The settings the port took, read back after InitPort.
    win::DCB GetDCB() const;
    // The open port's descriptor (-1 when closed), for reading its line back.
    int Descriptor() const;
    bool IsRunning() const { return m_bRunning.load(); }
    // The reader thread's result once it ended (kReaderExitCode), else 0.
    int ExitCode() const { return m_nExitCode.load(); }

private:
    void Report(const char* step, win::DWORD error);
    void StopReader();
    void ReaderMain();

    ReceiveCallback m_pCallback = nullptr;
    ErrorSink m_fnError;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::atomic<bool> m_bRunning{false};
    std::atomic<int> m_nExitCode{0};
    int m_fdShutdown = -1;
    win::HANDLE m_hPort = win::INVALID_HANDLE_VALUE;
    win::COMMTIMEOUTS m_timeouts{};
    win::DCB m_dcb{};
    void* m_pOwner = nullptr;
    int m_nPort = 0;
    win::DWORD m_dwEventMask = 0;
};
