#include "stamp/AuthStamp.h"

#include "ByteOrder.h"
#include "Paths.h"
#include "Registry.h"
#include "System.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace authstamp {

const std::array<std::uint16_t, 20> CHECK_INTERVALS_1 = {3,  5,  7,  11, 13, 17, 19, 23, 29, 31,
                                                         37, 41, 43, 47, 53, 59, 61, 67, 71, 73};
const std::array<std::uint16_t, 20> CHECK_INTERVALS_2 = {79,  83,  89,  97,  101, 103, 107, 109, 113, 127,
                                                         131, 137, 139, 149, 151, 157, 163, 167, 173, 179};

std::uint8_t TextMask(int key)
{
    // 0x10 + 11k stays within 0x1B..0x73 for keys 1..9: never zero, and an
    // ASCII byte masked with it stays below 0x80, so a masked text can never
    // form an FF D9 pair that would pass for a picture's end marker.
    return static_cast<std::uint8_t>(0x10 + 11 * key);
}

namespace {
StampRandomSource& RandomOverride()
{
    static StampRandomSource source;
    return source;
}
} // namespace

void SetStampRandomForTesting(StampRandomSource source)
{
    RandomOverride() = std::move(source);
}

namespace {

constexpr std::size_t OFF_CAMERA = 52;
constexpr std::size_t OFF_SHORT = 56;
constexpr std::size_t OFF_LONG = 66;
constexpr std::size_t OFF_PRODUCT = 321;
constexpr std::size_t OFF_ORGANIZATION = 361;
constexpr std::size_t OFF_OWNER = 401;

// The fourteen number fields in record order.
std::int32_t* Numbers(tagAUTH_STAMP& s, int i)
{
    std::int32_t* fields[] = {&s.key,          &s.saveYear,     &s.saveMonth,     &s.saveDay,     &s.saveHour,
                              &s.saveMinute,   &s.saveSecond,   &s.contentYear,   &s.contentMonth, &s.contentDay,
                              &s.contentHour,  &s.contentMinute, &s.contentSecond, &s.camera};
    return fields[i];
}
constexpr int NUMBER_COUNT = 14;

} // namespace

void Serialize(const tagAUTH_STAMP& stamp, std::uint8_t* out)
{
    std::memset(out, 0, AUTH_STAMP_SIZE);
    tagAUTH_STAMP& s = const_cast<tagAUTH_STAMP&>(stamp);
    for (int i = 0; i < NUMBER_COUNT; ++i)
        byteorder::PutI32(out + 4 * i, *Numbers(s, i));
    static_assert(4 * NUMBER_COUNT == OFF_SHORT);
    std::memcpy(out + OFF_SHORT, stamp.shortText, sizeof stamp.shortText);
    std::memcpy(out + OFF_LONG, stamp.longText, sizeof stamp.longText);
    std::memcpy(out + OFF_PRODUCT, stamp.productId, sizeof stamp.productId);
    std::memcpy(out + OFF_ORGANIZATION, stamp.organization, sizeof stamp.organization);
    std::memcpy(out + OFF_OWNER, stamp.owner, sizeof stamp.owner);
    static_assert(OFF_OWNER + 40 + 3 == AUTH_STAMP_SIZE);
    static_assert(OFF_CAMERA == 4 * (NUMBER_COUNT - 1));
}

tagAUTH_STAMP Parse(const std::uint8_t* data)
{
    tagAUTH_STAMP s;
    for (int i = 0; i < NUMBER_COUNT; ++i)
        *Numbers(s, i) = byteorder::GetI32(data + 4 * i);
    std::memcpy(s.shortText, data + OFF_SHORT, sizeof s.shortText);
    std::memcpy(s.longText, data + OFF_LONG, sizeof s.longText);
    std::memcpy(s.productId, data + OFF_PRODUCT, sizeof s.productId);
    std::memcpy(s.organization, data + OFF_ORGANIZATION, sizeof s.organization);
    std::memcpy(s.owner, data + OFF_OWNER, sizeof s.owner);
    return s;
}

