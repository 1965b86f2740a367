/*
 * Loads a whole file into memory and sorts its RIFF chunks into an AviRead. Walk() lists a single
 * nesting level and checks its sizes; ReadAvi() calls it again for the lists it wants to look
 * into, first in the leading 'AVI ' part, then in the 'AVIX' parts behind it. Offsets are
 * positions in r.bytes, so chunk contents can be fetched later. A failure ends the reading with a
 * reason in r.error and leaves what was gathered until then in the result.
 */
#include "RiffReader.h"

#include <fstream>
#include <iterator>

namespace testsupport {

namespace {

// Little-endian: 10 27 00 00 (hex) gives 10000. The top byte is made unsigned before its shift, as
// a set high bit would not fit an int. The caller makes sure that four bytes are there.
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
    // Both the header and the data have to fit before a chunk is kept, so the chunks in `out` can
    // be read without another check against the container.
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
        // Data of odd size is followed by a pad byte that the size does not count: a chunk at 12
        // with size 5 has its data at 20 to 24, and the next header is at 26.
        p = c.offset + c.size + (c.size % 2);
    }
    return true;
}

// Splits one 'movi' list into its data chunks and its per-stream indexes.
bool ReadMovi(AviRead& r, const RiffChunk& list)
{
    // The list's data begins with the word 'movi', hence the walk from 4 bytes further on.
    std::vector<RiffChunk> chunks;
    if (!Walk(r.bytes, list.offset + 4, list.offset + list.size, chunks, r.error))
        return false;
    // One entry for each list read; ReadAvi() compares their number with the number of parts at
    // the end.
    r.moviWords.push_back(list.offset);
    for (const RiffChunk& c : chunks)
        (c.id.compare(0, 2, "ix") == 0 ? r.standardIndexes : r.movi).push_back(c);
    return true;
}

} // namespace

AviRead ReadAvi(const std::string& path)
{
    AviRead r;
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened leaves bytes empty and fails the header check below.
    r.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const auto& b = r.bytes;
    if (b.size() < 12 || Id(b, 0) != "RIFF" || Id(b, 8) != "AVI ") {
        r.error = "no RIFF AVI header";
        return r;
    }
    r.riffSize = Le32(b, 4);
    // The size counts from byte 8, so a file of 100 bytes allows at most 92.
    if (8 + static_cast<std::size_t>(r.riffSize) > b.size()) {
        r.error = "RIFF size past the file";
        return r;
    }
    std::vector<RiffChunk> top;
    if (!Walk(b, 12, 8 + r.riffSize, top, r.error))
        return r;
    for (const RiffChunk& c : top) {
        // A LIST carries its type in the first four bytes of its data; its own chunks start behind
        // them.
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
                        else if (x.id == "indx")
                            s.indx = r.Data(x);
                    }
                    // A missing strh has size 0 and fails here too. Type(), Handler() and Field()
                    // index into strh without a check of their own and count on this length.
                    if (s.strh.size() != 56) {
                        r.error = "strh is not 56 bytes";
                        return r;
                    }
                    r.streams.push_back(s);
                } else if (h.id == "LIST" && Id(b, h.offset) == "odml") {
                    std::vector<RiffChunk> odml;
                    if (!Walk(b, h.offset + 4, h.offset + h.size, odml, r.error))
                        return r;
                    for (const RiffChunk& x : odml)
                        if (x.id == "dmlh")
                            r.dmlh = r.Data(x);
                }
            }
        } else if (c.id == "LIST" && Id(b, c.offset) == "movi") {
            // Chunks start at byte 12, so this word is at 20 or later and 0 can stand for "not
            // found".
            r.moviWord = c.offset;
            if (!ReadMovi(r, c))
                return r;
        } else if (c.id == "idx1") {
            // Entries are 16 bytes long and a shorter rest is ignored: 40 bytes give two entries.
            // The offsets are stored as written, not resolved to file positions.
            for (std::size_t p = c.offset; p + 16 <= c.offset + c.size; p += 16)
                r.index.push_back({Id(b, p), Le32(b, p + 4), Le32(b, p + 8), Le32(b, p + 12)});
        }
    }
    r.parts.push_back({"AVI ", r.riffSize, 8});
    // Further parts follow back to back; anything else ends the file's AVI.
    for (std::size_t p = 8 + r.riffSize + (r.riffSize % 2); p + 12 <= b.size() && Id(b, p) == "RIFF" &&
                                                          Id(b, p + 8) == "AVIX";) {
        const RiffChunk part{"AVIX", Le32(b, p + 4), p + 8};
        if (part.offset + part.size > b.size()) {
            r.error = "AVIX part at " + std::to_string(p) + " runs past the file";
            return r;
        }
        std::vector<RiffChunk> inside;
        if (!Walk(b, part.offset + 4, part.offset + part.size, inside, r.error))
            return r;
        // Other chunks of an AVIX part have their sizes checked by Walk() but are not kept.
        for (const RiffChunk& c : inside)
            if (c.id == "LIST" && Id(b, c.offset) == "movi" && !ReadMovi(r, c))
                return r;
        r.parts.push_back(part);
        // Parts are padded like chunks: one at 110 with size 51 ends at 169, and the next is
        // looked for at 170.
        p = part.offset + part.size + (part.size % 2);
    }
    if (r.moviWords.size() != r.parts.size())
        r.error = "a part without exactly one movi list";
    else if (r.avih.size() != 56)
        r.error = "no 56-byte avih";
    else if (r.moviWord == 0)
        r.error = "no movi list";
    return r;
}

} // namespace testsupport
