#include "NetSDK.h"

#include "NetBackend.h"
#include "NetEngine.h"

#include <mutex>

using namespace win;

namespace {

std::mutex g_factoryMutex;
CNetSDK::BackendFactory g_factory;

} // namespace

char CodecLetterFromClipCodec(BYTE byCodec)
{
    switch (byCodec) {
    case CLIP_VIDEO_MPEG4_A: return 'E';
    case CLIP_VIDEO_MPEG4_B: return 'U';
    case CLIP_VIDEO_MPEG4_C: return 'D';
    case CLIP_VIDEO_FIELD: return 'L';
    default: return 0;
    }
}

BYTE ClipCodecFromCodecLetter(char chCodec)
{
    switch (chCodec) {
    case 'E': return CLIP_VIDEO_MPEG4_A;
    case 'U': return CLIP_VIDEO_MPEG4_B;
    case 'D': return CLIP_VIDEO_MPEG4_C;
    case 'L': return CLIP_VIDEO_FIELD;
    default: return 0;
    }
}

void CNetSDK::SetBackendFactoryForTesting(BackendFactory factory)
{
    std::lock_guard lock(g_factoryMutex);
    g_factory = std::move(factory);
}

CNetSDK::CNetSDK()
{
    {
        std::lock_guard lock(g_factoryMutex);
        if (g_factory)
            m_pBackend = g_factory();
    }
    if (!m_pBackend)
        m_pBackend = std::make_unique<CNetEngine>();
}

CNetSDK::~CNetSDK()
{
    // The object may go while sites still run: no callback may reach an
    // owner that is being destroyed.
    m_pBackend->Uninitialize();
}

BOOL CNetSDK::Initialize(void* pOwner)
{
    return m_pBackend->Initialize(pOwner);
}

void CNetSDK::Uninitialize()
{
    m_pBackend->Uninitialize();
}

void CNetSDK::SetGeneralProc(GeneralProc proc)
{
    m_pBackend->SetGeneralProc(proc);
}

void CNetSDK::SetGeneralProcEx(GeneralProcEx proc)
{
    m_pBackend->SetGeneralProcEx(proc);
}

void CNetSDK::SetGeneralProcEx2(GeneralProcEx2 proc)
{
    m_pBackend->SetGeneralProcEx2(proc);
}

void CNetSDK::SetSearchProc(SearchProc proc)
{
    m_pBackend->SetSearchProc(proc);
}

void CNetSDK::SetSearchProc2(SearchProc2 proc)
{
    m_pBackend->SetSearchProc2(proc);
}

void CNetSDK::SetToolsProc(ToolsProc proc)
{
    m_pBackend->SetToolsProc(proc);
}

void CNetSDK::SetSoundProc(SoundProc proc)
{
    m_pBackend->SetSoundProc(proc);
}

void CNetSDK::SetEventProc2(EventProc2 proc)
{
    m_pBackend->SetEventProc2(proc);
}

void CNetSDK::SetEventProc3(EventProc3 proc)
{
    m_pBackend->SetEventProc3(proc);
}

void CNetSDK::SetSetupProc(SetupProc proc)
{
    m_pBackend->SetSetupProc(proc);
}

int CNetSDK::AddSiteInfo(const char* pszName, const char* pszAddress, const char* pszUser, const char* pszPassword,
                         int nMethod, int nPort1, int nPort2, int nPort3, int nPort4)
{
    return m_pBackend->AddSiteInfo(pszName, pszAddress, pszUser, pszPassword, nMethod, nPort1, nPort2, nPort3, nPort4);
}

int CNetSDK::AddSiteInfoEx(const char* pszKey, const char* pszAddress, const char* pszUser, const char* pszPassword,
                           int nMethod, int nPort1, int nPort2, int nPort3, int nPort4, int nPort7)
{
    return m_pBackend->AddSiteInfoEx(pszKey, pszAddress, pszUser, pszPassword, nMethod, nPort1, nPort2, nPort3, nPort4,
                                     nPort7);
}

