/*
 * Hands the latest picture of each camera from a writing process to reading ones through shared
 * memory, with no lock between them. CQuellanWriter::Open creates and stamps the segment, Publish
 * fills a camera's slot between two steps of its sequence counter, and ZVQ_ReadCurrentImageInfoEx
 * copies the slot and accepts the copy only if the counter stood still. Both sides find the
 * segment by hashing the same data root. The reader's mapping and last-read counters are
 * process-wide and guarded by g_lock.
 */
#include "Quellan.h"

#include "Paths.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

constexpr std::uint32_t kMagic = 0x4E4C5551;  // "QULN"
constexpr std::size_t kHeader = 64;
constexpr std::size_t kSlotHeader = 64;  // sequence (8) and the record (48)
// The 4 extra bytes make a slot 1244328 bytes, a multiple of 8, so the 64-bit counter at the start
// of each slot stays aligned; camera 1's counter sits at 64 + 1244328 = 1244392.
constexpr std::size_t kSlot = kSlotHeader + QUELLAN_SLOT_BYTES + 4;
constexpr std::size_t kSegment = kHeader + kSlot * QUELLAN_CAMERAS;

std::atomic<std::uint64_t>* Sequence(std::uint8_t* base, int camera)
{
    return reinterpret_cast<std::atomic<std::uint64_t>*>(base + kHeader + kSlot * static_cast<std::size_t>(camera));
}

std::uint8_t* Record(std::uint8_t* base, int camera)
{
    return base + kHeader + kSlot * static_cast<std::size_t>(camera) + 8;
}

std::uint8_t* Data(std::uint8_t* base, int camera)
{
    return base + kHeader + kSlot * static_cast<std::size_t>(camera) + kSlotHeader;
}

