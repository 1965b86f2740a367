/*
 * Forwards camera calls to a library bound at run time through a table of function pointers, packs
 * a channel's set-up record byte by byte, and reads numbered texts from an INI file. Load fills
 * the table in a local array and stores it only when complete, so a call-through finds either a
 * resolved pointer or null, and on null calls nothing and returns 0. The enum values index both
 * the name list and the pointer table, which ties the order of the two lists together.
 */
#include "WebcamDriver.h"

#include "Library.h"
#include "Profile.h"
#include "SettingUtility.h"
#include "StoreText.h"

#include <cstdio>
#include <cstring>

namespace {

// E_SETBRIGHT is 8 and must find "Trellan_SetBright" at kNames[8]. A new entry goes at the same
// position in both lists and raises kEntryPoints; a shift in just one of them would call the wrong
// function through the wrong signature.
enum EEntry {
    E_INITIALIZE, E_INITIALIZECHANNEL, E_UNINITIALIZE, E_STARTCAPTURE, E_STOPCAPTURE, E_SETIMAGEDATAPROC,
    E_SETIMAGECOLORPROC, E_SETIOPROC, E_SETBRIGHT, E_SETCONTRAST, E_SETSATURATION, E_SETHUE, E_GETBRIGHT,
    E_GETCONTRAST, E_GETSATURATION, E_GETHUE, E_SETCOLORVALUES, E_SETRESOLUTION, E_GETRESOLUTIONRANGE,
    E_GETRESOLUTIONVALUE, E_GETRESOLUTIONRANGEBYTYPE, E_GETRESOLUTIONVALUEBYTYPE, E_GETPTZUSETYPE,
    E_GETIOUSETYPE, E_SENDPTZCOMMAND, E_SENDPTZDATA, E_SENDPTZREPEATDATA, E_SENDIOCOMMAND, E_SENDIODATA,
    E_ISENABLECOLORCONTROL, E_ISENABLEPTZCONTROL, E_GETDEFAULTCOLORVALUE, E_SETDEFAULTCOLORVALUE, E_SETCONTAINER,
    E_SETPOSITION, E_SETOUTPUTFORMAT, E_GETIOOUTCOUNT, E_GETIOINCOUNT,
};

using FnPtr = int (*)(void*);
using FnRecord = int (*)(const std::uint8_t*);
using FnVoid = void (*)();
using FnStart = int (*)();
using FnProc = void (*)(TRELLAN_IMAGE_PROC);
using FnSet = int (*)(int, int);
using FnGet = int (*)(int);
using FnRangeByType = int (*)(int, int);
using FnValueByType = int (*)(int, int, int, int*, int*);
using FnDefaults = int (*)(int, int*, int*, int*, int*);
using FnContainer = void (*)(int, void*);
using FnPosition = void (*)(int, int, int, int, int);
using FnFormat = void (*)(int, std::uint16_t);

// The size counts the NUL, so the 100-byte address field takes at most 99 bytes of text. Offset
// and size are not checked against the record here; the caller must keep the field inside it.
void PutText(CHANNELINITBYTES& bytes, int offset, int size, const char* text)
{
    // Cut at a character boundary to leave the field's NUL.
    storetext::CopyText(reinterpret_cast<char*>(bytes.data() + offset), static_cast<std::size_t>(size), text);
}

// Writes the lowest byte first whatever the host's byte order: 0x01F4 with size 2 becomes F4 01.
// Bits above the given size are dropped, so a 2-byte field keeps only the low 16 bits.
void PutLe(CHANNELINITBYTES& bytes, int offset, std::uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[static_cast<std::size_t>(offset + i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

} // namespace

// GetProcAddress matches names exactly, case included, so each string must be spelled as the
// library exports it.
const char* const CWebcamDriver::kNames[kEntryPoints] = {
    "Trellan_Initialize", "Trellan_InitializeChannel", "Trellan_Uninitialize", "Trellan_StartCapture",
    "Trellan_StopCapture", "Trellan_SetImageDataProc", "Trellan_SetImageColorProc", "Trellan_SetIoProc",
    "Trellan_SetBright", "Trellan_SetContrast", "Trellan_SetSaturation", "Trellan_SetHue", "Trellan_GetBright",
    "Trellan_GetContrast", "Trellan_GetSaturation", "Trellan_GetHue", "Trellan_SetColorValues",
    "Trellan_SetResolution", "Trellan_GetResolutionRange", "Trellan_GetResolutionValue",
    "Trellan_GetResolutionRangeByType", "Trellan_GetResolutionValueByType", "Trellan_GetPtzUseType",
    "Trellan_GetIoUseType", "Trellan_SendPtzCommand", "Trellan_SendPtzData", "Trellan_SendPtzRepeatData",
    "Trellan_SendIoCommand", "Trellan_SendIoData", "Trellan_IsEnableColorControl", "Trellan_IsEnablePtzControl",
    "Trellan_GetDefaultColorValue", "Trellan_SetDefaultColorValue", "Trellan_SetContainer", "Trellan_SetPosition",
    "Trellan_SetOutputFormat", "Trellan_GetIoOutCount", "Trellan_GetIoInCount",
};

CHANNELINITBYTES ChannelInitBytes(const tagCAMERASETUP& camera, int channel)
{
    // Starts zeroed: bytes not written below stay 0, and without a source the address, port, user
    // and password are all empty.
    CHANNELINITBYTES bytes{};
    PutLe(bytes, TRELLAN_OFF_TYPE, static_cast<std::uint32_t>(camera.nType), 2);
    PutLe(bytes, TRELLAN_OFF_CHANNEL, static_cast<std::uint32_t>(channel), 2);
    PutLe(bytes, TRELLAN_OFF_RESOLUTION, static_cast<std::uint32_t>(camera.nWebResolution), 4);
    if (camera.pSource) {
        const tagCAMERAEX& source = *camera.pSource;
        PutText(bytes, TRELLAN_OFF_ADDRESS, 100, source.szKey1);
        PutLe(bytes, TRELLAN_OFF_PORT, camera.nType == 4 ? 0u : static_cast<std::uint32_t>(source.nKey2), 4);
        PutText(bytes, TRELLAN_OFF_USER, 50, source.szKey7);
        PutText(bytes, TRELLAN_OFF_PASSWORD, 50, source.szKey8);
    }
    return bytes;
}

// Only unloads the module. Uninitialize is not called from here, so an owner that needs it must
// call it before the object goes.
CWebcamDriver::~CWebcamDriver()
{
    if (m_hModule)
        win::FreeLibrary(m_hModule);
}

win::BOOL CWebcamDriver::Load()
{
    if (m_hModule)
        return win::TRUE;
    const win::HMODULE module = win::LoadLibraryA(kLibrary);
    if (!module)
        return win::FALSE;
    // Counted before the entry points are resolved, so a library that is then refused for a
    // missing name counts too, and a later Load tries and counts again.
    ++m_nLoads;
    // Filled locally so that a failure halfway leaves m_procs all null and the call-throughs
    // inactive.
    std::array<void*, kEntryPoints> procs{};
    for (int i = 0; i < kEntryPoints; ++i) {
        procs[static_cast<std::size_t>(i)] = win::GetProcAddress(module, kNames[i]);
        if (!procs[static_cast<std::size_t>(i)]) {
            win::FreeLibrary(module);
            return win::FALSE;
        }
    }
    m_hModule = module;
    m_procs = procs;
    return win::TRUE;
}

int CWebcamDriver::Initialize(void* owner)
{
    // Entry is a bare cast from void*: the compiler cannot check that the function type given here
    // fits the library's entry point.
    auto f = Entry<FnPtr>(E_INITIALIZE);
    return f ? f(owner) : 0;
}

// The library gets a pointer without a length, so the record must have the full size and layout
// that ChannelInitBytes produces.
int CWebcamDriver::InitializeChannel(const CHANNELINITBYTES& record)
{
    auto f = Entry<FnRecord>(E_INITIALIZECHANNEL);
    return f ? f(record.data()) : 0;
}

// The entry point returns nothing, so the result is 0 whether or not it was called. The same goes
// for the other methods here that end in a plain return 0.
int CWebcamDriver::Uninitialize()
{
    auto f = Entry<FnVoid>(E_UNINITIALIZE);
    if (f)
        f();
    return 0;
}

int CWebcamDriver::StartCapture()
{
    auto f = Entry<FnStart>(E_STARTCAPTURE);
    return f ? f() : 0;
}

int CWebcamDriver::StopCapture()
{
    auto f = Entry<FnVoid>(E_STOPCAPTURE);
    if (f)
        f();
    return 0;
}

int CWebcamDriver::SetImageDataProc(TRELLAN_IMAGE_PROC proc)
{
    auto f = Entry<FnProc>(E_SETIMAGEDATAPROC);
    if (f)
        f(proc);
    return 0;
}

// A 0 can be the library's own answer or mean that nothing is loaded; IsLoaded tells the two
// apart.
#define OSTREL_WEB_SET(name, entry)                       \
    int CWebcamDriver::name(int channel, int value)       \
    {                                                     \
        auto f = Entry<FnSet>(entry);                     \
        return f ? f(channel, value) : 0;                 \
    }
#define OSTREL_WEB_GET(name, entry)                       \
    int CWebcamDriver::name(int channel)                  \
    {                                                     \
        auto f = Entry<FnGet>(entry);                     \
        return f ? f(channel) : 0;                        \
    }
// Method and entry index are paired by hand, and a wrong pair would still compile because the
// signatures are alike. SetDefaultColorValue uses the GET form since it takes only a channel.
OSTREL_WEB_SET(SetBright, E_SETBRIGHT)
OSTREL_WEB_SET(SetContrast, E_SETCONTRAST)
OSTREL_WEB_SET(SetSaturation, E_SETSATURATION)
OSTREL_WEB_SET(SetHue, E_SETHUE)
OSTREL_WEB_SET(SetResolution, E_SETRESOLUTION)
OSTREL_WEB_GET(GetBright, E_GETBRIGHT)
OSTREL_WEB_GET(GetContrast, E_GETCONTRAST)
OSTREL_WEB_GET(GetSaturation, E_GETSATURATION)
OSTREL_WEB_GET(GetHue, E_GETHUE)
OSTREL_WEB_GET(GetPtzUseType, E_GETPTZUSETYPE)
OSTREL_WEB_GET(IsEnableColorControl, E_ISENABLECOLORCONTROL)
OSTREL_WEB_GET(SetDefaultColorValue, E_SETDEFAULTCOLORVALUE)
#undef OSTREL_WEB_SET
#undef OSTREL_WEB_GET

int CWebcamDriver::GetResolutionRangeByType(int type, int any)
{
    auto f = Entry<FnRangeByType>(E_GETRESOLUTIONRANGEBYTYPE);
    return f ? f(type, any) : 0;
}

// Without the library width and height are not touched, so the caller should set them beforehand
// or test the result first.
int CWebcamDriver::GetResolutionValueByType(int type, int any, int index, int* width, int* height)
{
    auto f = Entry<FnValueByType>(E_GETRESOLUTIONVALUEBYTYPE);
    return f ? f(type, any, index, width, height) : 0;
}

// As with the sizes above, the four outputs keep their old contents when no library is loaded.
int CWebcamDriver::GetDefaultColorValue(int channel, int* bright, int* contrast, int* saturation, int* hue)
{
    auto f = Entry<FnDefaults>(E_GETDEFAULTCOLORVALUE);
    return f ? f(channel, bright, contrast, saturation, hue) : 0;
}

int CWebcamDriver::SetContainer(int channel, void* container)
{
    auto f = Entry<FnContainer>(E_SETCONTAINER);
    if (f)
        f(channel, container);
    return 0;
}

int CWebcamDriver::SetPosition(int channel, int left, int top, int right, int bottom)
{
    auto f = Entry<FnPosition>(E_SETPOSITION);
    if (f)
        f(channel, left, top, right, bottom);
    return 0;
}

int CWebcamDriver::SetOutputFormat(int channel, std::uint16_t format)
{
    auto f = Entry<FnFormat>(E_SETOUTPUTFORMAT);
    if (f)
        f(channel, format);
    return 0;
}

// ---- Camera-kind texts -----------------------------------------------------

CWebcamStrings::CWebcamStrings()
{
    // The profile calls look for a bare file name in the Windows directory, so the path is built
    // in full from the module's folder.
    std::string folder;
    GetModuleDirString(folder);
    char path[1024];
    std::snprintf(path, sizeof(path), "%s%s%s", folder.c_str(), "/", "skin/WebcamString.ini");
    m_strPath = path;
}

// A missing file or "Len" key gives 0, which reads as an empty list.
int CWebcamStrings::GetCount() const
{
    return static_cast<int>(win::GetPrivateProfileIntA("MORVANE_STRING", "Len", 0, m_strPath.c_str()));
}

void CWebcamStrings::GetText(int index, char* out, unsigned size) const
{
    if (!out || size == 0)
        return;
    std::memset(out, 0, size);
    // Keys count from 1, so a caller looping from 0 has to add one; 0 and negative indexes give
    // the empty text.
    if (index < 1)
        return;
    char key[32];
    std::snprintf(key, sizeof(key), "DATA%d", index);
    // A value too long for the buffer is cut to size - 1 bytes and still ends in a NUL.
    win::GetPrivateProfileStringA("MORVANE_STRING", key, "", out, size, m_strPath.c_str());
}
