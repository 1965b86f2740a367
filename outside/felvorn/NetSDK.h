#pragma once

// The network library: the one way the suite's clients reach recorders.
//
// Order of use: construct; Initialize(owner); set callbacks; add sites;
// channels, searches or setups; Uninitialize(); destroy. Sites are numbered
// 0, 1, 2 ... in the order added; channels (0..NET_MAX_CHANNELS-1) name a
// (site, camera) pair for live pictures.
//
// Threads: each site has one connection thread and its delivery threads. A
// camera's live pictures and states come in order, one at a time, always on
// the same thread; different cameras of a site may be delivered at the same
// time on different threads (as many as there are processors), so a live
// callback that shares data between cameras guards it. Every other callback
// of a site (the site's state, searches, sound, tools, events, setup) runs
// one at a time in order with all of the site's callbacks: it comes after
// every picture the recorder sent before it, and none sent after it comes
// first. Any request may be made from any thread, including from inside a
// callback: requests whose answer the caller waits for are answered by the
// site's connection thread, never by a delivery thread. A callback that
// blocks stalls at most its own site. No callback runs after Uninitialize
// returns; Uninitialize may be called from inside a callback (it then returns
// at once and the callback's site stops delivering once that callback
// returns).
//
// Requests before a site's link is up: session starts (StartSearch,
// StartChannel, StartSetup, CheckSetupLogin) open the link; settings
// (stream speed, camera mask, text overlay) are kept and sent whenever the
// link comes up; every other request is refused (0) until then.

#include "NetCodes.h"
#include "NetRecords.h"
#include "clip/ClipFormat.h"

#include <functional>
#include <memory>

class CNetBackend;

// Live pictures and states: owner, site, code, channel, camera, width, height,
// picture, picture length, text header, text.
using GeneralProc = void (*)(void* pOwner, int nSite, int nCode, int nChannel, int nCamera, int nWidth,
                             int nHeight, const win::BYTE* pPicture, int nPictureLength,
                             const tagTEXT_HEADER* pTextHeader, const char* pText);
// GeneralProc with the frame time after the picture length.
using GeneralProcEx = void (*)(void* pOwner, int nSite, int nCode, int nChannel, int nCamera, int nWidth,
                               int nHeight, const win::BYTE* pPicture, int nPictureLength,
                               const tagFRAME_TIME* pFrameTime, int nFrameTimeLength,
                               const tagTEXT_HEADER* pTextHeader, const char* pText);
// GeneralProcEx with the compressed frame, its codec letter and frame kind.
using GeneralProcEx2 = void (*)(void* pOwner, int nSite, int nCode, int nChannel, int nCamera, int nWidth,
                                int nHeight, const win::BYTE* pPicture, int nPictureLength,
                                const tagFRAME_TIME* pFrameTime, int nFrameTimeLength,
                                const tagTEXT_HEADER* pTextHeader, const char* pText, const win::BYTE* pFrame,
                                int nFrameLength, char chCodec, int nFrameKind);
// Search results: owner, site, code, camera, info (frame time or table),
// info length, width, height, picture (or sound block, hit text, field
// list), its length, text header, text.
using SearchProc = void (*)(void* pOwner, int nSite, int nCode, int nCamera, const win::BYTE* pInfo,
                            int nInfoLength, int nWidth, int nHeight, const win::BYTE* pPicture,
                            int nPictureLength, const tagTEXT_HEADER* pTextHeader, const char* pText);
using SearchProc2 = void (*)(void* pOwner, int nSite, int nCode, int nCamera, const win::BYTE* pInfo,
                             int nInfoLength, int nWidth, int nHeight, const win::BYTE* pPicture,
                             int nPictureLength, const tagTEXT_HEADER* pTextHeader, const char* pText,
                             const win::BYTE* pFrame, int nFrameLength, char chCodec, int nFrameKind);
// Picture values (code 20, 4 bytes) and relay states (code 21, RelayStates).
using ToolsProc = void (*)(void* pOwner, int nSite, int nCode, int nChannel, int nCamera, const win::BYTE* pData,
                           int nLength);