void Put(std::uint8_t* p, std::int32_t v) { std::memcpy(p, &v, 4); }
std::int32_t Get(const std::uint8_t* p)
{
    std::int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The reader's side: one mapping per process, the last sequence read per camera.
std::mutex g_lock;
std::string g_strRootOverride;
bool g_bOverride = false;
std::string g_strMapped;
std::uint8_t* g_pBase = nullptr;
std::array<std::uint64_t, QUELLAN_CAMERAS> g_lastRead{};

// Expects g_lock to be held. The mapping is reused while the root's segment name stays the same; a
// failed attempt leaves g_pBase null, so the next call tries again.
std::uint8_t* MapForReading()
{
    const std::string root = g_bOverride ? g_strRootOverride : win::DataRoot();
    const std::string name = QuellanSegmentName(root);
    if (g_pBase && name == g_strMapped)
        return g_pBase;
    if (g_pBase) {
        ::munmap(g_pBase, kSegment);
        g_pBase = nullptr;
    }
    const int fd = ::shm_open(name.c_str(), O_RDWR, 0);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    // Touching mapped pages past the end of the object would raise SIGBUS, so a segment not yet
    // grown to full size is refused.
    if (::fstat(fd, &st) != 0 || static_cast<std::size_t>(st.st_size) < kSegment) {
        ::close(fd);
        return nullptr;
    }
    void* base = ::mmap(nullptr, kSegment, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (base == MAP_FAILED)
        return nullptr;
    auto* bytes = static_cast<std::uint8_t*>(base);
    std::uint32_t magic;
    std::memcpy(&magic, bytes, 4);
    if (magic != kMagic) {
        ::munmap(base, kSegment);
        return nullptr;
    }
    g_pBase = bytes;
    g_strMapped = name;
    // Counters of different segments are unrelated; an old value could match by chance and hide a
    // picture.
    g_lastRead.fill(0);
    return g_pBase;
}

} // namespace

SHAREDIMAGEBYTES SharedImageToBytes(const tagSHAREDIMAGEINFO& info)
{
    SHAREDIMAGEBYTES b{};
    Put(&b[16], info.nFormat);
    Put(&b[20], info.nState);
    Put(&b[24], info.nSize);
    Put(&b[28], info.nWidth);
    Put(&b[32], info.nHeight);
    Put(&b[36], info.nCamera);
    return b;
}

tagSHAREDIMAGEINFO SharedImageFromBytes(const std::uint8_t* b)
{
    return {Get(b + 16), Get(b + 20), Get(b + 24), Get(b + 28), Get(b + 32), Get(b + 36)};
}

std::string QuellanSegmentName(const std::string& dataRoot)
{
    std::uint64_t hash = 1469598103934665603ull;  // FNV-1a of the root
    for (unsigned char c : dataRoot) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char name[64];
    std::snprintf(name, sizeof(name), "/ostrel-quellan-%016llx", static_cast<unsigned long long>(hash));
    return name;
}

CQuellanWriter::~CQuellanWriter() { Close(); }

bool CQuellanWriter::Open(const std::string& dataRoot)
{
    Close();
    m_strName = QuellanSegmentName(dataRoot);
    const int fd = ::shm_open(m_strName.c_str(), O_RDWR | O_CREAT, 0600);
    if (fd < 0)
        return false;
    ::fchmod(fd, 0600);
    // Growing a new object fills it with zeros, so its counters begin at 0, which readers take as
    // nothing published. A segment taken over at this size keeps its counters.
    if (::ftruncate(fd, static_cast<off_t>(kSegment)) != 0) {
        ::close(fd);
        return false;
    }
    void* base = ::mmap(nullptr, kSegment, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (base == MAP_FAILED)
        return false;
    m_pBase = static_cast<std::uint8_t*>(base);
    m_nBytes = kSegment;
    std::memcpy(m_pBase, &kMagic, 4);
    return true;
}

void CQuellanWriter::Publish(const tagSHAREDIMAGEINFO& info, const std::uint8_t* picture, std::size_t bytes)
{
    if (!m_pBase || info.nCamera < 0 || info.nCamera >= QUELLAN_CAMERAS)
        return;
    std::atomic<std::uint64_t>* sequence = Sequence(m_pBase, info.nCamera);
    // Load and store are separate steps, so a camera needs a single writer at a time. In a new
    // segment the first picture takes the counter from 0 through 1 to 2.
    const std::uint64_t s = sequence->load();
    sequence->store(s + 1);  // odd: being written
    // Makes the odd counter visible before the new bytes; otherwise a reader could accept mixed
    // bytes under the old even value.
    std::atomic_thread_fence(std::memory_order_release);
    const SHAREDIMAGEBYTES record = SharedImageToBytes(info);
    std::memcpy(Record(m_pBase, info.nCamera), record.data(), record.size());
    if (picture && bytes)
        std::memcpy(Data(m_pBase, info.nCamera), picture, std::min<std::size_t>(bytes, QUELLAN_SLOT_BYTES));
    std::atomic_thread_fence(std::memory_order_release);
    sequence->store(s + 2);
}

void CQuellanWriter::Close()
{
    // Unlinking removes just the name: readers that still map the segment keep their memory.
    if (m_pBase) {
        ::munmap(m_pBase, m_nBytes);
        ::shm_unlink(m_strName.c_str());
    }
    m_pBase = nullptr;
}

void Quellan_SetDataRootForTesting(const char* root)
{
    // The change takes effect at the next read, when MapForReading compares segment names.
    std::lock_guard guard(g_lock);
    g_bOverride = root != nullptr;
    g_strRootOverride = root ? root : "";
}

extern "C" int ZVQ_ReadCurrentImageInfoEx(int camera, std::uint8_t* info, std::uint8_t* buffer, int capacity, int,
                                          int)
{
    if (camera < 0 || camera >= QUELLAN_CAMERAS || !info)
        return 0;
    std::lock_guard guard(g_lock);
    std::uint8_t* base = MapForReading();
    if (!base)
        return 0;
    std::atomic<std::uint64_t>* sequence = Sequence(base, camera);
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::uint64_t before = sequence->load(std::memory_order_acquire);
        if (before == 0 || (before & 1) || before == g_lastRead[static_cast<std::size_t>(camera)])
            return 0;  // nothing yet, being written, or nothing newer
        std::uint8_t record[QUELLAN_INFO_SIZE];
        std::memcpy(record, Record(base, camera), sizeof(record));
        const tagSHAREDIMAGEINFO i = SharedImageFromBytes(record);
        std::size_t copy = 0;
        // The record's size may exceed both the slot and the caller's buffer, so the smallest of
        // the three wins: size 2000000 with capacity 500000 copies 500000 bytes.
        if (buffer && capacity > 0 && i.nSize > 0)
            copy = std::min<std::size_t>({static_cast<std::size_t>(i.nSize), static_cast<std::size_t>(capacity),
                                          static_cast<std::size_t>(QUELLAN_SLOT_BYTES)});
        if (copy)
            std::memcpy(buffer, Data(base, camera), copy);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (sequence->load(std::memory_order_acquire) != before)
            continue;  // overwritten meanwhile: read again
        // info is written only after the counter check, whereas buffer was filled before it, so
        // its content counts only when 1 is returned.
        std::memcpy(info, record, sizeof(record));
        g_lastRead[static_cast<std::size_t>(camera)] = before;
        return 1;
    }
    return 0;
}