tagAUTH_STAMP Unmask(const tagAUTH_STAMP& masked)
{
    tagAUTH_STAMP s = masked;
    const int key = s.key;
    for (int i = 1; i < NUMBER_COUNT; ++i) {
        std::int32_t* v = Numbers(s, i);
        if (*v == 0)
            continue;
        const bool year = (i == 1 || i == 7);
        *v -= key * (year ? YEAR_MULTIPLIER : COMMON_MULTIPLIER);
    }
    int n = 0;
    // XOR is its own inverse.
    ScrambleStampText(key, s.shortText, sizeof s.shortText, s.shortText, &n);
    ScrambleStampText(key, s.longText, sizeof s.longText, s.longText, &n);
    ScrambleStampText(key, s.productId, sizeof s.productId, s.productId, &n);
    ScrambleStampText(key, s.organization, sizeof s.organization, s.organization, &n);
    ScrambleStampText(key, s.owner, sizeof s.owner, s.owner, &n);
    return s;
}

} // namespace authstamp

namespace {

// The C runtime's generator, seeded from the clock's seconds as the trailer's
// writers always did; its draws only need to vary between files.
class CStampRandom {
public:
    CStampRandom() : m_uState(static_cast<std::uint32_t>(win::_time64(nullptr))) {}
    int Next()
    {
        if (authstamp::RandomOverride())
            return authstamp::RandomOverride()() & 0x7FFF;
        m_uState = m_uState * 214013u + 2531011u;
        return static_cast<int>((m_uState >> 16) & 0x7FFF);
    }

private:
    std::uint32_t m_uState;
};

// Up to the terminating zero, at most `room` bytes; the rest stays zero.
void CopyText(char* field, std::size_t room, const char* text)
{
    if (!text)
        return;
    for (std::size_t i = 0; i < room && text[i]; ++i)
        field[i] = text[i];
}

// "year,month,day,hour,minute,second": numbers missing leave their field 0.
void ParseContentTime(const char* text, tagAUTH_STAMP& s)
{
    if (!text)
        return;
    int v[6] = {};
    const int n = std::sscanf(text, "%d,%d,%d,%d,%d,%d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
    std::int32_t* fields[] = {&s.contentYear, &s.contentMonth, &s.contentDay,
                              &s.contentHour, &s.contentMinute, &s.contentSecond};
    for (int i = 0; i < n && i < 6; ++i)
        *fields[i] = v[i];
}

tagAUTH_STAMP ContentRecord(std::int16_t camera, const char* shortText, const char* contentTime, const char* longText)
{
    tagAUTH_STAMP s;
    s.camera = camera;
    CopyText(s.shortText, sizeof s.shortText, shortText);
    CopyText(s.longText, sizeof s.longText, longText);
    ParseContentTime(contentTime, s);
    FillAuthStamp(&s);
    return s;
}

int OpenExisting(const char* path)
{
    if (!path || !*path)
        return -1;
    return ::open(win::NativePath(path).c_str(), O_RDWR | O_CLOEXEC);
}

bool WriteAllAt(int fd, const std::uint8_t* data, std::size_t size, off_t offset)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += n;
    }
    return true;
}

void BuildTrailer(const tagAUTH_STAMP& stamp, const std::uint8_t check[4], std::uint8_t* out)
{
    out[0] = 'X';
    out[1] = 'X';
    std::memcpy(out + 2, check, 4);
    authstamp::Serialize(stamp, out + 6);
}

} // namespace

std::size_t FindJpegEnd(const std::uint8_t* data, std::size_t length)
{
    std::size_t end = length;
    for (std::size_t p = 0; p + 1 < length; ++p)
        if (data[p] == 0xFF && data[p + 1] == 0xD9)
            end = p;
    return end;
}

void ComputeStampSums(const std::uint8_t* data, std::size_t length, int index1, int index2, std::uint8_t& sum1,
                      std::uint8_t& sum2)
{
    const std::uint32_t t1 = authstamp::CHECK_INTERVALS_1[static_cast<std::size_t>(index1) % 20];
    const std::uint32_t t2 = authstamp::CHECK_INTERVALS_2[static_cast<std::size_t>(index2) % 20];
    std::uint8_t s1 = 0;
    std::uint8_t s2 = 0;
    for (std::size_t p = 0; p < length; ++p) {
        if (data[p] == 0xFF && p + 1 < length && data[p + 1] == 0xD9)
            break;
        // The sum wraps at 256 before the remainder by 255 is taken.
        if (p % t1 == 0)
            s1 = static_cast<std::uint8_t>(static_cast<std::uint8_t>(s1 + data[p]) % 255);
        if (p % t2 == 0)
            s2 = static_cast<std::uint8_t>(static_cast<std::uint8_t>(s2 + data[p]) % 255);
    }
    sum1 = s1;
    sum2 = s2;
}

