/*
 * Opens a COM port, sets up its line and runs a thread that reads it until told to stop. Set-up
 * comes first and leaves an open handle and a fresh shutdown event; starting the reader needs
 * both. The reader sleeps in poll() on the port and that event, and passes what it reads to the
 * callback. One mutex guards reads, closing and the stored line settings. It is never held while
 * the thread is joined, because the reader takes it too.
 */
#include "serialport/Rs232Port.h"

#include "System.h"

#include <cerrno>
#include <cstdio>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

CRs232Port::CRs232Port()
    : m_fnError([](const std::string& text) { std::fprintf(stderr, "%s: %s", kErrorTitle, text.c_str()); })
{
}

CRs232Port::~CRs232Port() { ClosePort(); }

void CRs232Port::SetCallback(ReceiveCallback callback) { m_pCallback = callback; }

void CRs232Port::SetErrorSink(ErrorSink sink)
{
    // An empty sink leaves the present one in place, so Report can call m_fnError without testing
    // it.
    if (sink)
        m_fnError = std::move(sink);
}

std::string CRs232Port::SettingsText(int baud, char parity, int dataBits, float stopBits)
{
    char text[96];
    // 1.5 needs its own format: "%1.0f" would round it to 2 and BuildCommDCBA would be given the
    // wrong stop bits.
    if (stopBits > 1.0f && stopBits < 2.0f)
        std::snprintf(text, sizeof(text), "baud=%d parity=%c data=%d stop=%1.1f", baud, parity, dataBits,
                      static_cast<double>(stopBits));
    else
        std::snprintf(text, sizeof(text), "baud=%d parity=%c data=%d stop=%1.0f", baud, parity, dataBits,
                      static_cast<double>(stopBits));
    return text;
}

// InitPort calls this with m_mutex held, so a sink must not call GetDCB, Descriptor or ClosePort.
void CRs232Port::Report(const char* step, win::DWORD error)
{
    char text[512];
    std::snprintf(text, sizeof(text), kErrorFormat, step, win::CommErrorText(error).c_str(), m_nPort);
    m_fnError(text);
}

win::BOOL CRs232Port::InitPort(void* owner, int port, int baud, char parity, int dataBits, float stopBits, int flow,
                               win::DWORD eventMask)
{
    // Must come before m_mutex is taken: the reader locks it as well, so joining with the lock
    // held could wait forever.
    StopReader();
    if (m_fdShutdown >= 0)
        ::close(m_fdShutdown);
    // StopReader leaves the old event signalled and nothing resets it; a reader started on it
    // would leave at its first poll().
    m_fdShutdown = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_pOwner = owner;
    m_nPort = port;
    m_dwEventMask = eventMask;

    std::lock_guard lock(m_mutex);
    if (m_hPort != win::INVALID_HANDLE_VALUE) {
        win::CloseCommPort(m_hPort);
        m_hPort = win::INVALID_HANDLE_VALUE;
    }
    char name[32];
    std::snprintf(name, sizeof(name), "\\\\.\\COM%d", port);
    const std::string settings = SettingsText(baud, parity, dataBits, stopBits);
    m_hPort = win::CreateCommPort(name);
    if (m_hPort == win::INVALID_HANDLE_VALUE)
        return win::FALSE;

    // The zeros are the per-byte multipliers, so the total read and write limits stay at 1000 ms
    // however many bytes are moved.
    m_timeouts = win::COMMTIMEOUTS{1000, 0, 1000, 0, 1000};
    // Names the first step that failed. The chain skips the steps after it, so one call reports at
    // most one failure.
    const char* failed = nullptr;
    if (!win::SetCommTimeouts(m_hPort, &m_timeouts))
        failed = "SetCommTimeouts()";
    else if (!win::SetCommMask(m_hPort, eventMask))
        failed = "SetCommMask()";
    else if (!win::GetCommState(m_hPort, &m_dcb))
        failed = "GetCommState()";
    else if (!win::BuildCommDCBA(settings.c_str(), &m_dcb))
        failed = "BuildCommDCB()";
    else {
        m_dcb.fRtsControl = win::RTS_CONTROL_ENABLE;
        m_dcb.fOutxCtsFlow = m_dcb.fOutxDsrFlow = flow == 1 ? 1 : 0;
        m_dcb.fOutX = m_dcb.fInX = flow == 2 ? 1 : 0;
        if (!win::SetCommState(m_hPort, &m_dcb))
            failed = "SetCommState()";
    }
    if (failed)
        Report(failed, win::GetLastError());
    // Also done after a failed step, so that GetDCB shows what the port uses and not what was
    // asked for.
    win::GetCommState(m_hPort, &m_dcb);
    win::PurgeComm(m_hPort, win::PURGE_RXABORT | win::PURGE_RXCLEAR | win::PURGE_TXABORT | win::PURGE_TXCLEAR);
    return win::TRUE;
}

