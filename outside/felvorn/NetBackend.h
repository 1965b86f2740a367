/*
 * Keeps one list of calls and expands it into declarations, so that the abstract interface and the
 * classes behind it cannot drift apart. FELVORN_NET_CALLS hands each entry to one of two macros it
 * is given: X for an ordinary call, P for a callback setter, whose entries come from
 * FELVORN_NET_PROCS in NetCallbacks.h. CNetBackend expands the list to pure virtuals, and an
 * implementing class expands FELVORN_NET_BACKEND_OVERRIDES to the matching overrides. A call added
 * to the list therefore appears in both, and each implementation then has to define it.
 */
#pragma once

// What stands behind CNetSDK: the library over TCP (CNetEngine), or an
// in-process fake that client unit tests install. Every call of CNetSDK is
// passed on unchanged; see NetSDK.h for their meaning.

#include "NetCallbacks.h"
#include "NetSDK.h"

// Every call of CNetSDK, once, in the order NetSDK.h gives them:
// X(result, name, (parameters), (arguments)), and P(setter, type, member)
// for each callback setter (FELVORN_NET_PROCS).
#define FELVORN_NET_CALLS(X, P)                                                                                       \
    X(win::BOOL, Initialize, (void* pOwner), (pOwner))                                                                \
    X(void, Uninitialize, (), ())                                                                                     \
    FELVORN_NET_PROCS(P)                                                                                              \
    X(int, AddSiteInfo,                                                                                               \
      (const char* pszName, const char* pszAddress, const char* pszUser, const char* pszPassword, int nMethod,        \
       int nPort1, int nPort2, int nPort3, int nPort4),                                                               \
      (pszName, pszAddress, pszUser, pszPassword, nMethod, nPort1, nPort2, nPort3, nPort4))                           \
    X(int, AddSiteInfoEx,                                                                                             \
      (const char* pszKey, const char* pszAddress, const char* pszUser, const char* pszPassword, int nMethod,         \
       int nPort1, int nPort2, int nPort3, int nPort4, int nPort7),                                                   \
      (pszKey, pszAddress, pszUser, pszPassword, nMethod, nPort1, nPort2, nPort3, nPort4, nPort7))                    \
    X(void, SetSecurity, (win::WORD wCode), (wCode))                                                                  \
    X(void, SetLiveTimeOut, (int nSite, int bOn, int nReserved, int nTenths), (nSite, bOn, nReserved, nTenths))       \
    X(int, GetBoardType, (int nSite), (nSite))                                                                        \
    X(int, GetMainNetworkVersion, (int nSite), (nSite))                                                               \
    X(int, GetUserAuthority, (int nSite, int nRight), (nSite, nRight))                                                \
    X(const char*, GetCameraName, (int nChannel), (nChannel))                                                         \
    X(int, RequestConnectIpFromServer, (int nSite, char* pszAddress), (nSite, pszAddress))                            \
    X(void, SetRegisterServer, (const char* pszAddress, const char* pszCode, int nIntervalMs),                        \
      (pszAddress, pszCode, nIntervalMs))                                                                             \
    X(win::BOOL, StartNotify, (), ())                                                                                 \
    X(void, StopNotify, (), ())                                                                                       \
    X(win::BOOL, SetChannelInfo, (int nChannel, int nSite, int nCamera), (nChannel, nSite, nCamera))                  \
    X(void, SetTextOverlayMode, (int nChannel, win::BOOL bOn), (nChannel, bOn))                                       \
    X(win::BOOL, StartChannel, (int nChannel, void* pReserved1, void* pReserved2, int nFlag),                         \
      (nChannel, pReserved1, pReserved2, nFlag))                                                                      \
    X(void, StopChannel, (int nChannel, int nFlag), (nChannel, nFlag))                                                \
    X(int, RequestNextImageEx, (int nSite, int nRate, int nSize), (nSite, nRate, nSize))                              \
    X(int, RequestChangeFastOnOffCamera, (int nSite, const char* pszMask), (nSite, pszMask))                          \
    X(int, RequestPtzCommand, (int nChannel, int nCommand, int nArgument, int nLast),                                 \
      (nChannel, nCommand, nArgument, nLast))                                                                         \
    X(int, RequestImageInfo, (int nChannel, const _tagCOLORHEADER* pValues), (nChannel, pValues))                     \
    X(int, RequestRelayInfo, (int nChannel, int nRelay, int nState), (nChannel, nRelay, nState))                      \
    X(int, SetSoundMode, (int nChannel, int nMode, int nBufferFactor, int nBits),                                     \
      (nChannel, nMode, nBufferFactor, nBits))                                                                        \
    X(win::BOOL, StartSearch, (int nSite, void* pReserved1, void* pReserved2), (nSite, pReserved1, pReserved2))       \
    X(void, StopSearch, (int nSite), (nSite))                                                                         \
    X(void, SetSearchTextOverlayMode, (int nSite, win::BOOL bOn), (nSite, bOn))                                       \
    X(int, RequestDateTable, (int nSite, int nYear, int nMonth), (nSite, nYear, nMonth))                              \
    X(int, RequestTimeTable, (int nSite, int nYear, int nMonth, int nDay), (nSite, nYear, nMonth, nDay))              \
    X(int, RequestMinuteTable, (int nSite, int nYear, int nMonth, int nDay, int nHour, int nCamera),                  \
      (nSite, nYear, nMonth, nDay, nHour, nCamera))                                                                   \
    X(int, RequestMoveMinute, (int nSite, int nYear, int nMonth, int nDay, int nHour, int nMinute, int nCamera),      \
      (nSite, nYear, nMonth, nDay, nHour, nMinute, nCamera))                                                          \
    X(int, RequestMoveSecond,                                                                                         \
      (int nSite, int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond, int nCamera),                 \
      (nSite, nYear, nMonth, nDay, nHour, nMinute, nSecond, nCamera))                                                 \
    X(int, RequestMoveMilliSecond,                                                                                    \
      (int nSite, int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond, int nMilliSecond,             \
       int nCamera),                                                                                                  \
      (nSite, nYear, nMonth, nDay, nHour, nMinute, nSecond, nMilliSecond, nCamera))                                   \
    X(int, RequestSearch,                                                                                             \
      (int nSite, int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond, const int* pPlay,             \
       const int* pSound, int nSlow, int nFast, int nNormal, int nMode, int nNewPosition),                            \
      (nSite, nYear, nMonth, nDay, nHour, nMinute, nSecond, pPlay, pSound, nSlow, nFast, nNormal, nMode,              \
       nNewPosition))                                                                                                 \
    X(int, RequestSearchImage, (int nSite, int nDirection, int nReserved), (nSite, nDirection, nReserved))            \
    X(int, RequestMotionSearch,                                                                                       \
      (int nSite, const win::SYSTEMTIME* pFrom, const win::SYSTEMTIME* pTo, int nCamera, int nSensitivity,            \
       int nRate, const int* pAreas, int nCount),                                                                     \
      (nSite, pFrom, pTo, nCamera, nSensitivity, nRate, pAreas, nCount))                                              \
    X(int, RequestPosEventList2, (int nSite, int nCamera), (nSite, nCamera))                                          \
    X(int, RequestSearchText,                                                                                         \
      (int nSite, const win::SYSTEMTIME* pFrom, const win::SYSTEMTIME* pTo, int nCamera, int nArg1, int nArg2,        \
       const char* pszCondition, int nLength),                                                                        \
      (nSite, pFrom, pTo, nCamera, nArg1, nArg2, pszCondition, nLength))                                              \
    X(int, RequestGetCurrentPosPointer, (int nSite, int* pIndex, char* pszPosition), (nSite, pIndex, pszPosition))    \
    X(int, RequestMovePos,                                                                                            \
      (int nSite, const char* pszKey, int nCamera, const char* pszIndex, const char* pszPosition),                    \
      (nSite, pszKey, nCamera, pszIndex, pszPosition))                                                                \
    X(int, StartSetup, (int nSite, const char* pszUser, const char* pszPassword), (nSite, pszUser, pszPassword))      \
    X(int, CheckSetupLogin, (int nSite, const char* pszUser, const char* pszPassword),                                \
      (nSite, pszUser, pszPassword))                                                                                  \
    X(int, RequestSetupData, (int nSite, int nKind, const char* pszPath), (nSite, nKind, pszPath))                    \
    X(void, StopSetup, (int nSite), (nSite))

