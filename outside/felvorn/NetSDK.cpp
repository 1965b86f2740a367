/*
 * Passes the client's calls to a backend object, which is CNetEngine unless a test factory
 * supplies another. The backend is chosen once, in the constructor, so a factory set later affects
 * only objects made after it. The rest is the pair of mappings between clip codec bytes and
 * letters, which must stay each other's inverse; 0 stands for unknown in both.
 */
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
        // The lock is held while the factory runs, so a factory must not construct a CNetSDK or
        // set another factory.
        std::lock_guard lock(g_factoryMutex);
        if (g_factory)
            m_pBackend = g_factory();
    }
    // Also reached when the factory returns null, so m_pBackend is set from here on.
    if (!m_pBackend)
        m_pBackend = std::make_unique<CNetEngine>();
}

CNetSDK::~CNetSDK()
{
    // The object may go while sites still run: no callback may reach an
    // owner that is being destroyed.
    m_pBackend->Uninitialize();
}

// Every call goes to the backend as it came.
#define FELVORN_NET_FORWARD(R, NAME, PARAMS, ARGS) \
    R CNetSDK::NAME PARAMS                         \
    {                                              \
        return m_pBackend->NAME ARGS;              \
    }
#define FELVORN_NET_FORWARD_PROC(SETTER, TYPE, MEMBER) FELVORN_NET_FORWARD(void, SETTER, (TYPE proc), (proc))

FELVORN_NET_CALLS(FELVORN_NET_FORWARD, FELVORN_NET_FORWARD_PROC)

#undef FELVORN_NET_FORWARD_PROC
#undef FELVORN_NET_FORWARD
