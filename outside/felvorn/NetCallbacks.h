#pragma once

// The callbacks a library object hands its results to, and the one way a
// result reaches them: every variant of a callback that the client set hears
// the same result, each with the arguments it takes. The site links deliver
// through here, and so does the clients' test fake.

#include "NetSDK.h"

// Every callback, once: its setter, its type and its member below.
#define FELVORN_NET_PROCS(X)                            \
    X(SetGeneralProc, GeneralProc, pfnGeneral)          \
    X(SetGeneralProcEx, GeneralProcEx, pfnGeneralEx)    \
    X(SetGeneralProcEx2, GeneralProcEx2, pfnGeneralEx2) \
    X(SetSearchProc, SearchProc, pfnSearch)             \
    X(SetSearchProc2, SearchProc2, pfnSearch2)          \
    X(SetToolsProc, ToolsProc, pfnTools)                \
    X(SetSoundProc, SoundProc, pfnSound)                \
    X(SetEventProc2, EventProc2, pfnEvent2)             \
    X(SetEventProc3, EventProc3, pfnEvent3)             \
    X(SetSetupProc, SetupProc, pfnSetup)

struct tagNETCALLBACKS {
    void* pOwner = nullptr;
#define FELVORN_NET_PROC_MEMBER(Setter, Type, Member) Type Member = nullptr;
    FELVORN_NET_PROCS(FELVORN_NET_PROC_MEMBER)
#undef FELVORN_NET_PROC_MEMBER
};

// The records below hold their fields in the order the callbacks take them.

// A live result: GeneralProc takes it up to the text, GeneralProcEx with the
// frame time, GeneralProcEx2 with the compressed frame too.
struct tagGENERALCALL {
    int nCode = 0;
    int nChannel = -1;
    int nCamera = -1;
    int nWidth = 0;
    int nHeight = 0;
    const win::BYTE* pPicture = nullptr;
    int nPictureLength = 0;
    const tagFRAME_TIME* pFrameTime = nullptr; // its length goes with it: FRAME_TIME_SIZE, or 0 without
    const tagTEXT_HEADER* pTextHeader = nullptr;
    const char* pText = nullptr;
    const win::BYTE* pFrame = nullptr;
    int nFrameLength = 0;
    char chCodec = 0;
    int nFrameKind = 0;
};

// A search result: SearchProc takes it up to the text, SearchProc2 with the
// compressed frame too.
struct tagSEARCHCALL {
    int nCode = 0;
    int nCamera = -1;
    const win::BYTE* pInfo = nullptr;
    int nInfoLength = 0;
    int nWidth = 0;
    int nHeight = 0;
    const win::BYTE* pPicture = nullptr;
    int nPictureLength = 0;
    const tagTEXT_HEADER* pTextHeader = nullptr;
    const char* pText = nullptr;
    const win::BYTE* pFrame = nullptr;
    int nFrameLength = 0;
    char chCodec = 0;
    int nFrameKind = 0;
};

// An event: EventProc2 takes it up to the second, EventProc3 all of it.
struct tagEVENTCALL {
    int nCode = 0;
    int nIndex = 0;
    int nYear = 0, nMonth = 0, nDay = 0, nHour = 0, nMinute = 0, nSecond = 0;
    win::DWORD dwMask = 0;
    int nState = 0;
};

// Each hands one result to the variants of its callback that are set, in the
// order of the types above, every call through gate(call) (the library's
// gate drops calls once it is closing). False when no variant is set.
template <typename Gate>
bool CallGeneralProcs(const tagNETCALLBACKS& cb, int nSite, const tagGENERALCALL& c, Gate&& gate)
{
    const int nTimeLength = c.pFrameTime ? static_cast<int>(FRAME_TIME_SIZE) : 0;
    if (cb.pfnGeneral)
        gate([&] {
            cb.pfnGeneral(cb.pOwner, nSite, c.nCode, c.nChannel, c.nCamera, c.nWidth, c.nHeight, c.pPicture,
                          c.nPictureLength, c.pTextHeader, c.pText);
        });
    if (cb.pfnGeneralEx)
        gate([&] {
            cb.pfnGeneralEx(cb.pOwner, nSite, c.nCode, c.nChannel, c.nCamera, c.nWidth, c.nHeight, c.pPicture,
                            c.nPictureLength, c.pFrameTime, nTimeLength, c.pTextHeader, c.pText);
        });
    if (cb.pfnGeneralEx2)
        gate([&] {
            cb.pfnGeneralEx2(cb.pOwner, nSite, c.nCode, c.nChannel, c.nCamera, c.nWidth, c.nHeight, c.pPicture,
                             c.nPictureLength, c.pFrameTime, nTimeLength, c.pTextHeader, c.pText, c.pFrame,
                             c.nFrameLength, c.chCodec, c.nFrameKind);
        });
    return cb.pfnGeneral || cb.pfnGeneralEx || cb.pfnGeneralEx2;
}

template <typename Gate>
bool CallSearchProcs(const tagNETCALLBACKS& cb, int nSite, const tagSEARCHCALL& c, Gate&& gate)
{
    if (cb.pfnSearch)
        gate([&] {
            cb.pfnSearch(cb.pOwner, nSite, c.nCode, c.nCamera, c.pInfo, c.nInfoLength, c.nWidth, c.nHeight,
                         c.pPicture, c.nPictureLength, c.pTextHeader, c.pText);
        });
    if (cb.pfnSearch2)
        gate([&] {
            cb.pfnSearch2(cb.pOwner, nSite, c.nCode, c.nCamera, c.pInfo, c.nInfoLength, c.nWidth, c.nHeight,
                          c.pPicture, c.nPictureLength, c.pTextHeader, c.pText, c.pFrame, c.nFrameLength, c.chCodec,
                          c.nFrameKind);
        });
    return cb.pfnSearch || cb.pfnSearch2;
}

template <typename Gate>
bool CallEventProcs(const tagNETCALLBACKS& cb, int nSite, const tagEVENTCALL& c, Gate&& gate)
{
    // One event reaches a client once: through the richer callback when it
    // is set, through the older one only otherwise.
    if (cb.pfnEvent3)
        gate([&] {
            cb.pfnEvent3(cb.pOwner, nSite, c.nCode, c.nIndex, c.nYear, c.nMonth, c.nDay, c.nHour, c.nMinute,
                         c.nSecond, c.dwMask, c.nState);
        });
    else if (cb.pfnEvent2)
        gate([&] {
            cb.pfnEvent2(cb.pOwner, nSite, c.nCode, c.nIndex, c.nYear, c.nMonth, c.nDay, c.nHour, c.nMinute,
                         c.nSecond);
        });
    return cb.pfnEvent2 || cb.pfnEvent3;
}