void ComputeStampCheck(const std::uint8_t* data, std::size_t length, std::uint8_t check[4])
{
    CStampRandom random;
    const int i1 = random.Next() % 20;
    const int i2 = random.Next() % 20;
    check[0] = static_cast<std::uint8_t>(i1);
    check[1] = static_cast<std::uint8_t>(i2);
    ComputeStampSums(data, length, i1, i2, check[2], check[3]);
}

std::int32_t OffsetStampValue(int key, int kind, std::int32_t value)
{
    if (value == 0)
        return 0;
    const std::int32_t m = kind == STAMP_VALUE_YEAR ? authstamp::YEAR_MULTIPLIER : authstamp::COMMON_MULTIPLIER;
    return value + key * m;
}

void ScrambleStampText(int key, const char* source, int length, char* destination, int* outLength)
{
    const std::uint8_t mask = authstamp::TextMask(key);
    for (int i = 0; i < length; ++i)
        if (source[i] != 0)
            destination[i] = static_cast<char>(static_cast<std::uint8_t>(source[i]) ^ mask);
    if (outLength)
        *outLength = length;
}

bool IsWindowsNT()
{
    return true;
}

namespace {

// The installation's identity values, plain, into the record's fields, in
// the order the trailer reads them; false when reading stopped early (the
// fields after that point stay empty).
bool ReadIdentityValues(tagAUTH_STAMP& stamp)
{
    const char* keyName = IsWindowsNT() ? "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"
                                        : "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
    win::HKEY hKey = 0;
    if (win::RegOpenKeyExA(win::HKEY_LOCAL_MACHINE, keyName, 0, win::KEY_READ, &hKey) != win::ERROR_SUCCESS)
        return false;
    struct Item {
        const char* name;
        char* field;
        bool ntOnly;
    } items[] = {{"ProductId", stamp.productId, true},
                 {"RegisteredOrganization", stamp.organization, false},
                 {"RegisteredOwner", stamp.owner, false}};
    bool complete = true;
    for (const Item& item : items) {
        if (item.ntOnly && !IsWindowsNT())
            continue;
        char buffer[40] = {};
        win::DWORD size = sizeof buffer;
        win::DWORD type = 0;
        if (win::RegQueryValueExA(hKey, item.name, nullptr, &type, reinterpret_cast<win::BYTE*>(buffer), &size) !=
            win::ERROR_SUCCESS) {
            complete = false;
            break;
        }
        for (std::size_t i = 0; i < sizeof buffer && buffer[i]; ++i)
            item.field[i] = buffer[i];
    }
    win::RegCloseKey(hKey);
    return complete;
}

void MaskIdentity(int key, tagAUTH_STAMP& stamp)
{
    int n = 0;
    for (char* field : {stamp.productId, stamp.organization, stamp.owner})
        ScrambleStampText(key, field, 40, field, &n);
}

// A text byte equal to the mask would be stored as 0 and end the text there:
// of the keys 1..9 the drawn one is kept when its mask byte occurs in none
// of the texts, else the next one (counting on from it) whose mask does not.
// Key 1's mask is a control byte, so every text of printable bytes has one.
// Texts that hold all nine mask bytes keep the drawn key.
int KeyForTexts(int drawn, const tagAUTH_STAMP& plain)
{
    bool used[256] = {};
    auto note = [&used](const char* text, std::size_t room) {
        for (std::size_t i = 0; i < room && text[i]; ++i)
            used[static_cast<std::uint8_t>(text[i])] = true;
    };
    note(plain.shortText, sizeof plain.shortText);
    note(plain.longText, sizeof plain.longText);
    note(plain.productId, sizeof plain.productId);
    note(plain.organization, sizeof plain.organization);
    note(plain.owner, sizeof plain.owner);
    for (int step = 0; step < 9; ++step) {
        const int key = (drawn - 1 + step) % 9 + 1;
        if (!used[authstamp::TextMask(key)])
            return key;
    }
    return drawn;
}

} // namespace

int ReadMachineIdentity(int key, tagAUTH_STAMP* stamp)
{
    tagAUTH_STAMP plain;
    const bool complete = ReadIdentityValues(plain);
    MaskIdentity(key, plain);
    std::memcpy(stamp->productId, plain.productId, sizeof plain.productId);
    std::memcpy(stamp->organization, plain.organization, sizeof plain.organization);
    std::memcpy(stamp->owner, plain.owner, sizeof plain.owner);
    return complete ? 1 : 0;
}

