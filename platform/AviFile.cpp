#include "AviFile.h"

#include "Paths.h"
#include "TempFile.h"

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace win {

namespace {

constexpr std::uint64_t kRiffLimit = 1ull << 30;
std::atomic<std::uint64_t> riffLimit{kRiffLimit};
// The file is synced every so many bytes as it grows.
constexpr std::uint64_t kSyncStep = 64u << 20;
std::atomic<std::uint64_t> syncStep{kSyncStep};

// Room reserved in the header for each stream's list of part indexes: 256
// parts of up to 1 GiB each.
constexpr std::size_t kSuperEntries = 256;
constexpr std::size_t kSuperIndexBytes = 24 + kSuperEntries * 16;
constexpr DWORD kDmlhBytes = 248;
constexpr DWORD kNotKey = 0x80000000u;

struct IndexEntry {
    DWORD chunkId;
    DWORD flags;
    DWORD offset; // from the 'movi' word
    DWORD size;
};

// One chunk in a part's own per-stream index.
struct PartEntry {
    DWORD offset; // of the data, from the part's 'movi' word
    DWORD size;   // top bit set for a chunk that is not a key frame
};

// Where one part's index of a stream lies, for the header's list of them.
struct PartIndex {
    std::uint64_t offset;
    DWORD size;
    DWORD duration;
};

struct StreamState {
    AVISTREAMINFOA info;
    std::vector<BYTE> format;
    DWORD chunkId = 0;
    DWORD length = 0; // next sample position
    DWORD largest = 0;
    AviCompressor compressor;
    std::vector<BYTE> compressed; // kept between pictures, so no allocation each
    std::vector<PartEntry> partEntries; // this part's chunks of the stream
    DWORD partDuration = 0;             // samples those chunks hold
    std::vector<PartIndex> partIndexes; // every closed part's index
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

// Makes a growing file durable in steps, on a thread of its own, while the
// writer goes on with the next bytes: each step is a full data sync, so the
// disk takes it at a sync's priority (not throttled as background
// writeback is) and its own cache is emptied as the file grows, leaving
// the last sync little to do.
class CStepSyncer {
public:
    explicit CStepSyncer(int fd) : m_fd(fd) {}
    ~CStepSyncer() { Stop(); }
    CStepSyncer(const CStepSyncer&) = delete;
    CStepSyncer& operator=(const CStepSyncer&) = delete;

    // The file's bytes up to `end` have been written to it: make them durable
    // (a step already under way is followed by one more for the rest).
    void SyncUpTo(std::uint64_t end)
    {
        {
            std::lock_guard lock(m_mutex);
            m_nTarget = std::max(m_nTarget, end);
            if (!m_thread.joinable())
                m_thread = std::thread([this] { Run(); });
        }
        m_cv.notify_one();
    }

    // Waits for every step asked for; false when one failed.
    bool Stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_bStop = true;
        }
        m_cv.notify_one();
        if (m_thread.joinable())
            m_thread.join();
        return !m_bFailed;
    }

private:
    void Run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_cv.wait(lock, [this] { return m_bStop || m_nTarget > m_nSynced; });
            if (m_nTarget <= m_nSynced)
                return;
            const std::uint64_t to = m_nTarget;
            lock.unlock();
            const int rc = ::fdatasync(m_fd);
            lock.lock();
            if (rc != 0)
                m_bFailed = true;
            m_nSynced = to;
        }
    }

    const int m_fd;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::uint64_t m_nTarget = 0;
    std::uint64_t m_nSynced = 0;
    bool m_bStop = false;
    bool m_bFailed = false;
    std::thread m_thread;
};

} // namespace

