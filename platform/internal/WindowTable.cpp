/*
 * Ties each window of this process to its handler, its thread's queue and its record on disk.
 * Register creates a window and starts the listener for the first one; Unregister removes it and
 * stops the listener with the last. Messages go through Route, which queues them from whatever
 * thread calls it, and later through Deliver, which runs the handler on the window's own thread.
 * One mutex guards the map, the listener pointer and the socket name. A running listener must be
 * destroyed outside that mutex, because its thread takes it in Lookup.
 */
#include "WindowTable.h"

#include "WindowListener.h"
#include "WindowRecord.h"

#include <cstdio>
#include <random>
#include <unistd.h>

namespace win::internal {

CWindowTable& CWindowTable::Instance()
{
    static CWindowTable table;
    return table;
}

CWindowTable::~CWindowTable()
{
    // Declared outside the locked block, so the listener is joined after the mutex is free.
    std::unique_ptr<CWindowListener> listener;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto& [hwnd, window] : m_mapWindows)
            RemoveWindowRecord(hwnd);
        m_mapWindows.clear();
        listener = std::move(m_pListener);
    }
}

HWND CWindowTable::Register(const std::string& title, const std::string& className, CWindowHandler handler)
{
    if (!handler || title.size() > MAX_WINDOW_TEXT || className.size() > MAX_WINDOW_TEXT) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (!EnsureWindowFolder()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    // Ties the window to the calling thread, where its handler will run.
    std::shared_ptr<CMessageQueue> queue = CMessageQueue::ForCurrentThread();
    std::unique_ptr<CWindowListener> stopping;  // a listener started for nothing
    // A listener left without windows by a failure comes back through stopping and is joined here,
    // after the lock inside has been released.
    HWND hwnd = RegisterLocked(title, className, std::move(handler), queue, stopping);
    stopping.reset();
    return hwnd;
}

HWND CWindowTable::RegisterLocked(const std::string& title, const std::string& className, CWindowHandler handler,
    const std::shared_ptr<CMessageQueue>& queue, std::unique_ptr<CWindowListener>& stopping)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // With no window left, the listener has nothing to serve and is passed to the caller for
    // stopping. If other windows exist it keeps running.
    auto fail = [&] {
        if (m_mapWindows.empty()) {
            stopping = std::move(m_pListener);
            m_strSocketName.clear();
        }
        SetLastError(ERROR_ACCESS_DENIED);
        return HWND(0);
    };
    if (!m_pListener) {
        std::random_device random;
        char name[64];
        std::snprintf(name, sizeof(name), "%d-%08x%08x.sock", static_cast<int>(::getpid()), random(), random());
        auto listener = std::make_unique<CWindowListener>(
            [this](tagQUEUEDMSG&& msg, bool sent) { return Route(std::move(msg), sent); },
            [this](HWND hwnd) {
                tagLOCALWINDOW window;
                return Lookup(hwnd, window);
            });
        // One that failed to start has no thread to join, so destroying it here under the lock
        // cannot deadlock.
        if (!listener->Start(SocketPathFor(name)))
            return fail();
        m_pListener = std::move(listener);
        m_strSocketName = name;
    }

    // Reads the map directly because the lock is already held; calling Lookup would lock the same
    // mutex twice.
    HWND hwnd = AllocateWindowHandle([this](HWND h) { return m_mapWindows.count(h) != 0; });
    if (hwnd == 0)
        return fail();
    tagLOCALWINDOW window;
    window.hwnd = hwnd;
    window.strTitle = title;
    window.strClass = className;
    // Shared so that a copy taken by Lookup keeps the handler alive after the window leaves the
    // map.
    window.pHandler = std::make_shared<const CWindowHandler>(std::move(handler));
    window.pQueue = queue;
    // Tells apart windows that get the same handle one after the other, since handles wrap around.
    window.uSerial = ++m_uLastSerial;
    // In the table before it is on disk: whoever finds the record can reach it.
    m_mapWindows.emplace(hwnd, window);

    tagWINDOWRECORD record;
    record.hwnd = hwnd;
    record.dwProcessId = static_cast<DWORD>(::getpid());
    record.dwThreadId = queue->ThreadId();
    record.strSocket = m_strSocketName;
    record.strClass = className;
    record.strTitle = title;
    if (!WriteWindowRecord(record)) {
        m_mapWindows.erase(hwnd);
        return fail();
    }
    queue->MarkOwnsWindows();
    return hwnd;
}

