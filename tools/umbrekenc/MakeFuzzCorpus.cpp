// Writes the seed corpus of the decoder's fuzz target: short streams of
// intra, replenishment and motion-compensated frames in the layout the target
// reads (see fuzz/decoder/DecompressFuzz.cpp).
//
//   mkumbrekcorpus <folder>

#include "FrameEncoder.h"
#include "PlanarPicture.h"

#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

using namespace umbrekenc;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A stream under construction: six setup bytes from the constructor, then one length-prefixed
// record per Add call, in decoding order.
struct tagSEED {
    Bytes data;

    tagSEED(int width, int height, int formatCode, bool deinterlace, bool deblock)
    {
        // Width is stored in macroblocks less two, so 32 becomes 0 and 64 becomes 2; it must be a
        // multiple of 16 and at least 32 to survive the trip.
        data.push_back(static_cast<std::uint8_t>(width / 16 - 2));
        // Height less one goes low byte first: 320 is stored as 319, bytes 0x3F and 0x01.
        const int heightCode = height - 1;
        data.push_back(static_cast<std::uint8_t>(heightCode & 0xFF));
        data.push_back(static_cast<std::uint8_t>(heightCode >> 8));
        // The format code must stay within 0 to 3, since bits 2 and 3 carry the flags; code 1 with
        // both flags gives 13.
        data.push_back(static_cast<std::uint8_t>(formatCode | (deinterlace ? 4 : 0) | (deblock ? 8 : 0)));
        data.push_back(1);   // weight
        data.push_back(73);  // threshold
    }

    void Add(const Bytes& frame)
    {
        // The length prefix is 16 bits, low byte first, so a frame must stay under 65536 bytes. A
        // 300-byte frame is prefixed with 44 and 1.
        data.push_back(static_cast<std::uint8_t>(frame.size() & 0xFF));
        data.push_back(static_cast<std::uint8_t>(frame.size() >> 8));
        data.insert(data.end(), frame.begin(), frame.end());
    }
};

bool Save(const std::string& folder, const std::string& name, const tagSEED& seed)
{
    const std::string path = folder + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool ok = std::fwrite(seed.data.data(), 1, seed.data.size(), file) == seed.data.size();
    // fclose comes first in the test so the file is closed even after a short write, and its
    // result catches data that failed to flush.
    return std::fclose(file) == 0 && ok;
}

// Leaves the macroblock mask null, so a replenishment field picks its macroblocks by comparison
// with the key picture.
tagFIELD_OPTIONS Options(int kind, int shift = 0)
{
    tagFIELD_OPTIONS options;
    options.nKind = kind;
    options.nShiftX = shift;
    return options;
}

// One-picture stream: intra, replenishment, two motion frames, replenishment.
tagSEED OnePictureStream(int width, int height, int formatCode, bool deinterlace, bool deblock, int quality)
{
    tagSEED seed(width, height, formatCode, deinterlace, deblock);
    // Quality 0 selects the flat tables instead of a scaled set.
    CFrameEncoder encoder(width, height, quality ? ScaledTables(quality) : FlatTables());
    seed.Add(encoder.EncodePicture(MakeScene(width, height, 0, 1, 0, 1), Options(0)));
    std::vector<bool> changed(static_cast<std::size_t>((width / 16) * (height / 16)), false);
    // Flags every other macroblock in raster order: at 48x32 there are six, and 0, 2 and 4 are
    // set.
    for (std::size_t i = 0; i < changed.size(); i += 2)
        changed[i] = true;
    tagFIELD_OPTIONS replenish = Options(1);
    // Only the address is kept, so the mask must outlive the encode call below.
    replenish.pCodedMacroblocks = &changed;
    seed.Add(encoder.EncodePicture(ChangeMacroblocks(MakeScene(width, height, 0, 1, 0, 1), changed, 3), replenish));
    seed.Add(encoder.EncodePicture(MakeScene(width, height, 0, 1, 2, 1), Options(2, 2)));
    // The shift option is relative to the previous picture: the scene goes from 2 to 5, hence 3.
    seed.Add(encoder.EncodePicture(MakeScene(width, height, 0, 1, 5, 1), Options(2, 3)));
    seed.Add(encoder.EncodePicture(MakeScene(width, height, 0, 1, 5, 1), Options(1)));
    return seed;
}

// Two-field stream: intra, replenishment, motion, a mixed frame, a reversed frame.
tagSEED FieldStream(int width, int height, int formatCode, bool deinterlace, bool deblock, int quality)
{
    tagSEED seed(width, height, formatCode, deinterlace, deblock);
    CFrameEncoder encoder(width, height, quality ? ScaledTables(quality) : FlatTables());
    // Matches the encoder's own field height only when height is above 288, as it is for each
    // stream main builds this way.
    const int fh = height / 2;
    auto even = [&](int shift, unsigned s) { return MakeScene(width, fh, 0, 2, shift, s); };
    auto odd = [&](int shift, unsigned s) { return MakeScene(width, fh, 1, 2, shift, s); };
    seed.Add(encoder.EncodeFieldPair(even(0, 1), odd(0, 1), Options(0)));
    seed.Add(encoder.EncodeFieldPair(even(0, 2), odd(0, 2), Options(1)));
    seed.Add(encoder.EncodeFieldPair(even(3, 2), odd(3, 2), Options(2, 3)));
    // The two fields are encoded separately because they differ in kind: the even one is
    // replenished, while the odd one moves from shift 3 to 5 and so passes 2.
    Bytes first = encoder.EncodeField(0, 1, even(3, 4), Options(1));
    seed.Add(CFrameEncoder::JoinFields(first, encoder.EncodeField(1, 1, odd(5, 4), Options(2, 2))));
    seed.Add(encoder.EncodeFieldPair(even(0, 5), odd(0, 5), Options(0), true));
    return seed;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    // The folder must already exist, as fopen does not create it.
    const std::string folder = argv[1];
    // Format codes: 0 -> 3 (BGR), 1 -> 7, 2 -> 0, 3 -> 5.
    bool ok = Save(folder, "picture-32x16-yuyv", OnePictureStream(32, 16, 1, false, false, 0)) &&
              Save(folder, "picture-48x32-bgr-deblock", OnePictureStream(48, 32, 0, false, true, 60)) &&
              Save(folder, "picture-32x17-bgr-odd-height", OnePictureStream(32, 17, 0, false, false, 50)) &&
              Save(folder, "picture-64x48-offset-yuyv", OnePictureStream(64, 48, 2, false, true, 30)) &&
              Save(folder, "fields-32x320-bgr-deinterlace", FieldStream(32, 320, 0, true, false, 50)) &&
              Save(folder, "fields-48x300-yuyv-deinterlace", FieldStream(48, 300, 1, true, true, 40)) &&
              Save(folder, "fields-32x290-offset-deinterlace", FieldStream(32, 290, 3, true, false, 70));
    // The && chain stops at the first failed save, so later streams are neither built nor written
    // and the exit code is 1; wrong usage gives 2.
    return ok ? 0 : 1;
}
