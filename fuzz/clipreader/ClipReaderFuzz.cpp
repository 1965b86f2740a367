// Feeds arbitrary bytes to the clip reader as a clip file and walks it every
// way the player does: forward with key-frame look-ups, then backward. Every
// walk must end on its own within one step per 56 bytes of file; a longer
// walk is a loop and traps.

#include "clip/ClipFileReader.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

struct Buffers {
    std::vector<win::BYTE> payload = std::vector<win::BYTE>(CLIP_PAYLOAD_BUFFER_SIZE);
    std::vector<win::BYTE> keyPayload = std::vector<win::BYTE>(CLIP_PAYLOAD_BUFFER_SIZE);
    std::vector<char> text = std::vector<char>(CLIP_TEXT_BUFFER_SIZE);
};

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Buffers* buffers = new Buffers;
    const int fd = ::memfd_create("clip", MFD_CLOEXEC);
    if (fd < 0)
        return 0;
    if (!WriteAll(fd, data, size)) {
        ::close(fd);
        return 0;
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);

    CClipFileReader reader;
    if (reader.Open(path)) {
        const std::size_t bound = size / CLIP_RECORD_HEAD_SIZE + 2;
        tagSAVEPARAM header{};
        tagSAVEPARAM keyHeader{};
        tagTEXT_HEADER textHead{};
        std::size_t steps = 0;
        bool ok = reader.ReadFirst(&header, buffers->payload.data(), &textHead, buffers->text.data());
        while (ok) {
            if (++steps > bound)
                __builtin_trap();
            if (!header.byAudio && header.byFrameKind == CLIP_FRAME_PREDICTED)
                reader.ReadKeyFrame(&header, &keyHeader, buffers->keyPayload.data());
            ok = reader.ReadNext(&header, buffers->payload.data(), &textHead, buffers->text.data());
        }
        steps = 0;
        while (reader.ReadPrevious(&header, buffers->payload.data(), &textHead, buffers->text.data()))
            if (++steps > bound)
                __builtin_trap();
        CLIP_FILE_HEADER fileHeader{};
        reader.GetFileHeader(&fileHeader);
    }
    ::close(fd);
    return 0;
}