int FillAuthStamp(tagAUTH_STAMP* s)
{
    CStampRandom random;
    int key = random.Next() % 10;
    if (key == 0)
        key = 3;
    // The identity is read before the key is settled, so that the key can
    // be one whose mask none of the texts holds.
    std::memset(s->productId, 0, sizeof s->productId);
    std::memset(s->organization, 0, sizeof s->organization);
    std::memset(s->owner, 0, sizeof s->owner);
    const bool complete = ReadIdentityValues(*s);
    key = KeyForTexts(key, *s);
    s->key = key;
    win::SYSTEMTIME now{};
    win::GetLocalTime(&now);
    s->saveYear = now.wYear;
    s->saveMonth = now.wMonth;
    s->saveDay = now.wDay;
    s->saveHour = now.wHour;
    s->saveMinute = now.wMinute;
    s->saveSecond = now.wSecond;

    s->camera = OffsetStampValue(key, STAMP_VALUE_COMMON, s->camera);
    s->saveYear = OffsetStampValue(key, STAMP_VALUE_YEAR, s->saveYear);
    for (std::int32_t* v : {&s->saveMonth, &s->saveDay, &s->saveHour, &s->saveMinute, &s->saveSecond})
        *v = OffsetStampValue(key, STAMP_VALUE_COMMON, *v);
    s->contentYear = OffsetStampValue(key, STAMP_VALUE_YEAR, s->contentYear);
    for (std::int32_t* v : {&s->contentMonth, &s->contentDay, &s->contentHour, &s->contentMinute, &s->contentSecond})
        *v = OffsetStampValue(key, STAMP_VALUE_COMMON, *v);

    int n = 0;
    ScrambleStampText(key, s->shortText, sizeof s->shortText, s->shortText, &n);
    ScrambleStampText(key, s->longText, sizeof s->longText, s->longText, &n);
    MaskIdentity(key, *s);
    return complete ? 1 : 0;
}

int AppendImageStamp(const char* path, std::int16_t camera, const char* shortText, const char* contentTime,
                     const char* longText)
{
    const int fd = OpenExisting(path);
    if (fd < 0)
        return 1;
    std::string data;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return 1;
        }
        if (n == 0)
            break;
        data.append(chunk, static_cast<std::size_t>(n));
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
    const std::size_t n = data.size();
    const std::size_t e = FindJpegEnd(bytes, n);
    // A file without an end marker is no still of ours: leave it alone
    // rather than writing past its end at a made-up place.
    if (e >= n || (n > e + 10 && bytes[e + 2] == 'X')) {
        ::close(fd);
        return 1;
    }
    std::uint8_t check[4];
    ComputeStampCheck(bytes, n, check);
    const tagAUTH_STAMP stamp = ContentRecord(camera, shortText, contentTime, longText);
    std::uint8_t trailer[AUTH_TRAILER_SIZE];
    BuildTrailer(stamp, check, trailer);
    // Written in place behind the marker. A trailer that cannot be written
    // whole is taken back: the bytes it covered return and the file gets its
    // old length, so a full disk leaves the still as it was.
    if (!WriteAllAt(fd, trailer, sizeof trailer, static_cast<off_t>(e + 2))) {
        const std::size_t covered = std::min(n - std::min(n, e + 2), sizeof trailer);
        WriteAllAt(fd, bytes + e + 2, covered, static_cast<off_t>(e + 2));
        if (::ftruncate(fd, static_cast<off_t>(n)) != 0) {
            // Nothing more to do: the bytes behind the marker are not part
            // of the picture.
        }
    }
    ::close(fd);
    return 1;
}

int AppendClipStamp(const char* path, std::int16_t camera, const char* shortText, const char* contentTime,
                    const char* longText)
{
    const int fd = OpenExisting(path);
    if (fd < 0)
        return 1;
    struct stat st{};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return 1;
    }
    const std::uint8_t zero[4] = {};
    const tagAUTH_STAMP stamp = ContentRecord(camera, shortText, contentTime, longText);
    std::uint8_t trailer[AUTH_TRAILER_SIZE];
    BuildTrailer(stamp, zero, trailer);
    if (!WriteAllAt(fd, trailer, sizeof trailer, st.st_size) && ::ftruncate(fd, st.st_size) != 0) {
        // The clip keeps a partial trailer only when even the cut fails.
    }
    ::close(fd);
    return 1;
}