struct AviFileObject {
    std::string finalPath;
    std::string temporaryPath;
    std::FILE* file = nullptr;
    std::vector<StreamState> streams;
    std::vector<IndexEntry> index; // of the first part only
    std::size_t headerSize = 0;
    std::uint64_t end = 0;         // bytes in the file so far
    std::uint64_t partStart = 0;   // the current part's 'RIFF'
    std::uint64_t moviWord = 0;    // the current part's 'movi' word
    std::uint64_t firstPartEnd = 0; // 0 while the first part is open
    std::uint64_t firstMoviEnd = 0;
    DWORD firstPartFrames = 0;
    std::vector<std::pair<std::uint64_t, DWORD>> sizesToPatch; // of later parts, written at the close
    std::uint64_t writebackAt = 0; // end when the disk was last asked to write
    std::unique_ptr<CStepSyncer> syncer; // made at the first step
    bool headerWritten = false;
    bool failed = false;
    bool discarded = false;
    std::vector<std::unique_ptr<AviStreamObject>> handles;

    std::vector<BYTE> Header() const;
    HRESULT WriteHeader();
    HRESULT AppendChunk(std::size_t stream, const BYTE* data, DWORD size, DWORD flags, DWORD duration);
    bool Write(const void* data, std::size_t size);
    std::uint64_t PartSizeWith(std::size_t stream, std::uint64_t chunk) const;
    bool ClosePart();
    bool StartPart();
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
    DWORD width = 0, height = 0, frames = 0, totalFrames = 0, buffer = 0;
    for (const StreamState& s : streams)
        if (s.info.fccType == streamtypeVIDEO) {
            width = static_cast<DWORD>(s.info.rcFrame.right - s.info.rcFrame.left);
            height = static_cast<DWORD>(s.info.rcFrame.bottom - s.info.rcFrame.top);
            totalFrames = s.length;
            // The main header counts the first part's frames; the OpenDML
            // header the whole file's.
            frames = firstPartEnd ? firstPartFrames : s.length;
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
        // The stream's list of part indexes, its room fixed from the start
        // so the header keeps its size however many parts follow.
        PutFourCC(b, "indx");
        Put32(b, static_cast<DWORD>(kSuperIndexBytes));
        Put16(b, 4);  // longs per entry
        b.push_back(0);
        b.push_back(0); // an index of indexes
        Put32(b, static_cast<DWORD>(s.partIndexes.size()));
        Put32(b, s.chunkId);
        for (int i = 0; i < 3; ++i)
            Put32(b, 0);
        for (std::size_t i = 0; i < kSuperEntries; ++i) {
            const PartIndex e = i < s.partIndexes.size() ? s.partIndexes[i] : PartIndex{0, 0, 0};
            Put32(b, static_cast<DWORD>(e.offset));
            Put32(b, static_cast<DWORD>(e.offset >> 32));
            Put32(b, e.size);
            Put32(b, e.duration);
        }
        Patch32(b, strlSize, static_cast<DWORD>(b.size() - strlSize - 4));
    }
    PutFourCC(b, "LIST");
    Put32(b, 4 + 8 + kDmlhBytes);
    PutFourCC(b, "odml");
    PutFourCC(b, "dmlh");
    Put32(b, kDmlhBytes);
    Put32(b, totalFrames);
    b.resize(b.size() + kDmlhBytes - 4, 0);
    Patch32(b, hdrlSize, static_cast<DWORD>(b.size() - hdrlSize - 4));
    PutFourCC(b, "LIST");
    Put32(b, static_cast<DWORD>(firstPartEnd ? firstMoviEnd - b.size() - 4 : 4));
    PutFourCC(b, "movi");
    Patch32(b, 4, static_cast<DWORD>(firstPartEnd ? firstPartEnd - 8 : b.size() - 8));
    return b;
}

HRESULT AviFileObject::WriteHeader()
{
    for (const StreamState& s : streams)
        if (s.format.empty())
            return AVIERR_BADFORMAT;
    const std::vector<BYTE> header = Header();
    headerSize = header.size();
    if (!Write(header.data(), header.size()))
        return AVIERR_FILEWRITE;
    partStart = 0;
    moviWord = headerSize - 4;
    headerWritten = true;
    return AVIERR_OK;
}

bool AviFileObject::Write(const void* data, std::size_t size)
{
    if (size && std::fwrite(data, 1, size, file) != size) {
        failed = true;
        return false;
    }
    end += size;
    return true;
}

