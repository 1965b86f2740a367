#include "Windows.h"

#include "internal/LocalSocket.h"
#include "internal/MessageQueue.h"
#include "internal/WindowRecord.h"
#include "internal/WindowTable.h"
#include "internal/WindowWire.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// Messages between programs
// -------------------------
// Every program that has registered a window listens on a Unix-domain stream
// socket run/windows/<pid>-<nonce>.sock (owner-only folder; peers of another
// user are refused). The window records beside it (see WindowRecord.h) map
// each HWND to its owner's socket. A caller opens one connection per message,
// writes one request and reads one reply; the owner closes the connection
// after replying. All numbers are little-endian.
//
// Request, 48 bytes and then cbData bytes:
//    0  u32 magic 0x4D57534F ("OSWM")
//    4  u8  version 1
//    5  u8  type: 1 ping (does this window exist?), 2 send, 3 post
//    6  u16 0
//    8  i64 hwnd
//   16  u32 message
//   20  u32 cbData: copy-data bytes after the header, at most 16 MiB, and
//                   only for a sent WM_COPYDATA (0 otherwise)
//   24  u64 wParam
//   32  i64 lParam (for WM_COPYDATA: ignored; the receiver points it at its
//                   own COPYDATASTRUCT)
//   40  u64 dwData of WM_COPYDATA (0 otherwise)
//
// Reply, 16 bytes:
//    0  u32 magic
//    4  u8  version 1
//    5  u8  0
//    6  u16 status: 0 done, 1 no such window (or it went away)
//    8  i64 result: the handler's LRESULT for a send, 0 otherwise
//
// A ping or a post is answered by the listener thread at once (a post once it
// is queued for the window's thread); a send is answered when the handler has
// run. A request with a wrong magic, version, type or length closes the
// connection without a reply, and one that does not arrive whole within ten
// seconds is dropped. A caller whose peer closes the connection without a
// reply (the owner ended) gets 0.

namespace win {

using namespace internal;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kConnectTimeoutMs = 5000;
constexpr int kProbeTimeoutMs = 2000;
constexpr int kPostTimeoutMs = 5000;

class CDeadline {
public:
    static CDeadline Never() { return CDeadline(); }
    static CDeadline In(UINT ms)
    {
        CDeadline d;
        d.m_bInfinite = false;
        d.m_tEnd = Clock::now() + std::chrono::milliseconds(ms);
        return d;
    }
    // -1 for no limit, else the milliseconds left (0 once passed).
    int RemainingMs() const
    {
        if (m_bInfinite)
            return -1;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_tEnd - Clock::now()).count();
        if (left <= 0)
            return Clock::now() >= m_tEnd ? 0 : 1;
        return static_cast<int>(std::min<long long>(left, 0x7FFFFFFF));
    }

private:
    bool m_bInfinite = true;
    Clock::time_point m_tEnd;
};

enum class ECall { Done, NoWindow, OwnerGone, TimedOut, Failed };

