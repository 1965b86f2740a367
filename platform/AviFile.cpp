#include "AviFile.h"

#include "Paths.h"
#include "TempFile.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace win {

namespace {

constexpr std::uint64_t kRiffLimit = 1ull << 30;

struct IndexEntry {
    DWORD chunkId;
    DWORD flags;
    DWORD offset; // from the 'movi' word
    DWORD size;
};

struct StreamState {
    AVISTREAMINFOA info;
    std::vector<BYTE> format;
    DWORD chunkId = 0;
    DWORD length = 0; // next sample position
    DWORD largest = 0;
    AviCompressor compressor;
    std::vector<BYTE> compressed; // kept between pictures, so no allocation each
};

std::mutex& TableLock()
{
    static std::mutex lock;
    return lock;
}

std::map<DWORD, AviCompressor>& Table()
{
    // No function for "DIB ": its rows go to the file as given, without
    // a copy of each picture on the way.
    static std::map<DWORD, AviCompressor> table = {{AviFourCC('D', 'I', 'B', ' '), AviCompressor()}};
    return table;
}

void Put16(std::vector<BYTE>& b, std::uint32_t v)
{
    b.push_back(static_cast<BYTE>(v));
    b.push_back(static_cast<BYTE>(v >> 8));
}

void Put32(std::vector<BYTE>& b, std::uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

void PutFourCC(std::vector<BYTE>& b, const char* f)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<BYTE>(f[i]));
}

void Patch32(std::vector<BYTE>& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<BYTE>(v >> (8 * i));
}

} // namespace

struct AviFileObject {
    std::string finalPath;
    std::string temporaryPath;
    std::FILE* file = nullptr;
    std::vector<StreamState> streams;
    std::vector<IndexEntry> index;
    std::size_t headerSize = 0;
    std::uint64_t moviBytes = 4; // the 'movi' word
    std::uint64_t writebackAt = 0; // moviBytes when the disk was last asked to write
    bool headerWritten = false;
    bool failed = false;
    bool discarded = false;
    std::vector<std::unique_ptr<AviStreamObject>> handles;

    std::vector<BYTE> Header() const;
    HRESULT WriteHeader();
    HRESULT AppendChunk(DWORD chunkId, const BYTE* data, DWORD size, DWORD flags);
    void StartWriteback();
    HRESULT Finish();
};

struct AviStreamObject {
    AviFileObject* owner = nullptr;
    std::size_t stream = 0;
    bool compressed = false;
};

std::vector<BYTE> AviFileObject::Header() const
{
    DWORD width = 0, height = 0, frames = 0, buffer = 0;
    for (const StreamState& s : streams)
        if (s.info.fccType == streamtypeVIDEO) {
            width = static_cast<DWORD>(s.info.rcFrame.right - s.info.rcFrame.left);
            height = static_cast<DWORD>(s.info.rcFrame.bottom - s.info.rcFrame.top);
            frames = s.length;
            buffer = std::max(s.info.dwSuggestedBufferSize, s.largest);
        }
    std::vector<BYTE> b;
    PutFourCC(b, "RIFF");
    Put32(b, 0); // patched
    PutFourCC(b, "AVI ");
    PutFourCC(b, "LIST");
    const std::size_t hdrlSize = b.size();
    Put32(b, 0);
    PutFourCC(b, "hdrl");
    PutFourCC(b, "avih");
    Put32(b, 56);
    Put32(b, 1000);       // one video sample per millisecond
    Put32(b, 0);          // no promise about the rate
    Put32(b, 0);
    Put32(b, 0x10);       // has an index
    Put32(b, frames);
    Put32(b, 0);
    Put32(b, static_cast<DWORD>(streams.size()));
    Put32(b, buffer);
    Put32(b, width);
    Put32(b, height);
    for (int i = 0; i < 4; ++i)
        Put32(b, 0);
    for (const StreamState& s : streams) {
        PutFourCC(b, "LIST");
        const std::size_t strlSize = b.size();
        Put32(b, 0);
        PutFourCC(b, "strl");
        PutFourCC(b, "strh");
        Put32(b, 56);
        Put32(b, s.info.fccType);
        Put32(b, s.info.fccHandler);
        Put32(b, s.info.dwFlags);
        Put16(b, s.info.wPriority);
        Put16(b, s.info.wLanguage);
        Put32(b, s.info.dwInitialFrames);
        Put32(b, s.info.dwScale);
        Put32(b, s.info.dwRate);
        Put32(b, s.info.dwStart);
        Put32(b, s.length);
        Put32(b, std::max(s.info.dwSuggestedBufferSize, s.largest));
        Put32(b, s.info.dwQuality);
        Put32(b, s.info.dwSampleSize);
        Put16(b, static_cast<std::uint16_t>(s.info.rcFrame.left));
        Put16(b, static_cast<std::uint16_t>(s.info.rcFrame.top));
        Put16(b, static_cast<std::uint16_t>(s.info.rcFrame.right));
        Put16(b, static_cast<std::uint16_t>(s.info.rcFrame.bottom));
        PutFourCC(b, "strf");
        Put32(b, static_cast<DWORD>(s.format.size()));
        b.insert(b.end(), s.format.begin(), s.format.end());
        if (s.format.size() % 2)
            b.push_back(0);
        Patch32(b, strlSize, static_cast<DWORD>(b.size() - strlSize - 4));
    }
    Patch32(b, hdrlSize, static_cast<DWORD>(b.size() - hdrlSize - 4));
    PutFourCC(b, "LIST");
    Put32(b, static_cast<DWORD>(moviBytes));
    PutFourCC(b, "movi");
    const std::uint64_t riff = b.size() - 8 + (moviBytes - 4) + 8 + index.size() * 16;
    Patch32(b, 4, static_cast<DWORD>(riff));
    return b;
}

