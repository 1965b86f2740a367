#pragma once

// What stands behind CNetSDK: the library over TCP (CNetEngine), or an
// in-process fake that client unit tests install. Every call of CNetSDK is
// passed on unchanged; see NetSDK.h for their meaning.

#include "NetSDK.h"

class CNetBackend {
public:
    virtual ~CNetBackend() = default;

    virtual win::BOOL Initialize(void* pOwner) = 0;
    virtual void Uninitialize() = 0;
    virtual void SetGeneralProc(GeneralProc proc) = 0;
    virtual void SetGeneralProcEx(GeneralProcEx proc) = 0;
    virtual void SetGeneralProcEx2(GeneralProcEx2 proc) = 0;
    virtual void SetSearchProc(SearchProc proc) = 0;
    virtual void SetSearchProc2(SearchProc2 proc) = 0;
    virtual void SetToolsProc(ToolsProc proc) = 0;
    virtual void SetSoundProc(SoundProc proc) = 0;
    virtual void SetEventProc2(EventProc2 proc) = 0;
    virtual void SetEventProc3(EventProc3 proc) = 0;
    virtual void SetSetupProc(SetupProc proc) = 0;
    virtual int AddSiteInfo(const char* pszName, const char* pszAddress, const char* pszUser, const char* pszPassword,
                            int nMethod, int nPort1, int nPort2, int nPort3, int nPort4) = 0;
    virtual int AddSiteInfoEx(const char* pszKey, const char* pszAddress, const char* pszUser, const char* pszPassword,
                              int nMethod, int nPort1, int nPort2, int nPort3, int nPort4, int nPort7) = 0;
    virtual void SetSecurity(win::WORD wCode) = 0;
    virtual void SetLiveTimeOut(int nSite, int bOn, int nReserved, int nTenths) = 0;
    virtual int GetBoardType(int nSite) = 0;
    virtual int GetMainNetworkVersion(int nSite) = 0;
    virtual int GetUserAuthority(int nSite, int nRight) = 0;
    virtual const char* GetCameraName(int nChannel) = 0;
    virtual int RequestConnectIpFromServer(int nSite, char* pszAddress) = 0;
    virtual void SetRegisterServer(const char* pszAddress, const char* pszCode, int nIntervalMs) = 0;
    virtual win::BOOL StartNotify() = 0;
    virtual void StopNotify() = 0;
    virtual win::BOOL SetChannelInfo(int nChannel, int nSite, int nCamera) = 0;
    virtual void SetTextOverlayMode(int nChannel, win::BOOL bOn) = 0;
    virtual win::BOOL StartChannel(int nChannel, void* pReserved1, void* pReserved2, int nFlag) = 0;
    virtual void StopChannel(int nChannel, int nFlag) = 0;
    virtual int RequestNextImageEx(int nSite, int nRate, int nSize) = 0;
    virtual int RequestChangeFastOnOffCamera(int nSite, const char* pszMask) = 0;
    virtual int RequestPtzCommand(int nChannel, int nCommand, int nArgument, int nLast) = 0;
    virtual int RequestImageInfo(int nChannel, const _tagCOLORHEADER* pValues) = 0;
    virtual int RequestRelayInfo(int nChannel, int nRelay, int nState) = 0;
    virtual int SetSoundMode(int nChannel, int nMode, int nBufferFactor, int nBits) = 0;
    virtual win::BOOL StartSearch(int nSite, void* pReserved1, void* pReserved2) = 0;
    virtual void StopSearch(int nSite) = 0;
    virtual void SetSearchTextOverlayMode(int nSite, win::BOOL bOn) = 0;
    virtual int RequestDateTable(int nSite, int nYear, int nMonth) = 0;
    virtual int RequestTimeTable(int nSite, int nYear, int nMonth, int nDay) = 0;
    virtual int RequestMinuteTable(int nSite, int nYear, int nMonth, int nDay, int nHour, int nCamera) = 0;
    virtual int RequestMoveMinute(int nSite, int nYear, int nMonth, int nDay, int nHour, int nMinute, int nCamera) = 0;
    virtual int RequestMoveSecond(int nSite, int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond,
                                  int nCamera) = 0;
    virtual int RequestMoveMilliSecond(int nSite, int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond,
                                       int nMilliSecond, int nCamera) = 0;
    virtual int RequestSearch(int nSite, int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond,
                              const int* pPlay, const int* pSound, int nSlow, int nFast, int nNormal, int nMode,
                              int nNewPosition) = 0;
    virtual int RequestSearchImage(int nSite, int nDirection, int nReserved) = 0;
    virtual int RequestMotionSearch(int nSite, const win::SYSTEMTIME* pFrom, const win::SYSTEMTIME* pTo, int nCamera,
                                    int nSensitivity, int nRate, const int* pAreas, int nCount) = 0;
    virtual int RequestPosEventList2(int nSite, int nCamera) = 0;
    virtual int RequestSearchText(int nSite, const win::SYSTEMTIME* pFrom, const win::SYSTEMTIME* pTo, int nCamera,
                                  int nArg1, int nArg2, const char* pszCondition, int nLength) = 0;
    virtual int RequestGetCurrentPosPointer(int nSite, int* pIndex, char* pszPosition) = 0;
    virtual int RequestMovePos(int nSite, const char* pszKey, int nCamera, const char* pszIndex,
                               const char* pszPosition) = 0;
    virtual int StartSetup(int nSite, const char* pszUser, const char* pszPassword) = 0;
    virtual int CheckSetupLogin(int nSite, const char* pszUser, const char* pszPassword) = 0;
    virtual int RequestSetupData(int nSite, int nKind, const char* pszPath) = 0;
    virtual void StopSetup(int nSite) = 0;
};