void CNetSDK::SetSecurity(win::WORD wCode)
{
    m_pBackend->SetSecurity(wCode);
}

void CNetSDK::SetLiveTimeOut(int nSite, int bOn, int nReserved, int nTenths)
{
    m_pBackend->SetLiveTimeOut(nSite, bOn, nReserved, nTenths);
}

int CNetSDK::GetBoardType(int nSite)
{
    return m_pBackend->GetBoardType(nSite);
}

int CNetSDK::GetMainNetworkVersion(int nSite)
{
    return m_pBackend->GetMainNetworkVersion(nSite);
}

int CNetSDK::GetUserAuthority(int nSite, int nRight)
{
    return m_pBackend->GetUserAuthority(nSite, nRight);
}

const char* CNetSDK::GetCameraName(int nChannel)
{
    return m_pBackend->GetCameraName(nChannel);
}

int CNetSDK::RequestConnectIpFromServer(int nSite, char* pszAddress)
{
    return m_pBackend->RequestConnectIpFromServer(nSite, pszAddress);
}

void CNetSDK::SetRegisterServer(const char* pszAddress, const char* pszCode, int nIntervalMs)
{
    m_pBackend->SetRegisterServer(pszAddress, pszCode, nIntervalMs);
}

win::BOOL CNetSDK::StartNotify()
{
    return m_pBackend->StartNotify();
}

void CNetSDK::StopNotify()
{
    m_pBackend->StopNotify();
}

win::BOOL CNetSDK::SetChannelInfo(int nChannel, int nSite, int nCamera)
{
    return m_pBackend->SetChannelInfo(nChannel, nSite, nCamera);
}

void CNetSDK::SetTextOverlayMode(int nChannel, win::BOOL bOn)
{
    m_pBackend->SetTextOverlayMode(nChannel, bOn);
}

win::BOOL CNetSDK::StartChannel(int nChannel, void* pReserved1, void* pReserved2, int nFlag)
{
    return m_pBackend->StartChannel(nChannel, pReserved1, pReserved2, nFlag);
}

void CNetSDK::StopChannel(int nChannel, int nFlag)
{
    m_pBackend->StopChannel(nChannel, nFlag);
}

int CNetSDK::RequestNextImageEx(int nSite, int nRate, int nSize)
{
    return m_pBackend->RequestNextImageEx(nSite, nRate, nSize);
}

int CNetSDK::RequestChangeFastOnOffCamera(int nSite, const char* pszMask)
{
    return m_pBackend->RequestChangeFastOnOffCamera(nSite, pszMask);
}

int CNetSDK::RequestPtzCommand(int nChannel, int nCommand, int nArgument, int nLast)
{
    return m_pBackend->RequestPtzCommand(nChannel, nCommand, nArgument, nLast);
}

int CNetSDK::RequestImageInfo(int nChannel, const _tagCOLORHEADER* pValues)
{
    return m_pBackend->RequestImageInfo(nChannel, pValues);
}

int CNetSDK::RequestRelayInfo(int nChannel, int nRelay, int nState)
{
    return m_pBackend->RequestRelayInfo(nChannel, nRelay, nState);
}

int CNetSDK::SetSoundMode(int nChannel, int nMode, int nBufferFactor, int nBits)
{
    return m_pBackend->SetSoundMode(nChannel, nMode, nBufferFactor, nBits);
}

win::BOOL CNetSDK::StartSearch(int nSite, void* pReserved1, void* pReserved2)
{
    return m_pBackend->StartSearch(nSite, pReserved1, pReserved2);
}

void CNetSDK::StopSearch(int nSite)
{
    m_pBackend->StopSearch(nSite);
}

void CNetSDK::SetSearchTextOverlayMode(int nSite, win::BOOL bOn)
{
    m_pBackend->SetSearchTextOverlayMode(nSite, bOn);
}

int CNetSDK::RequestDateTable(int nSite, int nYear, int nMonth)
{
    return m_pBackend->RequestDateTable(nSite, nYear, nMonth);
}

