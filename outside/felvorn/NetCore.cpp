/*
 * Keeps the state that a library object and its site threads share, with one mutex guarding
 * everything except the atomic security code. Readers get copies, so no caller uses a callback or
 * channel entry while holding the lock. Delivery threads bracket each callback with Enter and
 * Leave, and Close shuts that gate and waits for the others inside. Nothing here reopens a closed
 * core.
 */
#include "NetCore.h"

#include "Windows.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

using namespace win;

tagNETCALLBACKS CNetCore::GetCallbacks() const
{
    std::lock_guard lock(m_mutex);
    return m_callbacks;
}

bool CNetCore::Enter()
{
    std::lock_guard lock(m_mutex);
    if (m_bClosing)
        return false;
    // One id goes in per entry, so a thread that enters again from inside a callback is listed
    // twice and needs two Leaves.
    m_vInside.push_back(std::this_thread::get_id());
    return true;
}

void CNetCore::Leave()
{
    std::lock_guard lock(m_mutex);
    const auto it = std::find(m_vInside.begin(), m_vInside.end(), std::this_thread::get_id());
    if (it != m_vInside.end())
        m_vInside.erase(it);
    m_cvIdle.notify_all();
}

void CNetCore::Close()
{
    const auto self = std::this_thread::get_id();
    // Reads m_vInside, so it may be called only with m_mutex held.
    const auto othersInside = [this, self] {
        return std::any_of(m_vInside.begin(), m_vInside.end(), [self](std::thread::id id) { return id != self; });
    };
    std::unique_lock lock(m_mutex);
    m_bClosing = true;
    const auto start = std::chrono::steady_clock::now();
    bool bWarned = false;
    while (othersInside()) {
        // The wait is cut to 20 ms because a callback stuck in a message to this thread cannot
        // call Leave until that message is handled below.
        m_cvIdle.wait_for(lock, std::chrono::milliseconds(20));
        if (!othersInside())
            break;
        // Handlers run by the dispatch may call back into this object, and the mutex is not
        // recursive.
        lock.unlock();
        win::DispatchSentMessages();
        lock.lock();
        if (!bWarned && std::chrono::steady_clock::now() - start > std::chrono::seconds(10)) {
            std::fprintf(stderr, "felvorn: Uninitialize is still waiting for a callback to return\n");
            bWarned = true;
        }
    }
}

bool CNetCore::IsClosing() const
{
    std::lock_guard lock(m_mutex);
    return m_bClosing;
}

bool CNetCore::SetChannel(int nChannel, int nSite, int nCamera)
{
    if (nChannel < 0 || nChannel >= NET_MAX_CHANNELS || nSite < 0 || nCamera < 0 || nCamera >= NET_CAMERA_COUNT)
        return false;
    std::lock_guard lock(m_mutex);
    auto& entry = m_vChannels[nChannel];
    entry.nSite = nSite;
    entry.nCamera = nCamera;
    // A reassigned channel has to be started again; its overlay flag is kept.
    entry.bStarted = false;
    return true;
}

tagNETCHANNEL CNetCore::GetChannel(int nChannel) const
{
    if (nChannel < 0 || nChannel >= NET_MAX_CHANNELS)
        return {};
    std::lock_guard lock(m_mutex);
    return m_vChannels[nChannel];
}

void CNetCore::SetOverlay(int nChannel, bool bOn)
{
    if (nChannel < 0 || nChannel >= NET_MAX_CHANNELS)
        return;
    std::lock_guard lock(m_mutex);
    m_vChannels[nChannel].bOverlay = bOn;
}

tagNETCHANNEL CNetCore::SetStarted(int nChannel, bool bStarted)
{
    if (nChannel < 0 || nChannel >= NET_MAX_CHANNELS)
        return {};
    std::lock_guard lock(m_mutex);
    auto& entry = m_vChannels[nChannel];
    // An entry without a site stays stopped, which keeps camera -1 out of the shift in
    // StartedCameras.
    if (entry.nSite >= 0)
        entry.bStarted = bStarted;
    return entry;
}

std::vector<int> CNetCore::ChannelsOf(int nSite, int nCamera, bool bStartedOnly) const
{
    std::vector<int> indexes;
    std::lock_guard lock(m_mutex);
    for (int i = 0; i < NET_MAX_CHANNELS; ++i) {
        const auto& entry = m_vChannels[i];
        if (entry.nSite == nSite && entry.nCamera == nCamera && (!bStartedOnly || entry.bStarted))
            indexes.push_back(i);
    }
    return indexes;
}

DWORD CNetCore::StartedCameras(int nSite) const
{
    DWORD mask = 0;
    std::lock_guard lock(m_mutex);
    for (const auto& entry : m_vChannels)
        if (entry.nSite == nSite && entry.bStarted)
            mask |= 1u << entry.nCamera;
    return mask;
}

void CNetCore::ClearChannels()
{
    std::lock_guard lock(m_mutex);
    std::fill(m_vChannels.begin(), m_vChannels.end(), tagNETCHANNEL{});
}

void CNetCore::SetIpServer(const std::string& strAddress, const std::string& strCode, int nIntervalMs)
{
    std::lock_guard lock(m_mutex);
    m_strIpServer = strAddress;
    m_strIpCode = strCode;
    m_nIpInterval = nIntervalMs;
}

void CNetCore::GetIpServer(std::string& strAddress, std::string& strCode, int& nIntervalMs) const
{
    std::lock_guard lock(m_mutex);
    strAddress = m_strIpServer;
    strCode = m_strIpCode;
    nIntervalMs = m_nIpInterval;
}
