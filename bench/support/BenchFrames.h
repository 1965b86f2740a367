#pragma once
// A recorded clip's video frames held in memory as the network library hands
// them to its decoders, and one thread decoding them back to back: the
// "decode-only" reference of the benchmarks that go through the library.

#include "PictureDecoder.h"
#include "clip/ClipFileReader.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <time.h>
#include <vector>

// Processor time of the calling thread, or of the whole process, in ns.
inline long long ThreadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}
inline long long ProcessCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

struct tagRECORDEDFRAMES {
    std::vector<felvorn::tagMSGFRAME> frames;
    std::vector<std::vector<win::BYTE>> payloads;
};

// Every video record of the clip at path, in order; empty when the clip
// cannot be read.
inline tagRECORDEDFRAMES LoadRecordedFrames(const std::string& path)
{
    tagRECORDEDFRAMES out;
    CClipFileReader reader;
    if (!reader.Open(path))
        return out;
    std::vector<win::BYTE> payload(CLIP_PAYLOAD_BUFFER_SIZE);
    tagSAVEPARAM param{};
    for (bool ok = reader.ReadFirst(&param, payload.data(), nullptr, nullptr); ok;
         ok = reader.ReadNext(&param, payload.data(), nullptr, nullptr)) {
        if (param.byAudio != CLIP_RECORD_VIDEO)
            continue;
        out.payloads.emplace_back(payload.begin(), payload.begin() + param.dwLength);
        felvorn::tagMSGFRAME frame;
        const win::SIZE size = GetClipPictureSize(param.byResolution, param.byCodec);
        frame.byCodec = param.byCodec;
        frame.byKind = param.byFrameKind ? 1 : 0;
        frame.wWidth = static_cast<win::WORD>(size.cx);
        frame.nHeight = static_cast<win::SHORT>(size.cy);
        out.frames.push_back(frame);
    }
    for (std::size_t i = 0; i < out.frames.size(); ++i)
        out.frames[i].frame = out.payloads[i];
    return out;
}

// The recorded frames of cameras 0 .. cameras-1 from the recordings under
// root (drives/d/rec/cam<n>.mp4), camera c playing file c % files; the
// program ends when one cannot be read.
inline std::vector<tagRECORDEDFRAMES> LoadCameraFrames(const std::filesystem::path& root, int cameras, int files)
{
    std::vector<tagRECORDEDFRAMES> streams;
    for (int c = 0; c < cameras; ++c) {
        const auto path = root / "drives/d/rec" / ("cam" + std::to_string(c % files) + ".mp4");
        streams.push_back(LoadRecordedFrames(path.string()));
        if (streams.back().frames.empty()) {
            std::fprintf(stderr, "no frames in %s\n", path.c_str());
            std::exit(1);
        }
    }
    return streams;
}

// Pictures a second one thread decodes, going round the frames for about a
// second; 0 without frames.
inline double DecodeRate(const tagRECORDEDFRAMES& recorded)
{
    if (recorded.frames.empty())
        return 0;
    using Clock = std::chrono::steady_clock;
    auto decoder = CreatePictureDecoder(recorded.frames.front());
    std::vector<win::BYTE> picture;
    long decoded = 0;
    const auto start = Clock::now();
    while (Clock::now() - start < std::chrono::seconds(1))
        for (const auto& frame : recorded.frames) {
            int width = 0, height = 0;
            if (decoder->Decode(frame, picture, width, height))
                ++decoded;
        }
    return static_cast<double>(decoded) / std::chrono::duration<double>(Clock::now() - start).count();
}

// Pictures a second `threads` threads decode together from the streams
// (each a camera's recorded frames), going round them for about two seconds
// after one round to warm up: the reference for work that decodes those
// cameras on that many threads side by side. Every stream has its own
// decoder, as every camera must, and the streams are dealt out to the
// threads as cameras to lanes (stream s to thread s % threads); a thread
// decodes a frame of each of its streams in turn, as pictures of its cameras
// arrive. 0 without frames. cpuPerPicture, when given, gets the processor
// seconds the threads spent a picture (whatever share of the processors a
// busy machine left them).
inline double DecodeRateOnThreads(const std::vector<tagRECORDEDFRAMES>& streams, int threads,
                                  double* cpuPerPicture = nullptr)
{
    if (threads < 1 || static_cast<int>(streams.size()) < threads)
        return 0;
    for (const auto& stream : streams)
        if (stream.frames.empty())
            return 0;
    using Clock = std::chrono::steady_clock;
    std::atomic<long> decoded{0};
    std::atomic<long long> cpuNs{0};
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            std::vector<const tagRECORDEDFRAMES*> mine;
            std::vector<std::unique_ptr<CPictureDecoder>> decoders;
            std::size_t longest = 0;
            const auto step = static_cast<std::size_t>(threads);
            for (std::size_t s = static_cast<std::size_t>(t); s < streams.size(); s += step) {
                mine.push_back(&streams[s]);
                decoders.push_back(CreatePictureDecoder(streams[s].frames.front()));
                longest = std::max(longest, streams[s].frames.size());
            }
            std::vector<win::BYTE> picture;
            long count = 0;
            const auto round = [&] {
                for (std::size_t i = 0; i < longest; ++i)
                    for (std::size_t d = 0; d < decoders.size(); ++d) {
                        const auto& frames = mine[d]->frames;
                        int width = 0, height = 0;
                        if (decoders[d]->Decode(frames[i % frames.size()], picture, width, height))
                            ++count;
                    }
            };
            // One untimed round first: the decoders' memory is touched and
            // every stream is past its first key frame, as in a running link.
            round();
            count = 0;
            ++ready;
            while (!go.load())
                std::this_thread::yield();
            const auto start = Clock::now();
            const long long cpuStart = ThreadCpuNs();
            while (Clock::now() - start < std::chrono::seconds(2))
                round();
            cpuNs += ThreadCpuNs() - cpuStart;
            decoded += count;
        });
    while (ready.load() < threads)
        std::this_thread::yield();
    const auto start = Clock::now();
    go = true;
    for (auto& worker : workers)
        worker.join();
    if (cpuPerPicture)
        *cpuPerPicture = decoded.load() > 0 ? static_cast<double>(cpuNs.load()) * 1e-9 / static_cast<double>(decoded.load()) : 0;
    return static_cast<double>(decoded.load()) / std::chrono::duration<double>(Clock::now() - start).count();
}

// Seconds one thread takes to decode every frame once.
inline double DecodeOnceSeconds(const tagRECORDEDFRAMES& recorded)
{
    if (recorded.frames.empty())
        return 0;
    using Clock = std::chrono::steady_clock;
    auto decoder = CreatePictureDecoder(recorded.frames.front());
    std::vector<win::BYTE> picture;
    const auto start = Clock::now();
    for (const auto& frame : recorded.frames) {
        int width = 0, height = 0;
        volatile bool ok = decoder->Decode(frame, picture, width, height);
        (void)ok;
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}
