#pragma once

// An in-process stand-in for the network library, for unit tests of its
// clients. Install one (CFakeNetInstaller) and every CNetSDK the code under
// test creates talks to a CFakeNetSDK instead of a recorder: each call is
// recorded with its arguments, answers come from a script (1 unless told
// otherwise; AddSiteInfo numbers sites 0, 1, 2 ...), and the test fires the
// library's callbacks itself, from its own thread, with the owner the client
// gave to Initialize. As in the library, nothing fires after Uninitialize.

#include "NetBackend.h"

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
    bool FireSetup(int site, int code, const win::BYTE* data = nullptr, int length = 0);

    // ---- CNetBackend ----
    win::BOOL Initialize(void* pOwner) override;
    void Uninitialize() override;
    void SetGeneralProc(GeneralProc proc) override;
    void SetGeneralProcEx(GeneralProcEx proc) override;
    void SetGeneralProcEx2(GeneralProcEx2 proc) override;
    void SetSearchProc(SearchProc proc) override;
    void SetSearchProc2(SearchProc2 proc) override;
    void SetToolsProc(ToolsProc proc) override;
    void SetSoundProc(SoundProc proc) override;
    void SetEventProc2(EventProc2 proc) override;
    void SetEventProc3(EventProc3 proc) override;
    void SetSetupProc(SetupProc proc) override;
    int AddSiteInfo(const char* pszName, const char* pszAddress, const char* pszUser, const char* pszPassword,
                    int nMethod, int nPort1, int nPort2, int nPort3, int nPort4) override;
    int AddSiteInfoEx(const char* pszKey, const char* pszAddress, const char* pszUser, const char* pszPassword,
                      int nMethod, int nPort1, int nPort2, int nPort3, int nPort4, int nPort7) override;
    void SetSecurity(win::WORD wCode) override;
    void SetLiveTimeOut(int nSite, int bOn, int nReserved, int nTenths) override;
    int GetBoardType(int nSite) override;
    int GetMainNetworkVersion(int nSite) override;
    int GetUserAuthority(int nSite, int nRight) override;
    const char* GetCameraName(int nChannel) override;
    int RequestConnectIpFromServer(int nSite, char* pszAddress) override;
    void SetRegisterServer(const char* pszAddress, const char* pszCode, int nIntervalMs) override;
    win::BOOL StartNotify() override;
    void StopNotify() override;
    win::BOOL SetChannelInfo(int nChannel, int nSite, int nCamera) override;
    void SetTextOverlayMode(int nChannel, win::BOOL bOn) override;
    win::BOOL StartChannel(int nChannel, void* pReserved1, void* pReserved2, int nFlag) override;
    void StopChannel(int nChannel, int nFlag) override;
    int RequestNextImageEx(int nSite, int nRate, int nSize) override;
    int RequestChangeFastOnOffCamera(int nSite, const char* pszMask) override;
    int RequestPtzCommand(int nChannel, int nCommand, int nArgument, int nLast) override;
    int RequestImageInfo(int nChannel, const _tagCOLORHEADER* pValues) override;
    int RequestRelayInfo(int nChannel, int nRelay, int nState) override;
    int SetSoundMode(int nChannel, int nMode, int nBufferFactor, int nBits) override;
    win::BOOL StartSearch(int nSite, void* pReserved1, void* pReserved2) override;
    void StopSearch(int nSite) override;
    void SetSearchTextOverlayMode(int nSite, win::BOOL bOn) override;
    int RequestDateTable(int nSite, int nYear, int nMonth) override;
    int RequestTimeTable(int nSite, int nYear, int nMonth, int nDay) override;
    int RequestMinuteTable(int nSite, int nYear, int nMonth, int nDay, int nHour, int nCamera) override;
    int RequestMoveMinute(int nSite, int nYear, int nMonth, int nDay, int nHour, int nMinute, int nCamera) override;
    int RequestMoveSecond(int nSite, int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond,
                          int nCamera) override;
    int RequestMoveMilliSecond(int nSite, int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond,
                               int nMilliSecond, int nCamera) override;
    int RequestSearch(int nSite, int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond, const int* pPlay,
                      const int* pSound, int nSlow, int nFast, int nNormal, int nMode, int nNewPosition) override;
    int RequestSearchImage(int nSite, int nDirection, int nReserved) override;
    int RequestMotionSearch(int nSite, const win::SYSTEMTIME* pFrom, const win::SYSTEMTIME* pTo, int nCamera,
                            int nSensitivity, int nRate, const int* pAreas, int nCount) override;
    int RequestPosEventList2(int nSite, int nCamera) override;
    int RequestSearchText(int nSite, const win::SYSTEMTIME* pFrom, const win::SYSTEMTIME* pTo, int nCamera, int nArg1,
                          int nArg2, const char* pszCondition, int nLength) override;
    int RequestGetCurrentPosPointer(int nSite, int* pIndex, char* pszPosition) override;
    int RequestMovePos(int nSite, const char* pszKey, int nCamera, const char* pszIndex,
                       const char* pszPosition) override;
    int StartSetup(int nSite, const char* pszUser, const char* pszPassword) override;
    int CheckSetupLogin(int nSite, const char* pszUser, const char* pszPassword) override;
    int RequestSetupData(int nSite, int nKind, const char* pszPath) override;
    void StopSetup(int nSite) override;

private:
    struct tagFAKECALLBACKS {
        void* pOwner = nullptr;
        GeneralProc pfnGeneral = nullptr;
        GeneralProcEx pfnGeneralEx = nullptr;
        GeneralProcEx2 pfnGeneralEx2 = nullptr;
        SearchProc pfnSearch = nullptr;
        SearchProc2 pfnSearch2 = nullptr;
        ToolsProc pfnTools = nullptr;
        SoundProc pfnSound = nullptr;
        EventProc2 pfnEvent2 = nullptr;
        EventProc3 pfnEvent3 = nullptr;
        SetupProc pfnSetup = nullptr;
    };

    int Record(const char* name, std::vector<std::string> args, int defaultResult = 1);
    tagFAKECALLBACKS CallbacksIfLive() const;

    mutable std::mutex m_mutex;
    std::vector<tagFAKENETCALL> m_calls;
    std::map<std::string, int> m_results;
    std::map<std::string, std::deque<int>> m_queued;
    std::map<int, std::string> m_names;
    std::string m_strNameReturned;
    int m_nPosIndex = 0;
    std::string m_strPos;
    std::string m_strServerAddress = "127.0.0.1";
    tagFAKECALLBACKS m_callbacks;
    bool m_bInitialized = false;
    int m_nSites = 0;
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