bool IsProcessAlive(DWORD pid)
{
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

// Waits for the fd (or only for the deadline when fd < 0), handling messages
// sent to the calling thread's windows meanwhile when `serve` is set. Returns
// the fd's poll events, 0 on time-out.
short WaitServing(CMessageQueue& queue, int fd, short events, const CDeadline& deadline, bool serve,
    const std::function<bool()>& done)
{
    for (;;) {
        if (serve)
            queue.DispatchSent();
        if (done && done())
            return POLLIN;
        int ms = deadline.RemainingMs();
        if (ms == 0)
            return 0;
        pollfd fds[2] = {{queue.WakeFd(), POLLIN, 0}, {fd, events, 0}};
        int n = ::poll(fds, fd >= 0 ? 2 : 1, ms);
        if (n < 0 && errno != EINTR)
            return POLLERR;
        if (n > 0 && (fds[0].revents & POLLIN))
            queue.ClearWake();
        if (fd >= 0 && fds[1].revents)
            return fds[1].revents;
    }
}

// One request to the program that owns a window, and its reply.
ECall CallOwner(const tagWINDOWRECORD& record, const tagWIREREQUEST& request, std::string_view data,
    const CDeadline& deadline, bool serve, LRESULT& result)
{
    result = 0;
    int connectMs = deadline.RemainingMs();
    if (connectMs < 0 || connectMs > kConnectTimeoutMs)
        connectMs = kConnectTimeoutMs;
    EConnect status;
    int fd = ConnectLocal(SocketPathFor(record.strSocket), std::max(connectMs, 1), status);
    if (fd < 0) {
        if (status == EConnect::NobodyListens)
            return ECall::OwnerGone;
        return status == EConnect::Busy ? ECall::TimedOut : ECall::Failed;
    }
    std::shared_ptr<CMessageQueue> queue = CMessageQueue::ForCurrentThread();
    std::string out = EncodeRequest(request, data);
    std::size_t written = 0;
    unsigned char in[WIRE_REPLY_SIZE];
    std::size_t got = 0;
    ECall outcome = ECall::Failed;
    for (;;) {
        bool writing = written < out.size();
        short revents = WaitServing(*queue, fd, writing ? POLLOUT : POLLIN, deadline, serve, nullptr);
        if (revents == 0) {
            outcome = ECall::TimedOut;
            break;
        }
        if (writing && (revents & POLLOUT)) {
            ssize_t n = ::send(fd, out.data() + written, out.size() - written, MSG_NOSIGNAL);
            if (n < 0 && errno != EAGAIN && errno != EINTR) {
                outcome = ECall::OwnerGone;
                break;
            }
            if (n > 0)
                written += static_cast<std::size_t>(n);
            continue;
        }
        if (revents & (POLLIN | POLLHUP | POLLERR)) {
            if (writing) {
                // The peer closed before taking the whole request.
                outcome = ECall::OwnerGone;
                break;
            }
            ssize_t n = ::recv(fd, in + got, sizeof(in) - got, 0);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                outcome = ECall::OwnerGone;
                break;
            }
            if (n > 0)
                got += static_cast<std::size_t>(n);
            if (got == sizeof(in)) {
                tagWIREREPLY reply;
                if (!DecodeReply(in, reply)) {
                    outcome = ECall::Failed;
                } else if (reply.nStatus == WIRE_OK) {
                    result = reply.lResult;
                    outcome = ECall::Done;
                } else {
                    outcome = ECall::NoWindow;
                }
                break;
            }
            continue;
        }
        if (revents & POLLNVAL)
            break;
    }
    ::close(fd);
    return outcome;
}

void ForgetRecord(const tagWINDOWRECORD& record, bool ownerGone)
{
    RemoveWindowRecord(record.hwnd);
    // Nobody listens there any more: the socket file is litter.
    if (ownerGone)
        ::unlink(SocketPathFor(record.strSocket).c_str());
}

// Whether the window of another program still exists; a window whose owner
// has ended or no longer knows it is removed from the directory.
bool ProbeRemote(const tagWINDOWRECORD& record)
{
    if (!IsProcessAlive(record.dwProcessId)) {
        ForgetRecord(record, false);
        return false;
    }
    tagWIREREQUEST ping;
    ping.nType = WIRE_PING;
    ping.hwnd = record.hwnd;
    LRESULT ignored;
    switch (CallOwner(record, ping, {}, CDeadline::In(kProbeTimeoutMs), false, ignored)) {
    case ECall::Done:
        return true;
    case ECall::NoWindow:
        ForgetRecord(record, false);
        return false;
    case ECall::OwnerGone:
        ForgetRecord(record, true);
        return false;
    case ECall::TimedOut:
    case ECall::Failed:
        break;
    }
    // Alive but slow to answer: a hung program's window still exists.
    return true;
}

enum class ETarget { None, Local, Remote };

ETarget Resolve(HWND hwnd, tagLOCALWINDOW& local, tagWINDOWRECORD& record)
{
    if (hwnd <= 0)
        return ETarget::None;
    if (CWindowTable::Instance().Lookup(hwnd, local))
        return ETarget::Local;
    if (!ReadWindowRecord(hwnd, record))
        return ETarget::None;
    if (record.dwProcessId == static_cast<DWORD>(::getpid())) {
        // Ours on disk but not in our table: left by an earlier program that
        // had our process id, or unregistered a moment ago.
        if (CWindowTable::Instance().Lookup(hwnd, local))
            return ETarget::Local;
        RemoveWindowRecord(hwnd);
        return ETarget::None;
    }
    if (!IsProcessAlive(record.dwProcessId)) {
        ForgetRecord(record, false);
        return ETarget::None;
    }
    return ETarget::Remote;
}