HRESULT AviFileObject::WriteHeader()
{
    for (const StreamState& s : streams)
        if (s.format.empty())
            return AVIERR_BADFORMAT;
    const std::vector<BYTE> header = Header();
    headerSize = header.size();
    if (std::fwrite(header.data(), 1, header.size(), file) != header.size()) {
        failed = true;
        return AVIERR_FILEWRITE;
    }
    headerWritten = true;
    return AVIERR_OK;
}

HRESULT AviFileObject::AppendChunk(DWORD chunkId, const BYTE* data, DWORD size, DWORD flags)
{
    if (failed)
        return AVIERR_FILEWRITE;
    if (!headerWritten) {
        const HRESULT r = WriteHeader();
        if (r != AVIERR_OK)
            return r;
    }
    const std::uint64_t chunk = 8 + size + (size % 2);
    if (headerSize + moviBytes + chunk + (index.size() + 1) * 16 + 8 > kRiffLimit)
        return AVIERR_FILEWRITE;
    BYTE head[8];
    for (int i = 0; i < 4; ++i) {
        head[i] = static_cast<BYTE>(chunkId >> (8 * i));
        head[4 + i] = static_cast<BYTE>(size >> (8 * i));
    }
    static const BYTE pad = 0;
    if (std::fwrite(head, 1, 8, file) != 8 || (size && std::fwrite(data, 1, size, file) != size) ||
        (size % 2 && std::fwrite(&pad, 1, 1, file) != 1)) {
        failed = true;
        return AVIERR_FILEWRITE;
    }
    index.push_back({chunkId, flags, static_cast<DWORD>(moviBytes), size});
    moviBytes += chunk;
    StartWriteback();
    return AVIERR_OK;
}

void AviFileObject::StartWriteback()
{
    // The file is made durable before it takes its name; asking the disk to
    // write what is there every few megabytes (without waiting) overlaps
    // that with the writing, instead of leaving all of it to the end.
    constexpr std::uint64_t kWritebackBytes = 16u << 20;
    if (moviBytes - writebackAt < kWritebackBytes)
        return;
    writebackAt = moviBytes;
    if (std::fflush(file) != 0) {
        failed = true;
        return;
    }
    ::sync_file_range(::fileno(file), 0, 0, SYNC_FILE_RANGE_WRITE);
}

