#pragma once
// A data root for recorder-sim under /tmp: drives C: and D:, and one
// generated clip per camera, D:\rec\cam<N>.mp4, made after one plan with the
// camera's channel (made anew, or linked from a set kept for later runs).
// The benchmark ends when the root cannot be made.

#include "ClipGenerator.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

inline std::filesystem::path MakeTemporaryFolder(const std::string& pattern)
{
    std::string path = pattern + ".XXXXXX";
    if (!::mkdtemp(path.data())) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    return path;
}

inline std::filesystem::path MakeBareRecorderRoot(const std::string& name)
{
    const std::filesystem::path root = MakeTemporaryFolder("/tmp/" + name);
    std::filesystem::create_directories(root / "drives/d/rec");
    std::filesystem::create_directories(root / "drives/c");
    return root;
}

// cam0.mp4 .. cam<cameras-1>.mp4 in folder, camera c made after the plan
// with channel c.
inline void GenerateCameraClips(const std::filesystem::path& folder, int cameras, tagCLIPPLAN plan)
{
    for (int camera = 0; camera < cameras; ++camera) {
        plan.nChannel = camera;
        CClipGenerator generator;
        std::string error;
        if (!generator.Generate(plan, (folder / ("cam" + std::to_string(camera) + ".mp4")).string(), error)) {
            std::fprintf(stderr, "cannot make the clips: %s\n", error.c_str());
            std::exit(1);
        }
    }
}

inline std::filesystem::path MakeRecorderRoot(const std::string& name, int cameras, const tagCLIPPLAN& plan)
{
    const std::filesystem::path root = MakeBareRecorderRoot(name);
    GenerateCameraClips(root / "drives/d/rec", cameras, plan);
    return root;
}

// ---- Recordings made once and reused ----
//
// The long recordings take minutes to make, more than some measurements
// they serve: a set is made once under /tmp/bench_clips_cache and later
// runs link it into their fresh data roots. A set's name is made of all
// that shapes it: the camera count, every field of the plan, and the bytes
// the generator makes of the plan's first two key intervals (a changed
// generator or coder gives a new set). A set is written under a temporary
// name and renamed into place once every clip is complete, so a run never
// finds half a set; remove the folder to reclaim the space.

inline void HashBytes(std::uint64_t& hash, const void* data, std::size_t size)
{
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= p[i];
        hash *= 1099511628211ULL;
    }
}

inline void HashInts(std::uint64_t& hash, std::initializer_list<long long> values)
{
    for (const long long v : values)
        HashBytes(hash, &v, sizeof v);
}

inline bool HashFile(std::uint64_t& hash, const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::vector<char> block(1 << 20);
    ssize_t n = 0;
    while ((n = ::read(fd, block.data(), block.size())) > 0)
        HashBytes(hash, block.data(), static_cast<std::size_t>(n));
    ::close(fd);
    return n == 0;
}

// A new field of the plan must join the name below.
static_assert(sizeof(tagCLIPPLAN) == 88 && sizeof(tagCLIPOBJECT) == 36, "name the plan's new field in CachedClipsKey");

inline std::string CachedClipsKey(int cameras, const tagCLIPPLAN& plan)
{
    std::uint64_t hash = 14695981039346656037ULL;
    const win::SYSTEMTIME& t = plan.stStart;
    HashInts(hash, {cameras, plan.nVideoCodec, plan.nResolution, plan.nFrames, plan.nFps, plan.nKeyInterval,
                    plan.bReferenceStart, plan.nSkipAfterReference, static_cast<int>(plan.audio), plan.nTextEvery,
                    plan.nQuant, plan.bStillBackground, t.wYear, t.wMonth, t.wDayOfWeek, t.wDay, t.wHour, t.wMinute,
                    t.wSecond, t.wMilliseconds});
    for (const tagCLIPOBJECT& o : plan.objects)
        HashInts(hash, {o.x, o.y, o.w, o.h, o.nFromFrame, o.nToFrame, o.dx, o.dy, o.byLuma});
    // The generator's own say: a short clip of the same plan.
    const std::filesystem::path probe = MakeTemporaryFolder("/tmp/bench_clips_probe");
    tagCLIPPLAN sample = plan;
    sample.nFrames = std::min(plan.nFrames, 2 * std::max(1, plan.nKeyInterval));
    sample.nSkipAfterReference = std::min(sample.nSkipAfterReference, sample.nFrames - 1);
    GenerateCameraClips(probe, 1, sample);
    const bool read = HashFile(hash, probe / "cam0.mp4");
    std::filesystem::remove_all(probe);
    if (!read) {
        std::fprintf(stderr, "cannot read the sample clip\n");
        std::exit(1);
    }
    char name[32];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
    return name;
}

// Reads the files through once: a reused set is in memory, as a freshly
// made one is, before anything is measured on it.
inline void ReadThrough(const std::filesystem::path& folder)
{
    std::uint64_t ignored = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.is_regular_file())
            HashFile(ignored, e.path());
}

// The folder holding the set for the plan, made now when no run made it before.
inline std::filesystem::path CachedCameraClips(int cameras, const tagCLIPPLAN& plan)
{
    namespace fs = std::filesystem;
    const fs::path cache = "/tmp/bench_clips_cache";
    fs::create_directories(cache);
    const fs::path set = cache / CachedClipsKey(cameras, plan);
    if (fs::is_directory(set)) {
        std::fprintf(stderr, "recordings reused from %s\n", set.c_str());
        ReadThrough(set);
        return set;
    }
    const fs::path making = MakeTemporaryFolder(set.string() + ".making");
    GenerateCameraClips(making, cameras, plan);
    std::error_code error;
    fs::rename(making, set, error);
    if (error) {
        // Another run put the same set in place meanwhile.
        fs::remove_all(making);
        if (!fs::is_directory(set)) {
            std::fprintf(stderr, "cannot store the recordings in %s: %s\n", set.c_str(), error.message().c_str());
            std::exit(1);
        }
    }
    std::fprintf(stderr, "recordings made into %s\n", set.c_str());
    return set;
}

// A fresh data root as MakeRecorderRoot's, its clips linked from the cached
// set (the simulator only reads them).
inline std::filesystem::path MakeCachedRecorderRoot(const std::string& name, int cameras, const tagCLIPPLAN& plan)
{
    namespace fs = std::filesystem;
    const fs::path set = CachedCameraClips(cameras, plan);
    const fs::path root = MakeBareRecorderRoot(name);
    for (int camera = 0; camera < cameras; ++camera) {
        const std::string file = "cam" + std::to_string(camera) + ".mp4";
        std::error_code error;
        fs::create_hard_link(set / file, root / "drives/d/rec" / file, error);
        if (error && !fs::copy_file(set / file, root / "drives/d/rec" / file, error)) {
            std::fprintf(stderr, "cannot place %s: %s\n", file.c_str(), error.message().c_str());
            std::exit(1);
        }
    }
    return root;
}