// Live sound (code 30, 16-bit mono PCM at 8000 Hz); the int is the channel.
using SoundProc = void (*)(void* pOwner, int nSite, int nCode, int nChannel, const win::BYTE* pData, int nLength);
using EventProc2 = void (*)(void* pOwner, int nSite, int nCode, int nIndex, int nYear, int nMonth, int nDay,
                            int nHour, int nMinute, int nSecond);
using EventProc3 = void (*)(void* pOwner, int nSite, int nCode, int nIndex, int nYear, int nMonth, int nDay,
                            int nHour, int nMinute, int nSecond, win::DWORD dwMask, int nState);
using SetupProc = void (*)(void* pOwner, int nSite, int nCode, const win::BYTE* pData, int nLength);

inline constexpr int NET_MAX_CHANNELS = 1152;

// Codec letters of compressed frames, and the clip codec bytes they stand for.
char CodecLetterFromClipCodec(win::BYTE byCodec);
win::BYTE ClipCodecFromCodecLetter(char chCodec);

class CNetSDK {
public:
    CNetSDK();
    virtual ~CNetSDK();
    CNetSDK(const CNetSDK&) = delete;
    CNetSDK& operator=(const CNetSDK&) = delete;

    // ---- Life cycle ----
    // The owner comes back as every callback's first argument.
    win::BOOL Initialize(void* pOwner);
    void Uninitialize();

    // ---- Callbacks (plain functions; null removes one) ----
    void SetGeneralProc(GeneralProc proc);
    void SetGeneralProcEx(GeneralProcEx proc);
    void SetGeneralProcEx2(GeneralProcEx2 proc);
    void SetSearchProc(SearchProc proc);
    void SetSearchProc2(SearchProc2 proc);
    void SetToolsProc(ToolsProc proc);
    void SetSoundProc(SoundProc proc);
    void SetEventProc2(EventProc2 proc);
    void SetEventProc3(EventProc3 proc);
    void SetSetupProc(SetupProc proc);

    // ---- Sites ----
    // The site index, or -1. The connection uses address:port1; the other
    // ports are kept for the recorder's own use and ignored here. Method 2
    // fetches the address from the IP server (SetRegisterServer) under the
    // name given as address.
    int AddSiteInfo(const char* pszName, const char* pszAddress, const char* pszUser, const char* pszPassword,
                    int nMethod, int nPort1, int nPort2, int nPort3, int nPort4);
    int AddSiteInfoEx(const char* pszKey, const char* pszAddress, const char* pszUser, const char* pszPassword,
                      int nMethod, int nPort1, int nPort2, int nPort3, int nPort4, int nPort7);
    // The recorder's security code, sent with every log-in from now on.
    void SetSecurity(win::WORD wCode);
    // bOn non-zero: a site with running channels whose link stays silent for
    // nTenths tenths of a second counts as lost (3 and 111) and reconnects.
    void SetLiveTimeOut(int nSite, int bOn, int nReserved, int nTenths);
    // Learnt at log-in: -1 (or below) until then.
    int GetBoardType(int nSite);
    int GetMainNetworkVersion(int nSite);
    // Right n (0..6) of the logged-in user: 1 held, 0 not, -1 unknown.
    int GetUserAuthority(int nSite, int nRight);
    // The recorder's name of the channel's camera (at most 47 characters);
    // valid until Uninitialize. Empty when not known.
    const char* GetCameraName(int nChannel);
    // Method-2 sites: the address the IP server gives for the site, into a
    // 50-byte buffer. Non-zero on success.
    int RequestConnectIpFromServer(int nSite, char* pszAddress);
    // "host" or "host:port" (port 3000 when not given), this viewer's code,
    // and how often StartNotify registers (ms; 0 once).
    void SetRegisterServer(const char* pszAddress, const char* pszCode, int nIntervalMs);
    win::BOOL StartNotify();
    void StopNotify();

