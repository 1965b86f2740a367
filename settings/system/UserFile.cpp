/*
 * Converts between user records in memory and the bytes of the user file, for 16 or 32 channels.
 * Both directions go through the full USERINFO byte image: writing cuts a record out of it, and
 * reading rebuilds it from a record with zeros in the gaps. The path functions add file access
 * around UserFileBytes and ParseUserFile, which do all the checking of counts and sizes.
 */
#include "UserFile.h"

#include "Paths.h"
#include "internal/AtomicFile.h"

#include <cstring>
#include <sys/stat.h>

namespace {

constexpr std::size_t kTextField = USER_NAME_SIZE;
// In the full image the 32 channel values run from 92 to 220; the short record stops after 16 of
// them, at 156.
constexpr std::size_t kChannels16End = 92 + 16 * 4;  // 156: where RightValue sits in the short record

int RecordLength(int channels)
{
    // A length of 0 marks a channel count that the callers must refuse.
    return channels == 32 ? USERFILE_RECORD_32 : channels == 16 ? USERFILE_RECORD_16 : 0;
}

// A text field up to its terminator, zeros after it.
void CleanText(std::uint8_t* field)
{
    // The scan stops one byte short of the end, so the last byte becomes zero even when no
    // terminator was found. Clearing the rest keeps remains of an earlier, longer password out of
    // the file.
    std::size_t n = 0;
    while (n < kTextField - 1 && field[n])
        ++n;
    std::memset(field + n, 0, kTextField - n);
}

std::uint32_t GetU32(const std::string& bytes, std::size_t at)
{
    std::uint32_t v = 0;
    // Bytes are taken from the highest down, so 03 00 00 00 gives 3. The unsigned cast keeps a
    // byte of 0x80 or more from being sign-extended.
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return v;
}

} // namespace

std::string UserFileBytes(const USERINFO* users, int count, int channels)
{
    const int length = RecordLength(channels);
    // Zero users is valid and gives four zero bytes, so an empty result can only mean refused
    // arguments.
    if (length == 0 || count < 0 || count > MAX_USER || (count > 0 && !users))
        return {};
    std::string out;
    out.reserve(4 + static_cast<std::size_t>(count) * static_cast<std::size_t>(length));
    const auto n = static_cast<std::uint32_t>(count);
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((n >> (8 * i)) & 0xFF);
    for (int u = 0; u < count; ++u) {
        USERINFOBYTES b = UserInfoToBytes(users[u]);
        CleanText(b.data());
        CleanText(b.data() + kTextField);
        if (channels == 32) {
            out.append(reinterpret_cast<const char*>(b.data()), USERFILE_RECORD_32);
        } else {
            out.append(reinterpret_cast<const char*>(b.data()), kChannels16End);
            // These 12 bytes close the gap left by channels 17 to 32: 156 + 12 = 168.
            out.append(reinterpret_cast<const char*>(b.data()) + 220, 12);  // RightValue, IsDefault, OptionValue
        }
    }
    return out;
}

EUserFileRead ParseUserFile(const std::string& bytes, int channels, USERINFO* users, int& count)
{
    const int length = RecordLength(channels);
    if (length == 0)
        return EUserFileRead::BadChannels;
    if (bytes.size() < 4)
        return EUserFileRead::BadSize;
    const auto n = static_cast<std::int32_t>(GetU32(bytes, 0));
    // The signed reading turns FF FF FF FF into -1, which is refused here. Bounding the count
    // first also keeps the size product below small.
    if (n < 0 || n > MAX_USER)
        return EUserFileRead::BadCount;
    // Two users need exactly 340 bytes with 16 channels or 468 with 32. After this test each
    // record lies within the bytes, and nothing later can fail, so writing to users may begin.
    if (bytes.size() != 4 + static_cast<std::size_t>(n) * static_cast<std::size_t>(length))
        return EUserFileRead::BadSize;
    for (int u = 0; u < n; ++u) {
        const auto* record = reinterpret_cast<const std::uint8_t*>(bytes.data()) + 4 +
                             static_cast<std::size_t>(u) * static_cast<std::size_t>(length);
        // Starting from zeros matters: the last field is in neither record form, and channels 17
        // to 32 are not in the short one.
        USERINFOBYTES full{};
        if (channels == 32) {
            std::memcpy(full.data(), record, USERFILE_RECORD_32);
        } else {
            std::memcpy(full.data(), record, kChannels16End);
            std::memcpy(full.data() + 220, record + kChannels16End, 12);
        }
        CleanText(full.data());
        CleanText(full.data() + kTextField);
        users[u] = UserInfoFromBytes(full.data());
    }
    count = n;
    return EUserFileRead::Ok;
}

EUserFileRead ReadUserFileAt(const std::string& path, int channels, USERINFO* users, int& count)
{
    std::string bytes;
    if (path.empty() || !win::internal::ReadWholeFile(win::NativePath(path), bytes))
        return EUserFileRead::Missing;
    return ParseUserFile(bytes, channels, users, count);
}

bool WriteUserFileAt(const std::string& path, const USERINFO* users, int count, int channels)
{
    const std::string bytes = UserFileBytes(users, count, channels);
    // Refused arguments end here, before the existing file is touched.
    if (bytes.empty() || path.empty())
        return false;
    const std::string native = win::NativePath(path);
    if (!win::internal::WriteFileAtomic(native, bytes, 0600, true))
        return false;
    // A file the download left readable by others becomes private too.
    return ::chmod(native.c_str(), 0600) == 0;
}
