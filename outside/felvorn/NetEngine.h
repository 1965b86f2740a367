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