HRESULT AviFileObject::Finish()
{
    if (!file)
        return AVIERR_FILEWRITE;
    HRESULT result = failed ? AVIERR_FILEWRITE : AVIERR_OK;
    if (result == AVIERR_OK && !headerWritten)
        result = WriteHeader();
    if (result == AVIERR_OK) {
        std::vector<BYTE> idx;
        PutFourCC(idx, "idx1");
        Put32(idx, static_cast<DWORD>(index.size() * 16));
        for (const IndexEntry& e : index) {
            Put32(idx, e.chunkId);
            Put32(idx, e.flags);
            Put32(idx, e.offset);
            Put32(idx, e.size);
        }
        const std::vector<BYTE> header = Header();
        if (std::fwrite(idx.data(), 1, idx.size(), file) != idx.size() || header.size() != headerSize ||
            std::fflush(file) != 0 || std::fseek(file, 0, SEEK_SET) != 0 ||
            std::fwrite(header.data(), 1, header.size(), file) != header.size() || std::fflush(file) != 0 ||
            ::fsync(::fileno(file)) != 0)
            result = AVIERR_FILEWRITE;
    }
    if (std::fclose(file) != 0)
        result = AVIERR_FILEWRITE;
    file = nullptr;
    if (result == AVIERR_OK && !discarded) {
        if (!PublishTemporary(temporaryPath, finalPath))
            result = AVIERR_FILEWRITE;
    } else {
        ::unlink(temporaryPath.c_str());
    }
    return discarded ? AVIERR_FILEWRITE : result;
}

void AVIFileInit() {}
void AVIFileExit() {}

HRESULT AVIFileOpenA(PAVIFILE* out, const char* path, UINT mode, void*)
{
    if (!out)
        return AVIERR_BADPARAM;
    *out = nullptr;
    if (!path || !*path || !(mode & OF_WRITE))
        return AVIERR_BADPARAM;
    auto f = std::make_unique<AviFileObject>();
    f->finalPath = NativePath(path);
    f->temporaryPath = MakeTemporaryBeside(f->finalPath, ".clip-");
    if (f->temporaryPath.empty())
        return AVIERR_FILEOPEN;
    const int fd = ::open(f->temporaryPath.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
        ::unlink(f->temporaryPath.c_str());
        return AVIERR_FILEOPEN;
    }
    f->file = ::fdopen(fd, "wb");
    if (!f->file) {
        ::close(fd);
        ::unlink(f->temporaryPath.c_str());
        return AVIERR_FILEOPEN;
    }
    std::setvbuf(f->file, nullptr, _IOFBF, 1 << 20);
    *out = f.release();
    return AVIERR_OK;
}

HRESULT AVIFileCreateStreamA(PAVIFILE file, PAVISTREAM* out, const AVISTREAMINFOA* info)
{
    if (!out)
        return AVIERR_BADPARAM;
    *out = nullptr;
    if (!file || !info || file->headerWritten || file->streams.size() >= 2)
        return AVIERR_UNSUPPORTED;
    StreamState s;
    s.info = *info;
    const int number = static_cast<int>(file->streams.size());
    const char digits[3] = {static_cast<char>('0' + number / 10), static_cast<char>('0' + number % 10), 0};
    s.chunkId = info->fccType == streamtypeAUDIO ? AviFourCC(digits[0], digits[1], 'w', 'b')
                                                 : AviFourCC(digits[0], digits[1], 'd', 'b');
    file->streams.push_back(std::move(s));
    auto handle = std::make_unique<AviStreamObject>();
    handle->owner = file;
    handle->stream = file->streams.size() - 1;
    *out = handle.get();
    file->handles.push_back(std::move(handle));
    return AVIERR_OK;
}

HRESULT AVIMakeCompressedStream(PAVISTREAM* out, PAVISTREAM source, const AVICOMPRESSOPTIONS* options, void*)
{
    if (!out)
        return AVIERR_BADPARAM;
    *out = nullptr;
    if (!source || !options || source->owner->headerWritten)
        return AVIERR_BADPARAM;
    AviCompressor compressor;
    {
        std::lock_guard<std::mutex> lock(TableLock());
        const auto it = Table().find(options->fccHandler);
        if (it == Table().end())
            return AVIERR_NOCOMPRESSOR;
        compressor = it->second;
    }
    AviFileObject* file = source->owner;
    StreamState& s = file->streams[source->stream];
    s.compressor = std::move(compressor);
    s.info.fccHandler = options->fccHandler;
    // Uncompressed pictures are 'db' chunks, anything else 'dc'.
    const BYTE* id = reinterpret_cast<const BYTE*>(&s.chunkId);
    s.chunkId = AviFourCC(static_cast<char>(id[0]), static_cast<char>(id[1]), 'd',
                          options->fccHandler == AviFourCC('D', 'I', 'B', ' ') ? 'b' : 'c');
    auto handle = std::make_unique<AviStreamObject>();
    handle->owner = file;
    handle->stream = source->stream;
    handle->compressed = true;
    *out = handle.get();
    file->handles.push_back(std::move(handle));
    return AVIERR_OK;
}