    // ---- Live ----
    win::BOOL SetChannelInfo(int nChannel, int nSite, int nCamera);
    void SetTextOverlayMode(int nChannel, win::BOOL bOn);
    // The pointers and the flag are accepted and not used.
    win::BOOL StartChannel(int nChannel, void* pReserved1, void* pReserved2, int nFlag);
    // No picture of the channel is delivered once this returns (unless a
    // callback for it is already running); the flag is not used.
    void StopChannel(int nChannel, int nFlag);
    // Rate step x 10 (0..90: 0 full rate, each step a tenth less), size step 0..3.
    int RequestNextImageEx(int nSite, int nRate, int nSize);
    // 33 characters '0'/'1': cameras marked '0' send only their key frames.
    int RequestChangeFastOnOffCamera(int nSite, const char* pszMask);
    int RequestPtzCommand(int nChannel, int nCommand, int nArgument, int nLast);
    // Null values ask for the camera's values (answer: tools code 20).
    int RequestImageInfo(int nChannel, const _tagCOLORHEADER* pValues);
    // Relay 0..15 set to state, or -1 to ask (answer: tools code 21).
    int RequestRelayInfo(int nChannel, int nRelay, int nState);
    // 0 off, 1 listen, 2 speak, 3 duplex. Non-zero when the recorder accepted.
    int SetSoundMode(int nChannel, int nMode, int nBufferFactor, int nBits);

    // ---- Search ----
    win::BOOL StartSearch(int nSite, void* pReserved1, void* pReserved2);
    void StopSearch(int nSite);
    void SetSearchTextOverlayMode(int nSite, win::BOOL bOn);
    int RequestDateTable(int nSite, int nYear, int nMonth);
    int RequestTimeTable(int nSite, int nYear, int nMonth, int nDay);
    int RequestMinuteTable(int nSite, int nYear, int nMonth, int nDay, int nHour, int nCamera);
    int RequestMoveMinute(int nSite, int nYear, int nMonth, int nDay, int nHour, int nMinute, int nCamera);
    int RequestMoveSecond(int nSite, int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond,
                          int nCamera);
    int RequestMoveMilliSecond(int nSite, int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond,
                               int nMilliSecond, int nCamera);
    // Modes 0 stop, 2 backwards, 3 forwards, 6 one picture on, 7 one back.
    // Slow: extra milliseconds per picture; fast: plays (1 + fast) times as
    // fast; normal 1: real time. 0 = refused.
    int RequestSearch(int nSite, int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond,
                      const int* pPlay, const int* pSound, int nSlow, int nFast, int nNormal, int nMode,
                      int nNewPosition);
    // 2 previous picture, 3 next picture; 0 = refused.
    int RequestSearchImage(int nSite, int nDirection, int nReserved);
    // Zero times stop a running search. nCount ints of pAreas (at most 32).
    int RequestMotionSearch(int nSite, const win::SYSTEMTIME* pFrom, const win::SYSTEMTIME* pTo, int nCamera,
                            int nSensitivity, int nRate, const int* pAreas, int nCount);
    int RequestPosEventList2(int nSite, int nCamera);
    // A null or empty condition stops a running search.
    int RequestSearchText(int nSite, const win::SYSTEMTIME* pFrom, const win::SYSTEMTIME* pTo, int nCamera,
                          int nArg1, int nArg2, const char* pszCondition, int nLength);
    // The position of the last text hit: its index and its text (256 bytes).
    int RequestGetCurrentPosPointer(int nSite, int* pIndex, char* pszPosition);
    int RequestMovePos(int nSite, const char* pszKey, int nCamera, const char* pszIndex, const char* pszPosition);

    // ---- Setup ----
    // Null or empty user and password keep the site's.
    int StartSetup(int nSite, const char* pszUser, const char* pszPassword);
    int CheckSetupLogin(int nSite, const char* pszUser, const char* pszPassword);
    // 0 fetch the settings file, 1 fetch the user file (into path); 2 send the
    // settings file, 3 send the user file (from path).
    int RequestSetupData(int nSite, int nKind, const char* pszPath);
    void StopSetup(int nSite);

    // Every CNetSDK constructed while a factory is set uses the backend it
    // makes (client unit tests install an in-process fake); null restores
    // the real library.
    using BackendFactory = std::function<std::unique_ptr<CNetBackend>()>;
    static void SetBackendFactoryForTesting(BackendFactory factory);

private:
    std::unique_ptr<CNetBackend> m_pBackend;
};
