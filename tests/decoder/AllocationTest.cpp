// Decompress allocates nothing: every buffer is sized once by Initialize.
// Counted by standing in for the C allocator in this test program (not in
// sanitizer builds, whose runtime owns the allocator).

#include "DecoderTestUtil.h"

#include <gtest/gtest.h>

#include <cstddef>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang tells of the sanitizer through __has_feature, GCC through the macro tested below. The
// tests are nested because a compiler without __has_feature could not parse the call.
#define UMBREK_TEST_NO_ALLOCATOR_HOOK 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define UMBREK_TEST_NO_ALLOCATOR_HOOK 1
#endif

#if !defined(UMBREK_TEST_NO_ALLOCATOR_HOOK)

extern "C" {
// The entry points of glibc itself. The replacements below forward to them, since calling malloc
// by name from there would recurse.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* pointer);
}

namespace {
// Kept per thread, so allocations made by other threads in the meantime do not disturb the count.
thread_local bool t_bCounting = false;
thread_local int t_nAllocations = 0;

inline void Count()
{
    if (t_bCounting)
        ++t_nAllocations;
}
} // namespace

extern "C" {
void* malloc(std::size_t size)
{
    Count();
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size)
{
    Count();
    return __libc_calloc(count, size);
}
void* realloc(void* pointer, std::size_t size)
{
    Count();
    return __libc_realloc(pointer, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    Count();
    return __libc_memalign(alignment, size);
}
// Reports failure by its return value, as POSIX has it, and leaves the result pointer untouched.
int posix_memalign(void** result, std::size_t alignment, std::size_t size)
{
    Count();
    void* p = __libc_memalign(alignment, size);
    if (!p)
        return 12;  // ENOMEM
    *result = p;
    return 0;
}
// Releasing is not counted, but must be replaced too, so that memory goes back to the allocator it
// came from.
void free(void* pointer)
{
    __libc_free(pointer);
}
}

#endif

using namespace decodertest;
using umbrekenc::CFrameEncoder;
using umbrekenc::tagFIELD_OPTIONS;

TEST(Allocation, DecompressAllocatesNothing)
{
#if defined(UMBREK_TEST_NO_ALLOCATOR_HOOK)
    GTEST_SKIP() << "the sanitizer runtime owns the allocator";
#else
    struct tagCASE {
        int nWidth, nHeight, nFormat;
        bool bDeinterlace, bDeblock;
    };
    for (tagCASE c : {tagCASE {720, 576, 3, true, false}, {720, 576, 7, true, true}, {368, 288, 3, false, true},
                      {368, 288, 0, false, false}}) {
        CFrameEncoder encoder(c.nWidth, c.nHeight, umbrekenc::ScaledTables(75));
        // 576 lines are encoded as a pair of fields, 288 as a single picture.
        const bool fields = c.nHeight > 288;
        const int fh = encoder.FieldHeight();
        std::vector<Bytes> frames;
        for (int kind : {0, 1, 2, 2, 1, 0}) {
            tagFIELD_OPTIONS options;
            options.nKind = kind;
            options.nShiftX = 2;
            // The scene moves 2 further with each frame: 0, 2, 4 and so on up to 10.
            const int shift = static_cast<int>(frames.size()) * 2;
            frames.push_back(fields ? encoder.EncodeFieldPair(umbrekenc::MakeScene(c.nWidth, fh, 0, 2, shift, 1),
                                                              umbrekenc::MakeScene(c.nWidth, fh, 1, 2, shift, 1), options)
                                    : encoder.EncodePicture(umbrekenc::MakeScene(c.nWidth, fh, 0, 1, shift, 1), options));
        }
        // The decoder and the output buffer are made before counting starts, so their own
        // allocations are left out.
        auto decoder = MakeDecoder(c.nWidth, c.nHeight, c.nFormat, c.bDeinterlace, c.bDeblock);
        Bytes out(OutputSize(c.nWidth, c.nHeight, c.nFormat));
        int decoded = 0;
        t_nAllocations = 0;
        for (Bytes& frame : frames) {
            tag_DECOMPRESS_PARAM param {frame.data(), static_cast<int>(frame.size()), out.data(), 0, 0, 0};
            // Switched on around the call alone, which keeps the loop and the test framework out
            // of the count.
            t_bCounting = true;
            decoded += decoder->Decompress(&param);
            t_bCounting = false;
        }
        // All six frames must really decode; a decoder that gave up early would allocate nothing
        // either.
        EXPECT_EQ(decoded, 6);
        EXPECT_EQ(t_nAllocations, 0) << c.nWidth << "x" << c.nHeight << " format " << c.nFormat;
    }
    // The hook does count.
    t_nAllocations = 0;
    // Without this a hook that was never reached would also give zero. The volatile pointer keeps
    // the compiler from removing the unused allocation.
    t_bCounting = true;
    void* volatile p = std::malloc(10);
    t_bCounting = false;
    std::free(p);
    EXPECT_EQ(t_nAllocations, 1);
#endif
}
