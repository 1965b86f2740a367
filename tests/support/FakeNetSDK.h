#pragma once

// An in-process stand-in for the network library, for unit tests of its
// clients. Install one (CFakeNetInstaller) and every CNetSDK the code under
// test creates talks to a CFakeNetSDK instead of a recorder: each call is
// recorded with its arguments, answers come from a script (1 unless told
// otherwise; AddSiteInfo numbers sites 0, 1, 2 ...), and the test fires the
// library's callbacks itself, from its own thread, with the owner the client
// gave to Initialize. As in the library, nothing fires after Uninitialize.

#include "NetBackend.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct tagFAKENETCALL {
    std::string strName; // the CNetSDK call, e.g. "RequestMoveSecond"
    std::vector<std::string> args; // each argument as text (numbers in decimal)
    int nResult = 0; // what the call answered

    int Int(std::size_t i) const { return i < args.size() ? std::stoi(args[i]) : 0; }
};

class CFakeNetSDK : public CNetBackend {
public:
    // ---- The script ----
    // The answer of every later call of that name (1 when never set).
    void SetResult(const std::string& name, int result);
    // Answers for the next calls of that name, in turn, before the standing one.
    void QueueResults(const std::string& name, std::vector<int> results);
    // GetCameraName's answer for a channel.
    void SetCameraName(int channel, const std::string& name);
    // What RequestGetCurrentPosPointer and RequestConnectIpFromServer hand out.
    void SetPosPointer(int index, const std::string& position);
    void SetServerAddress(const std::string& address);

    // ---- What was called ----
    std::vector<tagFAKENETCALL> Calls() const;
    std::vector<tagFAKENETCALL> Calls(const std::string& name) const;
    std::vector<std::string> Names() const; // call names in order
    int Count(const std::string& name) const;
    void ClearCalls();

    void* Owner() const;
    bool IsInitialized() const;

    // ---- Firing callbacks (false when none is set or after Uninitialize) ----
    bool FireGeneral(int site, int code, int channel, int camera, int width = 0, int height = 0,
                     const win::BYTE* picture = nullptr, int length = 0, const tagFRAME_TIME* time = nullptr,
                     const tagTEXT_HEADER* textHeader = nullptr, const char* text = nullptr,
                     const win::BYTE* frame = nullptr, int frameLength = 0, char codec = 0, int frameKind = 0);
    bool FireSearch(int site, int code, int camera, const win::BYTE* info = nullptr, int infoLength = 0, int width = 0,
                    int height = 0, const win::BYTE* picture = nullptr, int length = 0,
                    const tagTEXT_HEADER* textHeader = nullptr, const char* text = nullptr,
                    const win::BYTE* frame = nullptr, int frameLength = 0, char codec = 0, int frameKind = 0);
    bool FireTools(int site, int code, int channel, int camera, const win::BYTE* data = nullptr, int length = 0);
    bool FireSound(int site, int code, int channel, const win::BYTE* data = nullptr, int length = 0);
    bool FireEvent(int site, int code, int index, const win::SYSTEMTIME& time, win::DWORD mask = 0, int state = 0);
    // The older event callback alone, as a library without the richer one
    // would call it.
    bool FireEvent2(int site, int code, int index, const win::SYSTEMTIME& time);
    bool FireSetup(int site, int code, const win::BYTE* data = nullptr, int length = 0);

    // ---- CNetBackend ----
    FELVORN_NET_BACKEND_OVERRIDES

private:
    int Record(const char* name, std::vector<std::string> args, int defaultResult = 1);
    // Numbers sites 0, 1, 2 ... unless the script answers otherwise.
    int AddSite(const char* name, std::vector<std::string> args);
    // The callbacks while the fake is initialised (none otherwise). While one
    // lives, Uninitialize on another thread waits for it, as the library's
    // does: no callback runs once Uninitialize has returned.
    struct tagFIRING : tagNETCALLBACKS {
        tagFIRING(const CFakeNetSDK& fake, const tagNETCALLBACKS& callbacks);
        ~tagFIRING();
        tagFIRING(const tagFIRING&) = delete;
        tagFIRING& operator=(const tagFIRING&) = delete;
        const CFakeNetSDK& fake;
    };
    tagFIRING CallbacksIfLive() const;

    mutable std::mutex m_mutex;
    std::vector<tagFAKENETCALL> m_calls;
    std::map<std::string, int> m_results;
    std::map<std::string, std::deque<int>> m_queued;
    std::map<int, std::string> m_names;
    std::string m_strNameReturned;
    int m_nPosIndex = 0;
    std::string m_strPos;
    std::string m_strServerAddress = "127.0.0.1";
    tagNETCALLBACKS m_callbacks;
    bool m_bInitialized = false;
    int m_nSites = 0;
    mutable int m_nFiring = 0; // callbacks running, on any thread
    mutable std::condition_variable m_cvFiring;
};

// While one lives, every CNetSDK made gets a fresh CFakeNetSDK; the real
// library comes back when it goes.
class CFakeNetInstaller {
public:
    CFakeNetInstaller();
    ~CFakeNetInstaller();
    CFakeNetInstaller(const CFakeNetInstaller&) = delete;
    CFakeNetInstaller& operator=(const CFakeNetInstaller&) = delete;

    // The fakes made so far, oldest first (owned by their CNetSDK objects:
    // valid while those live).
    std::vector<CFakeNetSDK*> All() const;
    CFakeNetSDK* Last() const;
    // A script applied to every fake when it is made.
    void SetPrepare(std::function<void(CFakeNetSDK&)> prepare);

private:
    struct tagSHARED;
    std::shared_ptr<tagSHARED> m_pShared;
};
