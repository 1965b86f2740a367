// Decoding speed of Umbrek against libjpeg-turbo decoding the same pictures
// (same size, same quantiser tables, baseline 4:2:0) in the same run.
//
// Rows: frame kind (intra; replenishment with 10 % or 50 % of the macroblocks
// coded; motion compensation with every macroblock coded and small offsets)
// x size (368x288 and 720x288 one picture, 720x576 two fields) x output
// (format 3 with deinterlacing, as the clip player sets it up; format 7 plain;
// format 3 with deblocking as an extra row). Each row reports frames per
// second, libjpeg-turbo's frames per second for the same pictures (two field
// JPEGs for a two-field frame; BGR output beside format 3, raw planes beside
// format 7) and the ratio of the times (ours / libjpeg-turbo).
//
// The reference's output is made like ours: its pictures are the columns
// ours writes (the decoder drops the rightmost 16, so 704 of 720), and its
// BGR output repeats each chroma sample over two pixels, as ours does,
// instead of interpolating (libjpeg-turbo's fast upsampling).
//
// A motion-compensated frame writes no picture (both channels' pictures only
// advance): its rows ("mc", labelled so, no target) time less work than
// libjpeg-turbo writing one. The "mc_out" rows add what the picture costs:
// each step decodes the mc frame and then a replenishment frame with
// nothing coded, which writes a picture, so that both sides write one; the
// motion compensation's target sits on these.
//
// Targets (the label says them): intra 720x576 in format 3 with
// deinterlacing and in format 7 at most 0.95, with deblocking at most 1.5;
// mc_out 720x576 in format 3 with deinterlacing and in format 7 at most
// 1.05. Other rows have none.

#include "BenchTarget.h"
#include "FrameEncoder.h"
#include "JpegReference.h"
#include "PlanarPicture.h"
#include "Umbrek.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace umbrekenc;

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr int kQuality = 75;

enum Kind { kIntra, kReplenish10, kReplenish50, kMotion, kMotionOut };
enum Output { kBgrDeinterlaced, kPackedPlain, kBgrDeblocked };

const char* KindName(int kind)
{
    static const char* names[] = {"intra", "cr10", "cr50", "mc", "mc_out"};
    return names[kind];
}
const char* OutputName(int output)
{
    static const char* names[] = {"fmt3_deinterlace", "fmt7_plain", "fmt3_deblock"};
    return names[output];
}

// ---- libjpeg-turbo ----------------------------------------------------------

// The reference's picture: the columns the decoder writes, the leftmost
// width - 16.
CPlanarPicture WrittenColumns(const CPlanarPicture& picture)
{
    const int w = picture.Width() - 16, h = picture.Height();
    CPlanarPicture out(w, h);
    for (int y = 0; y < h; ++y)
        std::copy_n(picture.Y() + static_cast<std::size_t>(y) * picture.Width(), w,
                    out.Y() + static_cast<std::size_t>(y) * w);
    for (int y = 0; y < h / 2; ++y) {
        std::copy_n(picture.Cb() + static_cast<std::size_t>(y) * picture.ChromaStride(), w / 2,
                    out.Cb() + static_cast<std::size_t>(y) * out.ChromaStride());
        std::copy_n(picture.Cr() + static_cast<std::size_t>(y) * picture.ChromaStride(), w / 2,
                    out.Cr() + static_cast<std::size_t>(y) * out.ChromaStride());
    }
    return out;
}

Bytes EncodeJpeg(const CPlanarPicture& picture, const tagQUANT_TABLES& tables)
{
    return jpegref::EncodeJpeg(WrittenColumns(picture), tables.abyIntraLuma, tables.abyChroma);
}

class CJpegDecoder {
public:
    CJpegDecoder()
    {
        m_info.err = jpeg_std_error(&m_error);
        jpeg_create_decompress(&m_info);
    }
    ~CJpegDecoder() { jpeg_destroy_decompress(&m_info); }