win::BOOL CRs232Port::StartMonitoring()
{
    // A reader that ended by itself is still joinable, so it blocks a new start until InitPort or
    // ClosePort has joined it.
    if (m_hPort == win::INVALID_HANDLE_VALUE || m_fdShutdown < 0 || m_thread.joinable())
        return win::FALSE;
    // Cleared here rather than on the reader, so that what arrives once
    // monitoring has started is never thrown away.
    {
        std::lock_guard lock(m_mutex);
        win::PurgeComm(m_hPort, win::PURGE_RXABORT | win::PURGE_RXCLEAR | win::PURGE_TXABORT | win::PURGE_TXCLEAR);
    }
    m_nExitCode = 0;
    // Set before the thread exists: the reader clears the flag when it ends, and setting it later
    // could overwrite that.
    m_bRunning = true;
    try {
        m_thread = std::thread(&CRs232Port::ReaderMain, this);
    } catch (const std::system_error&) {
        m_bRunning = false;
        return win::FALSE;
    }
    return win::TRUE;
}

void CRs232Port::StopReader()
{
    if (m_fdShutdown >= 0) {
        // An eventfd refuses writes shorter than eight bytes, hence the 64-bit value.
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(m_fdShutdown, &one, sizeof(one));
    }
    if (m_thread.joinable())
        m_thread.join();
    m_bRunning = false;
}

void CRs232Port::ClosePort()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_hPort != win::INVALID_HANDLE_VALUE)
            win::PurgeComm(m_hPort, win::PURGE_RXABORT | win::PURGE_RXCLEAR | win::PURGE_TXABORT |
                                        win::PURGE_TXCLEAR);
    }
    // Runs between the two locked blocks because the reader may need the lock to finish its pass.
    // The handle is closed only after the join, so poll() never waits on a closed descriptor.
    StopReader();
    std::lock_guard lock(m_mutex);
    if (m_hPort != win::INVALID_HANDLE_VALUE) {
        win::CloseCommPort(m_hPort);
        m_hPort = win::INVALID_HANDLE_VALUE;
    }
    if (m_fdShutdown >= 0) {
        ::close(m_fdShutdown);
        m_fdShutdown = -1;
    }
}

win::DCB CRs232Port::GetDCB() const
{
    std::lock_guard lock(m_mutex);
    return m_dcb;
}

int CRs232Port::Descriptor() const
{
    std::lock_guard lock(m_mutex);
    return win::CommDescriptor(m_hPort);
}

void CRs232Port::ReaderMain()
{
    int fd = -1;
    {
        std::lock_guard lock(m_mutex);
        fd = win::CommDescriptor(m_hPort);
    }
    std::vector<unsigned char> chunk(kChunkMax);
    bool portGone = fd < 0;
    for (;;) {
        win::DWORD mask = 0;
        win::GetCommMask(m_hPort, &mask);
        // Without EV_RXCHAR received bytes do not wake the thread, but poll() reports hang-up and
        // errors even when no event is asked for.
        const short wanted = (mask & win::EV_RXCHAR) ? POLLIN : 0;
        pollfd waits[2] = {{m_fdShutdown, POLLIN, 0}, {fd, wanted, 0}};
        // A port that is gone is left out, since its lasting hang-up state would make poll()
        // return at once, again and again.
        const int n = ::poll(waits, portGone ? 1 : 2, -1);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (waits[0].revents)
            break;
        if (portGone)
            continue;
        const short events = waits[1].revents;
        if (events & POLLIN) {
            win::DWORD got = 0;
            bool failed = false;
            {
                std::lock_guard lock(m_mutex);
                win::COMSTAT stat{};
                if (win::ClearCommError(m_hPort, nullptr, &stat) && stat.cbInQue > 0) {
                    // A longer queue is read in turns: of 70000 waiting bytes this pass takes
                    // 65536, and the next poll() returns at once for the other 4464.
                    const win::DWORD want = stat.cbInQue < chunk.size() ? stat.cbInQue : chunk.size();
                    failed = !win::ReadCommPort(m_hPort, chunk.data(), want, &got);
                }
            }
            if (failed) {
                Report("ReadFile()", win::GetLastError());
                portGone = true;
                continue;
            }
            if (got > 0 && m_pCallback && m_pOwner)
                m_pCallback(m_pOwner, m_nPort, static_cast<int>(got), chunk.data());
            // Goes back to poll() before the hang-up flags are looked at, so bytes still queued
            // when the device vanished are delivered first.
            if (got > 0)
                continue;
        }
        if (events & (POLLHUP | POLLERR | POLLNVAL)) {
            // The device is gone: say so once, then wait only for shutdown.
            Report("WaitCommEvent()", events & POLLNVAL ? EBADF : EIO);
            portGone = true;
        }
    }
    m_nExitCode = kReaderExitCode;
    m_bRunning = false;
}
