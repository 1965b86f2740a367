#include "RiffReader.h"

#include <fstream>
#include <iterator>

namespace testsupport {

namespace {

std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

std::string Id(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return std::string(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + 4));
}

// Walks the chunks of [begin, end); false with a reason on a size that does
// not fit.
bool Walk(const std::vector<std::uint8_t>& b, std::size_t begin, std::size_t end, std::vector<RiffChunk>& out,
          std::string& error)
{
    std::size_t p = begin;
    while (p < end) {
        if (p + 8 > end) {
            error = "chunk header cut at " + std::to_string(p);
            return false;
        }
        RiffChunk c{Id(b, p), Le32(b, p + 4), p + 8};
        if (c.offset + c.size > end) {
            error = "chunk " + c.id + " at " + std::to_string(p) + " runs past its container";
            return false;
        }
        out.push_back(c);
        p = c.offset + c.size + (c.size % 2);
    }
    return true;
}

} // namespace

AviRead ReadAvi(const std::string& path)
{
    AviRead r;
    std::ifstream in(path, std::ios::binary);
    r.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const auto& b = r.bytes;
    if (b.size() < 12 || Id(b, 0) != "RIFF" || Id(b, 8) != "AVI ") {
        r.error = "no RIFF AVI header";
        return r;
    }
    r.riffSize = Le32(b, 4);
    if (8 + static_cast<std::size_t>(r.riffSize) > b.size()) {
        r.error = "RIFF size past the file";
        return r;
    }
    std::vector<RiffChunk> top;
    if (!Walk(b, 12, 8 + r.riffSize, top, r.error))
        return r;
    for (const RiffChunk& c : top) {
        if (c.id == "LIST" && Id(b, c.offset) == "hdrl") {
            std::vector<RiffChunk> hdrl;
            if (!Walk(b, c.offset + 4, c.offset + c.size, hdrl, r.error))
                return r;
            for (const RiffChunk& h : hdrl) {
                if (h.id == "avih")
                    r.avih = r.Data(h);
                else if (h.id == "LIST" && Id(b, h.offset) == "strl") {
                    std::vector<RiffChunk> strl;
                    if (!Walk(b, h.offset + 4, h.offset + h.size, strl, r.error))
                        return r;
                    AviStreamRead s;
                    for (const RiffChunk& x : strl) {
                        if (x.id == "strh")
                            s.strh = r.Data(x);
                        else if (x.id == "strf")
                            s.strf = r.Data(x);
                    }
                    if (s.strh.size() != 56) {
                        r.error = "strh is not 56 bytes";
                        return r;
                    }
                    r.streams.push_back(s);
                }
            }
        } else if (c.id == "LIST" && Id(b, c.offset) == "movi") {
            r.moviWord = c.offset;
            if (!Walk(b, c.offset + 4, c.offset + c.size, r.movi, r.error))
                return r;
        } else if (c.id == "idx1") {
            for (std::size_t p = c.offset; p + 16 <= c.offset + c.size; p += 16)
                r.index.push_back({Id(b, p), Le32(b, p + 4), Le32(b, p + 8), Le32(b, p + 12)});
        }
    }
    if (r.avih.size() != 56)
        r.error = "no 56-byte avih";
    else if (r.moviWord == 0)
        r.error = "no movi list";
    return r;
}

} // namespace testsupport
