#pragma once

// The network library over TCP: sites, channels and the calls of CNetSDK.

#include "NetBackend.h"
#include "NetCore.h"
#include "SiteLink.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CNetEngine : public CNetBackend {
public:
    CNetEngine();
    ~CNetEngine() override;

    FELVORN_NET_BACKEND_OVERRIDES

private:
    std::shared_ptr<CNetCore> Core() const;
    std::shared_ptr<CSiteLink> Link(int nSite) const;
    // The site link and camera of a channel that names a site.
    std::shared_ptr<CSiteLink> ChannelLink(int nChannel, int& nCamera) const;
    int AddSite(tagSITECONFIG config);
    void RunNotify();

    mutable std::mutex m_mutex;
    std::shared_ptr<CNetCore> m_pCore;
    bool m_bInitialized = false;
    bool m_bClosing = false;
    std::thread::id m_closingThread;
    std::vector<std::shared_ptr<CSiteLink>> m_vLinks;

    std::mutex m_notifyMutex;
    std::condition_variable m_cvNotify;
    bool m_bNotifyStop = false;
    std::thread m_notifyThread;
};