    // BGR lines, or the raw planes.
    void Decode(const Bytes& jpeg, bool bgr, std::uint8_t* out)
    {
        jpeg_mem_src(&m_info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
        jpeg_read_header(&m_info, TRUE);
        const int w = static_cast<int>(m_info.image_width), h = static_cast<int>(m_info.image_height);
        if (bgr) {
            m_info.out_color_space = JCS_EXT_BGR;
            m_info.do_fancy_upsampling = FALSE;
            jpeg_start_decompress(&m_info);
            while (m_info.output_scanline < m_info.output_height) {
                JSAMPROW row = out + static_cast<std::size_t>(m_info.output_scanline) * w * 3;
                jpeg_read_scanlines(&m_info, &row, 1);
            }
        } else {
            m_info.raw_data_out = TRUE;
            jpeg_start_decompress(&m_info);
            std::uint8_t* cb = out + w * h;
            std::uint8_t* cr = cb + (w / 2) * (h / 2);
            jpegref::ReadRawPlanes(m_info, out, cb, cr);
        }
        jpeg_finish_decompress(&m_info);
    }

private:
    jpeg_decompress_struct m_info;
    jpeg_error_mgr m_error;
};

// ---- fixtures ---------------------------------------------------------------

struct tagSIZE {
    int nWidth;
    int nHeight;
};
constexpr tagSIZE kSizes[] = {{368, 288}, {720, 288}, {720, 576}};

struct tagSTREAM {
    Bytes intra;               // the intra frame (decoded first)
    Bytes frame;               // the frame timed
    Bytes after;               // for mc_out: the empty replenishment after it
    std::vector<Bytes> jpegs;  // the same pictures, one JPEG per field
};

const tagSTREAM& Stream(int sizeIndex, int kind)
{
    static std::map<std::pair<int, int>, tagSTREAM> cache;
    auto key = std::make_pair(sizeIndex, kind);
    auto it = cache.find(key);
    if (it != cache.end())
        return it->second;

    const tagSIZE size = kSizes[sizeIndex];
    const tagQUANT_TABLES tables = ScaledTables(kQuality);
    CFrameEncoder encoder(size.nWidth, size.nHeight, tables);
    const bool fields = size.nHeight > 288;
    const int fh = encoder.FieldHeight();
    auto picture = [&](int parity, int shift, unsigned seed) {
        return fields ? MakeScene(size.nWidth, fh, parity, 2, shift, seed) : MakeScene(size.nWidth, fh, 0, 1, shift, seed);
    };
    auto encode = [&](const CPlanarPicture& even, const CPlanarPicture& odd, const tagFIELD_OPTIONS& options) {
        return fields ? encoder.EncodeFieldPair(even, odd, options) : encoder.EncodePicture(even, options);
    };

    tagSTREAM stream;
    const CPlanarPicture even = picture(0, 0, 1), odd = picture(1, 0, 1);
    stream.intra = encode(even, odd, tagFIELD_OPTIONS {});
    stream.jpegs.push_back(EncodeJpeg(even, tables));
    if (fields)
        stream.jpegs.push_back(EncodeJpeg(odd, tables));

    tagFIELD_OPTIONS options;
    std::vector<bool> coded;
    if (kind == kIntra) {
        stream.frame = stream.intra;
    } else if (kind == kReplenish10 || kind == kReplenish50) {
        const std::size_t count = static_cast<std::size_t>((size.nWidth / 16) * (fh / 16));
        coded.resize(count);
        const std::size_t every = kind == kReplenish10 ? 10 : 2;
        for (std::size_t i = 0; i < count; ++i)
            coded[i] = i % every == 0;
        options.nKind = 1;
        options.pCodedMacroblocks = &coded;
        stream.frame = encode(ChangeMacroblocks(even, coded, 7), ChangeMacroblocks(odd, coded, 8), options);
    } else {
        options.nKind = 2;
        options.nShiftX = 2;
        options.bForceCoded = true;
        stream.frame = encode(picture(0, 2, 1), picture(1, 2, 1), options);
        if (kind == kMotionOut) {
            const std::size_t count = static_cast<std::size_t>((size.nWidth / 16) * (fh / 16));
            coded.assign(count, false);
            tagFIELD_OPTIONS empty;
            empty.nKind = 1;
            empty.pCodedMacroblocks = &coded;
            stream.after = encode(picture(0, 2, 1), picture(1, 2, 1), empty);
        }
    }
    return cache.emplace(key, std::move(stream)).first->second;
}

// ---- the benchmark ----------------------------------------------------------

// Seconds per frame of a decode, over `repeat` frames.
template <typename Decode>
double Time(Decode decode, int repeat)
{
    const auto start = Clock::now();
    for (int i = 0; i < repeat; ++i)
        decode();
    return std::chrono::duration<double>(Clock::now() - start).count() / repeat;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void DecodeFrames(benchmark::State& state, int sizeIndex, int kind, int output)
{
    const tagSIZE size = kSizes[sizeIndex];
    const tagSTREAM& stream = Stream(sizeIndex, kind);
    const bool bgr = output != kPackedPlain;

    CUmbrek decoder;
    tag_INITIALIZE_PARAM init {1, size.nWidth, size.nHeight, bgr ? 3 : 7, output == kBgrDeinterlaced ? 1 : 0, 1, 73,
                               output == kBgrDeblocked ? 1 : 0};
    decoder.Initialize(&init);
    std::vector<unsigned char> out(static_cast<std::size_t>(size.nWidth) * size.nHeight * 3);
    Bytes intra = stream.intra, frame = stream.frame, after = stream.after;
    auto decode = [&](Bytes& bytes) {
        tag_DECOMPRESS_PARAM param {bytes.data(), static_cast<int>(bytes.size()), out.data(), 0, 0, 0};
        return decoder.Decompress(&param);
    };
    auto step = [&] { return decode(frame) == 1 && (after.empty() || decode(after) == 1) ? 1 : 0; };
    if (decode(intra) != 1 || step() != 1) {
        state.SkipWithError("the fixture does not decode");
        return;
    }

    for (auto _ : state)
        benchmark::DoNotOptimize(step());

    // The comparison runs in alternating rounds, so that a change of load on
    // the machine hits both sides alike; the medians are reported.
    CJpegDecoder jpegDecoder;
    std::vector<std::uint8_t> jpegOut(out.size());
    auto decodeJpeg = [&] {
        for (const Bytes& jpeg : stream.jpegs)
            jpegDecoder.Decode(jpeg, bgr, jpegOut.data());
    };
    auto decodeOurs = [&] { step(); };
    std::vector<double> ours, theirs, ratios;
    for (int round = 0; round < 15; ++round) {
        ours.push_back(Time(decodeOurs, 8));
        theirs.push_back(Time(decodeJpeg, 8));
        ratios.push_back(ours.back() / theirs.back());
    }

    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(frame.size()));
    state.counters["fps"] = 1.0 / Median(ours);
    state.counters["jpeg_fps"] = 1.0 / Median(theirs);
    state.counters["ratio"] = Median(ratios);
    state.counters["kB"] = static_cast<double>(frame.size()) / 1000.0;
    const bool d1 = size.nHeight == 576;
    const std::string what = std::string(kind == kMotion      ? "no picture written (see mc_out), "
                                         : kind == kMotionOut ? "mc frame and an empty replenishment writing the picture, "
                                                              : "") +
                             "against libjpeg-turbo, " + std::to_string(size.nWidth - 16) + " columns, " +
                             (bgr ? "BGR with repeated chroma" : "raw planes");
    if (d1 && kind == kIntra && output == kBgrDeblocked)
        ReportTarget(state, what, "ratio", Median(ratios), ETarget::AtMost, 1.5);
    else if (d1 && kind == kIntra)
        ReportTarget(state, what, "ratio", Median(ratios), ETarget::AtMost, 0.95);
    else if (d1 && kind == kMotionOut)
        ReportTarget(state, what, "ratio", Median(ratios), ETarget::AtMost, 1.05);
    else
        state.SetLabel(what + "; no target");
}

void RegisterAll()
{
    for (int sizeIndex = 0; sizeIndex < 3; ++sizeIndex)
        for (int kind : {kIntra, kReplenish10, kReplenish50, kMotion, kMotionOut})
            for (int output : {kBgrDeinterlaced, kPackedPlain, kBgrDeblocked}) {
                if (output == kBgrDeblocked && kind != kIntra)
                    continue;
                const tagSIZE size = kSizes[sizeIndex];
                const std::string name = std::string(KindName(kind)) + "/" + std::to_string(size.nWidth) + "x" +
                                         std::to_string(size.nHeight) + "/" + OutputName(output);
                benchmark::RegisterBenchmark(name.c_str(), [sizeIndex, kind, output](benchmark::State& state) {
                    DecodeFrames(state, sizeIndex, kind, output);
                })->Unit(benchmark::kMillisecond);
            }
}

} // namespace

int main(int argc, char** argv)
{
    RegisterAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