int CNetSDK::RequestTimeTable(int nSite, int nYear, int nMonth, int nDay)
{
    return m_pBackend->RequestTimeTable(nSite, nYear, nMonth, nDay);
}

int CNetSDK::RequestMinuteTable(int nSite, int nYear, int nMonth, int nDay, int nHour, int nCamera)
{
    return m_pBackend->RequestMinuteTable(nSite, nYear, nMonth, nDay, nHour, nCamera);
}

int CNetSDK::RequestMoveMinute(int nSite, int nYear, int nMonth, int nDay, int nHour, int nMinute, int nCamera)
{
    return m_pBackend->RequestMoveMinute(nSite, nYear, nMonth, nDay, nHour, nMinute, nCamera);
}

int CNetSDK::RequestMoveSecond(int nSite, int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond,
                               int nCamera)
{
    return m_pBackend->RequestMoveSecond(nSite, nYear, nMonth, nDay, nHour, nMinute, nSecond, nCamera);
}

int CNetSDK::RequestMoveMilliSecond(int nSite, int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond,
                                    int nMilliSecond, int nCamera)
{
    return m_pBackend->RequestMoveMilliSecond(nSite, nYear, nMonth, nDay, nHour, nMinute, nSecond, nMilliSecond,
                                              nCamera);
}

int CNetSDK::RequestSearch(int nSite, int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond,
                           const int* pPlay, const int* pSound, int nSlow, int nFast, int nNormal, int nMode,
                           int nNewPosition)
{
    return m_pBackend->RequestSearch(nSite, nYear, nMonth, nDay, nHour, nMinute, nSecond, pPlay, pSound, nSlow, nFast,
                                     nNormal, nMode, nNewPosition);
}

int CNetSDK::RequestSearchImage(int nSite, int nDirection, int nReserved)
{
    return m_pBackend->RequestSearchImage(nSite, nDirection, nReserved);
}

int CNetSDK::RequestMotionSearch(int nSite, const win::SYSTEMTIME* pFrom, const win::SYSTEMTIME* pTo, int nCamera,
                                 int nSensitivity, int nRate, const int* pAreas, int nCount)
{
    return m_pBackend->RequestMotionSearch(nSite, pFrom, pTo, nCamera, nSensitivity, nRate, pAreas, nCount);
}

int CNetSDK::RequestPosEventList2(int nSite, int nCamera)
{
    return m_pBackend->RequestPosEventList2(nSite, nCamera);
}

int CNetSDK::RequestSearchText(int nSite, const win::SYSTEMTIME* pFrom, const win::SYSTEMTIME* pTo, int nCamera,
                               int nArg1, int nArg2, const char* pszCondition, int nLength)
{
    return m_pBackend->RequestSearchText(nSite, pFrom, pTo, nCamera, nArg1, nArg2, pszCondition, nLength);
}

int CNetSDK::RequestGetCurrentPosPointer(int nSite, int* pIndex, char* pszPosition)
{
    return m_pBackend->RequestGetCurrentPosPointer(nSite, pIndex, pszPosition);
}

int CNetSDK::RequestMovePos(int nSite, const char* pszKey, int nCamera, const char* pszIndex, const char* pszPosition)
{
    return m_pBackend->RequestMovePos(nSite, pszKey, nCamera, pszIndex, pszPosition);
}

int CNetSDK::StartSetup(int nSite, const char* pszUser, const char* pszPassword)
{
    return m_pBackend->StartSetup(nSite, pszUser, pszPassword);
}

int CNetSDK::CheckSetupLogin(int nSite, const char* pszUser, const char* pszPassword)
{
    return m_pBackend->CheckSetupLogin(nSite, pszUser, pszPassword);
}

int CNetSDK::RequestSetupData(int nSite, int nKind, const char* pszPath)
{
    return m_pBackend->RequestSetupData(nSite, nKind, pszPath);
}

void CNetSDK::StopSetup(int nSite)
{
    m_pBackend->StopSetup(nSite);
}