// Copies WM_COPYDATA's record and bytes into the message; false when they
// are missing or too long.
bool TakeCopyData(UINT msg, LPARAM lParam, tagQUEUEDMSG& item)
{
    if (msg != WM_COPYDATA)
        return true;
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (!cds || cds->cbData > MAX_COPYDATA_BYTES || (cds->cbData > 0 && !cds->lpData))
        return false;
    item.bCopyData = true;
    item.dwData = cds->dwData;
    item.strData.assign(static_cast<const char*>(cds->lpData), cds->cbData);
    item.lParam = 0;
    return true;
}

enum class ESend { Done, Invalid, BadParameter, TimedOut };

struct tagSENDSTATE {
    std::mutex mutex;
    bool bDone = false;
    bool bDelivered = false;
    LRESULT lResult = 0;
};

ESend SendCore(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, const CDeadline& deadline, bool serve,
    LRESULT& result)
{
    result = 0;
    tagLOCALWINDOW local;
    tagWINDOWRECORD record;
    tagQUEUEDMSG item;
    item.hwnd = hwnd;
    item.uMsg = msg;
    item.wParam = wParam;
    item.lParam = lParam;

    switch (Resolve(hwnd, local, record)) {
    case ETarget::None:
        return ESend::Invalid;

    case ETarget::Local: {
        if (local.pQueue->IsCurrentThread()) {
            result = (*local.pHandler)(hwnd, msg, wParam, lParam);
            return ESend::Done;
        }
        if (!TakeCopyData(msg, lParam, item))
            return ESend::BadParameter;
        item.uWindowSerial = local.uSerial;
        std::shared_ptr<CMessageQueue> waiter = CMessageQueue::ForCurrentThread();
        auto state = std::make_shared<tagSENDSTATE>();
        item.fnDone = [state, waiter](bool delivered, LRESULT r) {
            {
                std::lock_guard<std::mutex> lock(state->mutex);
                state->bDone = true;
                state->bDelivered = delivered;
                state->lResult = r;
            }
            waiter->Wake();
        };
        if (!local.pQueue->EnqueueSent(std::move(item)))
            return ESend::Invalid;
        auto done = [&state] {
            std::lock_guard<std::mutex> lock(state->mutex);
            return state->bDone;
        };
        if (WaitServing(*waiter, -1, 0, deadline, serve, done) == 0)
            return ESend::TimedOut;
        std::lock_guard<std::mutex> lock(state->mutex);
        if (!state->bDelivered)
            return ESend::Invalid;
        result = state->lResult;
        return ESend::Done;
    }

    case ETarget::Remote: {
        if (!TakeCopyData(msg, lParam, item))
            return ESend::BadParameter;
        tagWIREREQUEST request;
        request.nType = WIRE_SEND;
        request.hwnd = hwnd;
        request.uMsg = msg;
        request.wParam = wParam;
        request.lParam = item.lParam;
        request.dwData = item.dwData;
        request.cbData = static_cast<std::uint32_t>(item.strData.size());
        switch (CallOwner(record, request, item.strData, deadline, serve, result)) {
        case ECall::Done:
            return ESend::Done;
        case ECall::NoWindow:
            ForgetRecord(record, false);
            return ESend::Invalid;
        case ECall::OwnerGone:
            ForgetRecord(record, !IsProcessAlive(record.dwProcessId));
            return ESend::Invalid;
        case ECall::TimedOut:
            return ESend::TimedOut;
        case ECall::Failed:
            return ESend::Invalid;
        }
        return ESend::Invalid;
    }
    }
    return ESend::Invalid;
}