// The parentheses around the parameter list shield its commas, so the whole list arrives as one
// macro argument and NAME PARAMS joins into a declarator: the StopSearch entry becomes virtual
// void StopSearch (int nSite) = 0. ARGS holds the same names without types, which a declaration
// has no use for but an expansion that forwards the call does. Keep the two lists of an entry in
// the same order: swapped ints would still compile and reach the wrong parameters.
#define FELVORN_NET_PURE(R, NAME, PARAMS, ARGS) virtual R NAME PARAMS = 0;
// Setters need their own macro because their entries have another shape: three names, with no
// result or parameter list. The entry for SetSetupProc becomes virtual void SetSetupProc(SetupProc
// proc) = 0. MEMBER, the field of tagNETCALLBACKS that belongs to the setter, is not used in a
// declaration, but it must be accepted since the list passes it with every entry.
#define FELVORN_NET_PURE_PROC(SETTER, TYPE, MEMBER) virtual void SETTER(TYPE proc) = 0;
// The override keyword makes the compiler check each declaration against CNetBackend, so a
// signature that no longer matches stops the build instead of adding an unrelated method. Only
// declarations come out of this; the implementing class writes the bodies itself. The semicolon
// belongs to the macro, because the entries of the list follow one another with nothing between
// them.
#define FELVORN_NET_OVERRIDE(R, NAME, PARAMS, ARGS) R NAME PARAMS override;
// Result and parameter must stay the same as in FELVORN_NET_PURE_PROC, or override rejects every
// setter at once. This macro and FELVORN_NET_OVERRIDE have to remain defined after the header
// ends: FELVORN_NET_BACKEND_OVERRIDES only names them, and they are looked up where a class uses
// it, so an #undef here would break those classes.
#define FELVORN_NET_OVERRIDE_PROC(SETTER, TYPE, MEMBER) void SETTER(TYPE proc) override;

