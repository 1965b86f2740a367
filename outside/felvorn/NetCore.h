#pragma once

// What a library object shares with the threads of its sites: the owner and
// callbacks, the channel table, and the gate every callback passes through.
// Held by shared pointer, so a delivery thread that outlives its library
// object (Uninitialize called from inside a callback, the object deleted
// there too) still finds it when its callback returns.

#include "NetCallbacks.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct tagNETCHANNEL {
    int nSite = -1;
    int nCamera = -1;
    bool bOverlay = false;
    bool bStarted = false;
};

class CNetCore {
public:
    // ---- Callbacks ----
    tagNETCALLBACKS GetCallbacks() const;
    template <typename F>
    void EditCallbacks(F&& edit)
    {
        std::lock_guard lock(m_mutex);
        edit(m_callbacks);
    }

    // ---- The gate ----
    // A delivery thread calls Enter before a callback and Leave after it;
    // Enter refuses once the library is closing.
    bool Enter();
    void Leave();
    // Stops all further callbacks and waits until those running have
    // returned, except the calling thread's own (Uninitialize from inside a
    // callback). While it waits it handles messages other threads send to
    // the caller's windows, so a callback that sends to the closing window
    // thread cannot deadlock it.
    void Close();
    bool IsClosing() const;

    // ---- Channels ----
    bool SetChannel(int nChannel, int nSite, int nCamera);
    tagNETCHANNEL GetChannel(int nChannel) const;
    void SetOverlay(int nChannel, bool bOn);
    // Marks the channel started or stopped; returns its entry (site -1 when
    // the channel names no site).
    tagNETCHANNEL SetStarted(int nChannel, bool bStarted);
    // Indexes of the channels of (site, camera): all that name it, or only
    // started ones.
    std::vector<int> ChannelsOf(int nSite, int nCamera, bool bStartedOnly) const;
    // Cameras of the site with at least one started channel (bit c).
    win::DWORD StartedCameras(int nSite) const;
    void ClearChannels();

    // ---- Sent with every log-in and IP-server call ----
    void SetSecurity(win::WORD wCode) { m_wSecurity = wCode; }
    win::WORD Security() const { return m_wSecurity; }
    void SetIpServer(const std::string& strAddress, const std::string& strCode, int nIntervalMs);
    void GetIpServer(std::string& strAddress, std::string& strCode, int& nIntervalMs) const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cvIdle;
    tagNETCALLBACKS m_callbacks;
    bool m_bClosing = false;
    std::vector<std::thread::id> m_vInside; // threads inside a callback
    std::vector<tagNETCHANNEL> m_vChannels = std::vector<tagNETCHANNEL>(NET_MAX_CHANNELS);
    std::atomic<win::WORD> m_wSecurity{0};
    std::string m_strIpServer;
    std::string m_strIpCode;
    int m_nIpInterval = 0;
};
