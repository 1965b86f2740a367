// Runs a fuzz target's entry point over its saved inputs without libFuzzer,
// so the corpus is an ordinary test in every build (and a sanitizer test in
// sanitizer builds): every file in the folders (or the files) named on the
// command line goes through LLVMFuzzerTestOneInput once, in name order.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

// A target that keeps a world between inputs (an application object,
// windows, threads) may define this to take it down while main() still
// runs: static destructors at exit come in an order no one chose, and a
// library's own statics made lazily during the run can go first.
extern "C" void FuzzTargetTearDown() __attribute__((weak));

namespace fs = std::filesystem;

static bool RunFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return false;
    }
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    return true;
}

int main(int argc, char** argv)
{
    int files = 0;
    bool ok = true;
    for (int i = 1; i < argc; ++i) {
        fs::path arg(argv[i]);
        if (fs::is_directory(arg)) {
            std::vector<fs::path> paths;
            for (const auto& entry : fs::directory_iterator(arg))
                if (entry.is_regular_file())
                    paths.push_back(entry.path());
            std::sort(paths.begin(), paths.end());
            for (const auto& path : paths) {
                ok = RunFile(path) && ok;
                ++files;
            }
        } else {
            ok = RunFile(arg) && ok;
            ++files;
        }
    }
    std::printf("%d inputs run\n", files);
    if (FuzzTargetTearDown)
        FuzzTargetTearDown();
    return ok && files > 0 ? 0 : 1;
}