// Declares every call in a class that implements CNetBackend.
#define FELVORN_NET_BACKEND_OVERRIDES FELVORN_NET_CALLS(FELVORN_NET_OVERRIDE, FELVORN_NET_OVERRIDE_PROC)

// An implementation derives from this class, puts FELVORN_NET_BACKEND_OVERRIDES in its body and
// defines what that declares. The macro contains no access specifier, so the methods take
// whichever access is in force at that place. As long as one call is left without an override the
// derived class stays abstract and cannot be created. The interface has no data and no default
// behaviour, so all state lives in the implementation.
class CNetBackend {
public:
    // Virtual, so that deleting an implementation through a CNetBackend pointer runs the derived
    // destructor; without it that delete would be undefined. It does not call Uninitialize or any
    // of the Stop calls, and could not usefully do so: when this body runs the derived part is
    // already destroyed. Shutting down is therefore up to the implementation or whoever owns it.
    virtual ~CNetBackend() = default;

    // No semicolon follows, since each expanded entry brings its own. The declarations come out in
    // list order, with the ten callback setters between Uninitialize and AddSiteInfo. The order of
    // virtual methods normally settles their places in the virtual table, so after an entry is
    // added, moved or removed, everything that uses this class must be rebuilt together. The whole
    // list expands on this one line, which is where the compiler may report an error in any entry.
    FELVORN_NET_CALLS(FELVORN_NET_PURE, FELVORN_NET_PURE_PROC)
};