std::uint64_t AviFileObject::PartSizeWith(std::size_t stream, std::uint64_t chunk) const
{
    std::uint64_t size = end - partStart + chunk;
    for (std::size_t i = 0; i < streams.size(); ++i) {
        const std::size_t entries = streams[i].partEntries.size() + (i == stream);
        if (entries)
            size += 32 + 8 * entries;
    }
    if (!firstPartEnd)
        size += 8 + 16 * (index.size() + 1);
    return size;
}

bool AviFileObject::ClosePart()
{
    DWORD videoChunks = 0;
    for (StreamState& s : streams) {
        if (s.partEntries.empty())
            continue;
        if (s.partIndexes.size() >= kSuperEntries)
            return false;
        const DWORD bytes = static_cast<DWORD>(24 + 8 * s.partEntries.size());
        std::vector<BYTE> ix;
        ix.reserve(8 + bytes);
        const BYTE* id = reinterpret_cast<const BYTE*>(&s.chunkId);
        ix.push_back('i');
        ix.push_back('x');
        ix.push_back(id[0]);
        ix.push_back(id[1]);
        Put32(ix, bytes);
        Put16(ix, 2); // longs per entry
        ix.push_back(0);
        ix.push_back(1); // an index of chunks
        Put32(ix, static_cast<DWORD>(s.partEntries.size()));
        Put32(ix, s.chunkId);
        Put32(ix, static_cast<DWORD>(moviWord));
        Put32(ix, static_cast<DWORD>(moviWord >> 32));
        Put32(ix, 0);
        for (const PartEntry& e : s.partEntries) {
            Put32(ix, e.offset);
            Put32(ix, e.size);
        }
        const std::uint64_t at = end;
        if (!Write(ix.data(), ix.size()))
            return false;
        s.partIndexes.push_back({at, static_cast<DWORD>(ix.size()), s.partDuration});
        if (s.info.fccType == streamtypeVIDEO)
            videoChunks += static_cast<DWORD>(s.partEntries.size());
        s.partEntries.clear();
        s.partDuration = 0;
    }
    if (!firstPartEnd) {
        // Players without the OpenDML extension read this index and the
        // first part alone.
        firstMoviEnd = end;
        std::vector<BYTE> idx;
        idx.reserve(8 + index.size() * 16);
        PutFourCC(idx, "idx1");
        Put32(idx, static_cast<DWORD>(index.size() * 16));
        for (const IndexEntry& e : index) {
            Put32(idx, e.chunkId);
            Put32(idx, e.flags);
            Put32(idx, e.offset);
            Put32(idx, e.size);
        }
        if (!Write(idx.data(), idx.size()))
            return false;
        firstPartEnd = end;
        firstPartFrames = videoChunks;
        std::vector<IndexEntry>().swap(index); // later parts never add to it
    } else {
        sizesToPatch.emplace_back(partStart + 4, static_cast<DWORD>(end - partStart - 8));
        sizesToPatch.emplace_back(moviWord - 4, static_cast<DWORD>(end - moviWord));
    }
    return true;
}

bool AviFileObject::StartPart()
{
    std::vector<BYTE> head;
    PutFourCC(head, "RIFF");
    Put32(head, 0); // patched at the close
    PutFourCC(head, "AVIX");
    PutFourCC(head, "LIST");
    Put32(head, 0);
    PutFourCC(head, "movi");
    partStart = end;
    if (!Write(head.data(), head.size()))
        return false;
    moviWord = end - 4;
    return true;
}

