#pragma once
// A data root for recorder-sim under /tmp: drives C: and D:, and one
// generated clip per camera, D:\rec\cam<N>.mp4, made after one plan with the
// camera's channel. The benchmark ends when the root cannot be made.

#include "ClipGenerator.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// The simulator's configuration section that stops it publishing its
// shared-memory picture, which no benchmark reads: the work would only take
// from the two cores the benchmarks are judged on.
#define BENCH_NO_SHARED_PICTURE "[SharedPicture]\nEnable=0\n"

// Writes a file only its owner may read (0600): the simulator's
// configuration names a user and password. The benchmark ends when it cannot.
inline void WritePrivateFile(const std::filesystem::path& path, const std::string& text)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::fchmod(fd, 0600) != 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        std::perror(path.c_str());
        std::exit(1);
    }
    ::close(fd);
}

inline std::filesystem::path MakeRecorderRoot(const std::string& name, int cameras, tagCLIPPLAN plan)
{
    namespace fs = std::filesystem;
    std::string pattern = "/tmp/" + name + ".XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    const fs::path root = pattern;
    fs::create_directories(root / "drives/d/rec");
    fs::create_directories(root / "drives/c");
    for (int camera = 0; camera < cameras; ++camera) {
        plan.nChannel = camera;
        CClipGenerator generator;
        std::string error;
        if (!generator.Generate(plan, (root / "drives/d/rec" / ("cam" + std::to_string(camera) + ".mp4")).string(),
                                error)) {
            std::fprintf(stderr, "cannot make the clips: %s\n", error.c_str());
            std::exit(1);
        }
    }
    return root;
}
