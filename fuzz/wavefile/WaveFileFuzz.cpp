// Feeds arbitrary bytes to the wave preview's loader as a file. Whatever the
// chunks claim, the loader reads no more than the file holds and never hands
// back more data than the file has bytes.

#include "WaveFile.h"

#include <cstdint>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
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
    const int fd = ::memfd_create("wave", MFD_CLOEXEC);
    if (fd < 0)
        return 0;
    if (WriteAll(fd, data, size)) {
        const std::string path = "/proc/self/fd/" + std::to_string(fd);
        win::WAVEFORMATEX format{};
        std::vector<win::BYTE> samples;
        if (ReadWaveFile(path.c_str(), format, samples, 1u << 20) && samples.size() > size)
            __builtin_trap();
    }
    ::close(fd);
    return 0;
}