HRESULT AviFileObject::AppendChunk(std::size_t stream, const BYTE* data, DWORD size, DWORD flags, DWORD duration)
{
    if (failed)
        return AVIERR_FILEWRITE;
    if (!headerWritten) {
        const HRESULT r = WriteHeader();
        if (r != AVIERR_OK)
            return r;
    }
    const std::uint64_t limit = riffLimit.load();
    const std::uint64_t chunk = 8 + static_cast<std::uint64_t>(size) + (size % 2);
    if (PartSizeWith(stream, chunk) > limit) {
        // A chunk too large for even an empty part fails the write; the
        // file stays whole up to here.
        bool partEmpty = true;
        for (const StreamState& s : streams)
            partEmpty = partEmpty && s.partEntries.empty();
        // So is one past the room for part indexes: the new part must
        // still find room at the close.
        bool room = true;
        for (const StreamState& s : streams)
            room = room && s.partIndexes.size() + 2 <= kSuperEntries;
        if (partEmpty || !room || 24 + chunk + 32 + 8 > limit)
            return AVIERR_FILEWRITE;
        if (!ClosePart() || !StartPart()) {
            failed = true;
            return AVIERR_FILEWRITE;
        }
    }
    StreamState& s = streams[stream];
    BYTE head[8];
    for (int i = 0; i < 4; ++i) {
        head[i] = static_cast<BYTE>(s.chunkId >> (8 * i));
        head[4 + i] = static_cast<BYTE>(size >> (8 * i));
    }
    static const BYTE pad = 0;
    const std::uint64_t at = end;
    if (!Write(head, 8) || !Write(data, size) || (size % 2 && !Write(&pad, 1)))
        return AVIERR_FILEWRITE;
    if (!firstPartEnd)
        index.push_back({s.chunkId, flags, static_cast<DWORD>(at - moviWord), size});
    // Only pictures depend on others; every block of sound stands alone.
    const bool key = (flags & AVIIF_KEYFRAME) || s.info.fccType != streamtypeVIDEO;
    s.partEntries.push_back({static_cast<DWORD>(at + 8 - moviWord), size | (key ? 0 : kNotKey)});
    s.partDuration += duration;
    StartWriteback();
    return AVIERR_OK;
}

void AviFileObject::StartWriteback()
{
    // The file is made durable before it takes its name; syncing what is
    // there every few megabytes, beside the writing, overlaps that with it
    // instead of leaving all of it to the end.
    if (end - writebackAt < syncStep.load())
        return;
    writebackAt = end;
    if (std::fflush(file) != 0) {
        failed = true;
        return;
    }
    if (!syncer)
        syncer = std::make_unique<CStepSyncer>(::fileno(file));
    syncer->SyncUpTo(end);
}

HRESULT AviFileObject::Finish()
{
    if (!file)
        return AVIERR_FILEWRITE;
    // The steps are done (or failed) before the file is finished and closed.
    const bool stepsSynced = !syncer || syncer->Stop();
    syncer.reset();
    HRESULT result = failed || !stepsSynced ? AVIERR_FILEWRITE : AVIERR_OK;
    if (result == AVIERR_OK && !headerWritten)
        result = WriteHeader();
    if (result == AVIERR_OK && !ClosePart())
        result = AVIERR_FILEWRITE;
    if (result == AVIERR_OK) {
        const std::vector<BYTE> header = Header();
        bool ok = header.size() == headerSize && std::fflush(file) == 0 && std::fseek(file, 0, SEEK_SET) == 0 &&
                  std::fwrite(header.data(), 1, header.size(), file) == header.size();
        for (const auto& [at, value] : sizesToPatch) {
            BYTE v[4];
            for (int i = 0; i < 4; ++i)
                v[i] = static_cast<BYTE>(value >> (8 * i));
            ok = ok && std::fseek(file, static_cast<long>(at), SEEK_SET) == 0 && std::fwrite(v, 1, 4, file) == 4;
        }
        if (!ok || std::fflush(file) != 0 || ::fsync(::fileno(file)) != 0)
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

void SetAviRiffLimitForTesting(std::uint64_t bytes)
{
    riffLimit = bytes == 0 || bytes > kRiffLimit ? kRiffLimit : bytes;
}

void SetAviSyncStepForTesting(std::uint64_t bytes)
{
    syncStep = bytes == 0 ? kSyncStep : bytes;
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
            const HRESULT r = file->AppendChunk(stream->stream, nullptr, 0, 0, 1);
            if (r != AVIERR_OK)
                return r;
            s.length = p + 1;
        }
    }
    const DWORD duration = s.info.dwSampleSize == 0 ? static_cast<DWORD>(samples)
                                                    : static_cast<DWORD>(size) / s.info.dwSampleSize;
    const HRESULT r = file->AppendChunk(stream->stream, data, static_cast<DWORD>(size), flags, duration);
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
