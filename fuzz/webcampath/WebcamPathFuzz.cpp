// Any bytes as a video-file camera's address field: the path made of it is
// refused or absolute, holds no control character, is made the same way
// twice, and a drive path never leaves its drive of the data root. A path
// under the data root is then played: whatever is there, nothing is read
// past what it holds (the data root is a fresh folder of this run, so the
// files are the ones the inputs name or none).

#include "ClipSource.h"
#include "Paths.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// Made once, removed at exit (kept in a plain array, which outlives the
// exit handlers).
char g_szRoot[] = "/tmp/ostrel-webcampath-XXXXXX";

std::string FuzzRoot()
{
    static const bool made = [] {
        Check(mkdtemp(g_szRoot) != nullptr);
        ::setenv("OSTREL_ROOT", g_szRoot, 1);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(g_szRoot, ignored);
        });
        return true;
    }();
    (void)made;
    return g_szRoot;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string root = FuzzRoot();
    char field[100];
    std::memset(field, 0, sizeof(field));
    if (size > 0)
        std::memcpy(field, data, size < sizeof(field) ? size : sizeof(field));
    const std::string path = ClipSourcePath(field, sizeof(field));
    Check(path == ClipSourcePath(field, sizeof(field)));
    if (path.empty())
        return 0;
    Check(path[0] == '/');
    for (unsigned char c : path)
        Check(c >= 0x20 && c != 0x7F);
    if (std::isalpha(static_cast<unsigned char>(field[0])) && field[1] == ':') {
        const std::string drive = root + "/drives/" + static_cast<char>(std::tolower(static_cast<unsigned char>(field[0])));
        Check(path.compare(0, drive.size(), drive) == 0 && (path.size() == drive.size() || path[drive.size()] == '/'));
        CClipSource source(path);
        std::vector<std::uint8_t> picture;
        int width = 0, height = 0, gap = 0;
        for (int i = 0; i < 3; ++i)
            if (source.Next(picture, width, height, gap) == CClipSource::EResult::Picture)
                Check(picture.size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(height < 0 ? -height : height) * 3u);
    }
    return 0;
}