HRESULT AVIStreamSetFormat(PAVISTREAM stream, LONG, const void* format, LONG size)
{
    if (!stream || !format || size <= 0 || stream->owner->headerWritten)
        return AVIERR_BADFORMAT;
    const BYTE* bytes = static_cast<const BYTE*>(format);
    stream->owner->streams[stream->stream].format.assign(bytes, bytes + size);
    return AVIERR_OK;
}

HRESULT AVIStreamWrite(PAVISTREAM stream, LONG start, LONG samples, const void* buffer, LONG size, DWORD flags,
                       LONG* samplesWritten, LONG* bytesWritten)
{
    if (samplesWritten)
        *samplesWritten = 0;
    if (bytesWritten)
        *bytesWritten = 0;
    if (!stream || start < 0 || samples <= 0 || size < 0 || (size > 0 && !buffer))
        return AVIERR_BADPARAM;
    AviFileObject* file = stream->owner;
    StreamState& s = file->streams[stream->stream];
    std::vector<BYTE>& chunk = s.compressed;
    const BYTE* data = static_cast<const BYTE*>(buffer);
    if (stream->compressed && s.compressor) {
        chunk.clear();
        if (!s.compressor(data, size, chunk))
            return AVIERR_FILEWRITE;
        data = chunk.data();
        size = static_cast<LONG>(chunk.size());
    }
    if (s.info.dwSampleSize == 0) {
        // One chunk per sample: skipped positions become empty chunks.
        for (DWORD p = s.length; p < static_cast<DWORD>(start); ++p) {
            const HRESULT r = file->AppendChunk(s.chunkId, nullptr, 0, 0);
            if (r != AVIERR_OK)
                return r;
            s.length = p + 1;
        }
    }
    const HRESULT r = file->AppendChunk(s.chunkId, data, static_cast<DWORD>(size), flags);
    if (r != AVIERR_OK)
        return r;
    if (s.info.dwSampleSize == 0)
        s.length = std::max<DWORD>(s.length, static_cast<DWORD>(start)) + static_cast<DWORD>(samples);
    else
        s.length += static_cast<DWORD>(size) / s.info.dwSampleSize;
    s.largest = std::max(s.largest, static_cast<DWORD>(size));
    if (samplesWritten)
        *samplesWritten = samples;
    if (bytesWritten)
        *bytesWritten = size;
    return AVIERR_OK;
}

ULONG AVIStreamRelease(PAVISTREAM)
{
    // Handles live as long as their file; the file's release ends them.
    return 0;
}

HRESULT AviFileClose(PAVIFILE file)
{
    if (!file)
        return AVIERR_BADPARAM;
    const HRESULT r = file->Finish();
    delete file;
    return r;
}

ULONG AVIFileRelease(PAVIFILE file)
{
    AviFileClose(file);
    return 0;
}

BOOL AVISaveOptions(void*, UINT, int, PAVISTREAM*, AVICOMPRESSOPTIONS**)
{
    return FALSE;
}

void AviFileDiscard(PAVIFILE file)
{
    if (file)
        file->discarded = true;
}

void RegisterAviCompressor(DWORD handler, AviCompressor compressor)
{
    std::lock_guard<std::mutex> lock(TableLock());
    Table()[handler] = std::move(compressor);
}

void UnregisterAviCompressor(DWORD handler)
{
    std::lock_guard<std::mutex> lock(TableLock());
    if (handler != AviFourCC('D', 'I', 'B', ' '))
        Table().erase(handler);
}

} // namespace win
