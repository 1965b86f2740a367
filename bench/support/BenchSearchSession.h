#pragma once
// The bare network library with a search session open on a local
// recorder-sim, as the references of the search benchmarks use it: logged
// in as the benchmarks' user, half a second given for the session to come
// up; the search is stopped and the library closed when it goes.

#include "NetSDK.h"

#include <chrono>
#include <thread>

class CBenchSearchSession {
public:
    CBenchSearchSession(void* owner, SearchProc2 proc, int port)
    {
        m_sdk.Initialize(owner);
        m_sdk.SetSearchProc2(proc);
        m_nSite = m_sdk.AddSiteInfo("127.0.0.1", "127.0.0.1", "bench", "bench", 0, port, 3001, 8800, 3003);
        m_sdk.StartSearch(m_nSite, nullptr, nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    ~CBenchSearchSession()
    {
        m_sdk.StopSearch(m_nSite);
        m_sdk.Uninitialize();
    }
    CBenchSearchSession(const CBenchSearchSession&) = delete;
    CBenchSearchSession& operator=(const CBenchSearchSession&) = delete;

    CNetSDK& Sdk() { return m_sdk; }
    int Site() const { return m_nSite; }

private:
    CNetSDK m_sdk;
    int m_nSite = 0;
};