bool CWindowTable::Unregister(HWND hwnd)
{
    std::unique_ptr<CWindowListener> stopping;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_mapWindows.find(hwnd);
        if (it == m_mapWindows.end())
            return false;
        // The reverse of registration: the record goes first, so other programs stop finding the
        // window before it leaves the table.
        RemoveWindowRecord(hwnd);
        m_mapWindows.erase(it);
        if (m_mapWindows.empty()) {
            stopping = std::move(m_pListener);
            m_strSocketName.clear();
        }
    }
    // Joined outside the lock: the listener thread takes it to route messages.
    stopping.reset();
    return true;
}

bool CWindowTable::SetTitle(HWND hwnd, const std::string& title)
{
    if (title.size() > MAX_WINDOW_TEXT)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_mapWindows.find(hwnd);
    if (it == m_mapWindows.end())
        return false;
    tagWINDOWRECORD record;
    record.hwnd = hwnd;
    record.dwProcessId = static_cast<DWORD>(::getpid());
    record.dwThreadId = it->second.pQueue->ThreadId();
    record.strSocket = m_strSocketName;
    record.strClass = it->second.strClass;
    record.strTitle = title;
    // Disk first, then memory: if the write fails, the old title stays in both. The record is
    // written whole, so the other fields are filled from the table.
    if (!WriteWindowRecord(record))
        return false;
    it->second.strTitle = title;
    return true;
}

bool CWindowTable::Lookup(HWND hwnd, tagLOCALWINDOW& window) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_mapWindows.find(hwnd);
    if (it == m_mapWindows.end())
        return false;
    // A copy, so callers can use the handler and queue after the lock is gone.
    window = it->second;
    return true;
}

std::vector<tagLOCALWINDOW> CWindowTable::Snapshot() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<tagLOCALWINDOW> windows;
    for (const auto& [hwnd, window] : m_mapWindows)
        windows.push_back(window);
    return windows;
}

// The handler runs without the table's lock and may itself call SetTitle or Unregister. The local
// copy keeps it alive even when it removes its own window.
LRESULT CWindowTable::Deliver(tagQUEUEDMSG& msg, bool& delivered)
{
    delivered = false;
    tagLOCALWINDOW window;
    // A message stamped with serial 5 is not delivered if its handle now belongs to the window
    // with serial 8. Serial 0 means no stamp and skips that test.
    if (!Lookup(msg.hwnd, window) || !window.pQueue->IsCurrentThread() ||
        (msg.uWindowSerial != 0 && msg.uWindowSerial != window.uSerial))
        return 0;
    delivered = true;
    if (!msg.bCopyData)
        return (*window.pHandler)(msg.hwnd, msg.uMsg, msg.wParam, msg.lParam);
    COPYDATASTRUCT cds {};
    cds.dwData = msg.dwData;
    cds.cbData = static_cast<DWORD>(msg.strData.size());
    // Points into the message's own bytes, and cds lives on this stack, so the handler must copy
    // whatever it wants to keep beyond the call.
    cds.lpData = msg.strData.empty() ? nullptr : msg.strData.data();
    return (*window.pHandler)(msg.hwnd, msg.uMsg, msg.wParam, reinterpret_cast<LPARAM>(&cds));
}

bool CWindowTable::Route(tagQUEUEDMSG&& msg, bool bSent)
{
    tagLOCALWINDOW window;
    if (!Lookup(msg.hwnd, window))
        return false;
    // Binds the message to the window that holds the handle now, for Deliver to check when the
    // queue reaches it.
    msg.uWindowSerial = window.uSerial;
    return bSent ? window.pQueue->EnqueueSent(std::move(msg)) : window.pQueue->EnqueuePosted(std::move(msg));
}

void CWindowTable::OnThreadExit(const CMessageQueue* queue)
{
    // Handles are gathered first because Unregister takes the same mutex and erases from the map
    // being walked.
    std::vector<HWND> gone;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& [hwnd, window] : m_mapWindows) {
            // Just compares addresses; the queue passed in is not used otherwise.
            if (window.pQueue.get() == queue)
                gone.push_back(hwnd);
        }
    }
    for (HWND hwnd : gone)
        Unregister(hwnd);
}

} // namespace win::internal