// True when the message was handled; otherwise false, with the last error
// Windows leaves for that failure.
bool SendDone(ESend outcome)
{
    switch (outcome) {
    case ESend::Done:
        return true;
    case ESend::BadParameter:
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    case ESend::TimedOut:
        SetLastError(ERROR_TIMEOUT);
        return false;
    case ESend::Invalid:
        break;
    }
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
}

bool EqualNoCase(const std::string& a, const char* b)
{
    std::size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x != y && !(x < 0x80 && y < 0x80 && std::tolower(x) == std::tolower(y)))
            return false;
    }
    return true;
}

} // namespace

HWND RegisterTopLevelWindow(const std::string& title, const std::string& className, CWindowHandler handler)
{
    return CWindowTable::Instance().Register(title, className, std::move(handler));
}

BOOL UnregisterWindow(HWND hwnd)
{
    if (!CWindowTable::Instance().Unregister(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL SetWindowTextA(HWND hwnd, LPCSTR title)
{
    tagLOCALWINDOW local;
    if (!CWindowTable::Instance().Lookup(hwnd, local)) {
        SetLastError(IsWindow(hwnd) ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (!CWindowTable::Instance().SetTitle(hwnd, title ? title : "")) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

int GetWindowTextA(HWND hwnd, LPSTR text, int maxCount)
{
    if (!text || maxCount <= 0)
        return 0;
    text[0] = '\0';
    std::string title;
    tagLOCALWINDOW local;
    tagWINDOWRECORD record;
    switch (Resolve(hwnd, local, record)) {
    case ETarget::None:
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    case ETarget::Local:
        title = local.strTitle;
        break;
    case ETarget::Remote:
        if (!ProbeRemote(record)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        title = record.strTitle;
        break;
    }
    std::size_t n = std::min<std::size_t>(title.size(), static_cast<std::size_t>(maxCount) - 1);
    std::memcpy(text, title.data(), n);
    text[n] = '\0';
    return static_cast<int>(n);
}

HWND FindWindowA(LPCSTR className, LPCSTR windowName)
{
    auto matches = [&](const std::string& cls, const std::string& title) {
        return (!className || EqualNoCase(cls, className)) && (!windowName || EqualNoCase(title, windowName));
    };
    // The records first: a record of ours is written only after the window is
    // in the table, so one missing from the table afterwards is stale.
    std::vector<tagWINDOWRECORD> records = ListWindowRecords();
    std::vector<tagLOCALWINDOW> locals = CWindowTable::Instance().Snapshot();
    const DWORD self = static_cast<DWORD>(::getpid());

    struct tagCANDIDATE {
        HWND hwnd;
        const tagWINDOWRECORD* pRecord;  // null for a window of ours
    };
    std::vector<tagCANDIDATE> candidates;
    for (const tagLOCALWINDOW& w : locals) {
        if (matches(w.strClass, w.strTitle))
            candidates.push_back({w.hwnd, nullptr});
    }
    for (const tagWINDOWRECORD& r : records) {
        if (r.dwProcessId == self) {
            tagLOCALWINDOW ignored;
            if (!CWindowTable::Instance().Lookup(r.hwnd, ignored))
                RemoveWindowRecord(r.hwnd);
            continue;
        }
        if (matches(r.strClass, r.strTitle))
            candidates.push_back({r.hwnd, &r});
    }
    // The newest window first, as the top of the Z order would be.
    std::sort(candidates.begin(), candidates.end(),
        [](const tagCANDIDATE& a, const tagCANDIDATE& b) { return a.hwnd > b.hwnd; });
    for (const tagCANDIDATE& c : candidates) {
        if (!c.pRecord || ProbeRemote(*c.pRecord))
            return c.hwnd;
    }
    return 0;
}

BOOL IsWindow(HWND hwnd)
{
    tagLOCALWINDOW local;
    tagWINDOWRECORD record;
    switch (Resolve(hwnd, local, record)) {
    case ETarget::None:
        return FALSE;
    case ETarget::Local:
        return TRUE;
    case ETarget::Remote:
        return ProbeRemote(record) ? TRUE : FALSE;
    }
    return FALSE;
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId)
{
    tagLOCALWINDOW local;
    tagWINDOWRECORD record;
    DWORD pid = 0;
    DWORD tid = 0;
    switch (Resolve(hwnd, local, record)) {
    case ETarget::None:
        break;
    case ETarget::Local:
        pid = static_cast<DWORD>(::getpid());
        tid = local.pQueue->ThreadId();
        break;
    case ETarget::Remote:
        if (ProbeRemote(record)) {
            pid = record.dwProcessId;
            tid = record.dwThreadId;
        }
        break;
    }
    if (processId)
        *processId = pid;
    if (tid == 0)
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return tid;
}

LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Without a deadline, a time-out is only a connection that never got through.
    LRESULT result = 0;
    return SendDone(SendCore(hwnd, msg, wParam, lParam, CDeadline::Never(), true, result)) ? result : 0;
}

LRESULT SendMessageTimeoutA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs,
    DWORD_PTR* result)
{
    LRESULT value = 0;
    if (!SendDone(SendCore(hwnd, msg, wParam, lParam, CDeadline::In(timeoutMs), (flags & SMTO_BLOCK) == 0, value)))
        return 0;
    if (result)
        *result = static_cast<DWORD_PTR>(value);
    return 1;
}

LPARAM PackPlacementRect(const RECT& rect)
{
    const auto word = [](LONG v) { return static_cast<std::uint64_t>(static_cast<std::uint16_t>(v)); };
    return static_cast<LPARAM>(word(rect.left) | word(rect.top) << 16 | word(rect.right) << 32 |
                               word(rect.bottom) << 48);
}

RECT UnpackPlacementRect(LPARAM lParam)
{
    const auto bits = static_cast<std::uint64_t>(lParam);
    const auto at = [bits](int shift) { return static_cast<LONG>(static_cast<std::int16_t>(bits >> shift)); };
    return RECT{at(0), at(16), at(32), at(48)};
}

BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement)
{
    const auto fits = [](LONG v) {
        return v >= std::numeric_limits<std::int16_t>::min() && v <= std::numeric_limits<std::int16_t>::max();
    };
    if (!placement || placement->length != sizeof(WINDOWPLACEMENT)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const RECT& rect = placement->rcNormalPosition;
    if (!fits(rect.left) || !fits(rect.top) || !fits(rect.right) || !fits(rect.bottom)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    constexpr UINT kAnswerMs = 5000;
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutA(hwnd, WM_PLACEWINDOW, placement->showCmd, PackPlacementRect(rect), SMTO_ABORTIFHUNG,
                             kAnswerMs, &answer))
        return FALSE;
    return answer != 0 ? TRUE : FALSE;
}

BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_COPYDATA) {
        SetLastError(ERROR_MESSAGE_SYNC_ONLY);
        return FALSE;
    }
    tagLOCALWINDOW local;
    tagWINDOWRECORD record;
    switch (Resolve(hwnd, local, record)) {
    case ETarget::None:
        break;
    case ETarget::Local: {
        tagQUEUEDMSG item;
        item.hwnd = hwnd;
        item.uMsg = msg;
        item.wParam = wParam;
        item.lParam = lParam;
        item.uWindowSerial = local.uSerial;
        if (local.pQueue->EnqueuePosted(std::move(item)))
            return TRUE;
        break;
    }
    case ETarget::Remote: {
        tagWIREREQUEST request;
        request.nType = WIRE_POST;
        request.hwnd = hwnd;
        request.uMsg = msg;
        request.wParam = wParam;
        request.lParam = lParam;
        LRESULT ignored;
        switch (CallOwner(record, request, {}, CDeadline::In(kPostTimeoutMs), false, ignored)) {
        case ECall::Done:
            return TRUE;
        case ECall::NoWindow:
            ForgetRecord(record, false);
            break;
        case ECall::OwnerGone:
            ForgetRecord(record, !IsProcessAlive(record.dwProcessId));
            break;
        case ECall::TimedOut:
            SetLastError(ERROR_TIMEOUT);
            return FALSE;
        case ECall::Failed:
            break;
        }
        break;
    }
    }
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
}

void DispatchSentMessages()
{
    CMessageQueue::ForCurrentThread()->DispatchSent();
}

} // namespace win
