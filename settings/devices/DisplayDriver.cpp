/*
 * Loads the display library at run time and forwards calls through pointers looked up by name.
 * Load fills the pointer table in the order of kNames, and the forwarding methods pick their slot
 * by the enum below, so the two orders have to agree. Open loads the library on demand, while
 * Close calls the library's own close and then unloads it.
 */
#include "DisplayDriver.h"

#include "Library.h"

#include <cstring>

namespace {

enum { E_OPEN, E_CLOSE, E_SETSPLITE, E_SETSPLITEEX, E_UPDATE, E_RENDER };

// The offset counts bytes, and memcpy is used because the byte array promises no alignment for a
// 32-bit write.
void Put(DISPLAYOPENBYTES& b, int offset, std::uint32_t v) { std::memcpy(&b[static_cast<std::size_t>(offset)], &v, 4); }

} // namespace

const char* const CDisplayDriver::kNames[kEntryPoints] = {
    "Tessik_Open",        "Tessik_Close",       "Tessik_SetSplite",   "Tessik_SetSpliteEx", "Tessik_Update",
    "Tessik_Render",      "Tessik_FieldRender", "Tessik_BitmapRender", "Tessik_ColorRender", "Tessik_LoadBitmap",
    "Tessik_UnloadBitmap", "Tessik_SetText",    "Tessik_ClearText",   "Tessik_GetSurfaceParam",
    "Tessik_DeflateSrcRect",
};

DISPLAYOPENBYTES DisplayOpenBytes(std::uint32_t window, int channels, int overlayUpdate, int videoSort)
{
    DISPLAYOPENBYTES b{};
    Put(b, 4, 3);
    Put(b, 8, window);
    Put(b, 16, 1);
    Put(b, 20, 0x100010);
    Put(b, 24, 704);
    Put(b, 28, 480);
    Put(b, 36, channels == 32 ? 33 : 16);
    Put(b, 40, 0xFF0000);
    Put(b, 44, static_cast<std::uint32_t>(overlayUpdate));
    Put(b, 48, videoSort == 0 ? 6 : 0);
    return b;
}

CDisplayDriver::~CDisplayDriver() { Free(); }

void CDisplayDriver::Free()
{
    if (m_hModule)
        win::FreeLibrary(m_hModule);
    m_hModule = 0;
    m_procs.fill(nullptr);
    m_pAttach = nullptr;
}

win::BOOL CDisplayDriver::Load()
{
    if (!m_hModule)
        m_hModule = win::LoadLibraryA(kLibrary);
    if (!m_hModule)
        return win::FALSE;
    // The loop goes on after a missing name, so the other slots are filled even when the result is
    // FALSE.
    bool all = true;
    for (int i = 0; i < kEntryPoints; ++i) {
        m_procs[static_cast<std::size_t>(i)] = win::GetProcAddress(m_hModule, kNames[i]);
        all = all && m_procs[static_cast<std::size_t>(i)];
    }
    // Looked up apart from the table, so its absence does not make Load fail.
    m_pAttach = win::GetProcAddress(m_hModule, "Tessik_AttachSurface");
    return all ? win::TRUE : win::FALSE;
}

int CDisplayDriver::Open(const DISPLAYOPENBYTES& record)
{
    if (!m_hModule && !Load())
        return 0;
    auto f = reinterpret_cast<int (*)(const std::uint8_t*)>(m_procs[E_OPEN]);
    return f ? f(record.data()) : 0;
}

void CDisplayDriver::Close()
{
    // Has to run before Free, which unloads the code this pointer leads to.
    if (auto f = reinterpret_cast<void (*)()>(m_procs[E_CLOSE]))
        f();
    Free();
}

int CDisplayDriver::Update(const win::RECT* screen)
{
    auto f = reinterpret_cast<int (*)(const void*)>(m_procs[E_UPDATE]);
    return f ? f(screen) : 0;
}

int CDisplayDriver::Render(int channel, int width, int height, const std::uint8_t* picture)
{
    auto f = reinterpret_cast<int (*)(int, int, int, const std::uint8_t*)>(m_procs[E_RENDER]);
    return f ? f(channel, width, height, picture) : 0;
}

int CDisplayDriver::SetSplite(int n)
{
    auto f = reinterpret_cast<int (*)(int)>(m_procs[E_SETSPLITE]);
    return f ? f(n) : 0;
}

int CDisplayDriver::AttachSurface(std::uint32_t handle, int drawKind, TESSIK_PRESENT_PROC present, void* context)
{
    auto f = reinterpret_cast<TESSIK_ATTACH_PROC>(m_pAttach);
    return f ? f(handle, drawKind, present, context) : 0;
}
