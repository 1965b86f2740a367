/*
 * Builds and reads the backup file: a fixed header, the settings text, then one entry of
 * kEntrySize bytes for each user. Names and passwords are encrypted with RC2 and written as Base64
 * in fields of their own, while the rest of the user record follows as a byte image. BuildBackup
 * and ParseBackup must agree on each offset, and EncodeUserField and DecodeUserField on the cipher
 * and the passphrase. ParseBackup hands out settings and users only after the whole file has
 * passed its checks. BackupPath and SplitChosenFile turn folder and name into a path and back.
 */
#include "SettingsBackupFile.h"

#include "Base64Decoder.h"
#include "Base64Encoder.h"
#include "CryptDecoder.h"
#include "CryptEncoder.h"
#include "WipedBuffer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace settingsbackup {
namespace {

// The Windows path limit of 260 characters less the terminating zero.
constexpr int kPathMax = 259;

// Shared by encoder and decoder; a change here makes existing backup files unreadable.
const DefaultCrypto::Params kRc2{win::CALG_RC2, 8};

// Takes the coder's whole output into a buffer that is wiped when it goes.
template <typename C>
WipedBuffer Drain(C& coder)
{
    WipedBuffer out(static_cast<size_t>(coder.Available()));
    // Without output there is nothing to fetch, and the empty buffer is returned.
    if (out.Size())
        coder.Get(out.Data());
    return out;
}

// Stores the lowest byte first whatever the machine's own order: 300 becomes 2C 01 00 00. The
// caller makes sure that four bytes exist at the offset.
void PutI32(std::string& bytes, size_t at, std::int32_t value)
{
    const auto u = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<size_t>(i)] = static_cast<char>((u >> (8 * i)) & 0xFF);
}

// Starts at the highest byte, so 2C 01 00 00 gives 1 * 256 + 44 = 300. The cast to unsigned char
// keeps bytes from 80 upwards from being sign-extended into the others.
std::int32_t GetI32(std::string_view bytes, size_t at)
{
    std::uint32_t u = 0;
    for (int i = 3; i >= 0; --i)
        u = (u << 8) | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
    return static_cast<std::int32_t>(u);
}

// The text of a fixed field: up to its first zero byte or its end.
std::string_view FieldText(std::string_view field)
{
    const size_t end = field.find('\0');
    return end == std::string_view::npos ? field : field.substr(0, end);
}

void WipeString(std::string& s)
{
    volatile char* p = s.data();
    for (size_t i = 0; i < s.size(); ++i)
        p[i] = 0;
    s.clear();
}

void WipeUser(USERINFO& user)
{
    volatile char* p = reinterpret_cast<char*>(&user);
    for (size_t i = 0; i < sizeof user; ++i)
        p[i] = 0;
}

// Decodes every field of the file under one variant; false at the first one
// that does not fit, with its failure in `failure`.
bool DecodeAll(std::string_view entries, int count, const std::string& passphrase,
               win::CryptKeyVariant variant, std::vector<USERINFO>& users, CodingFailure& failure)
{
    users.clear();
    // Reserved in full so that push_back never moves the vector, which would leave unwiped
    // passwords in the released memory.
    users.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        // The caller has checked that entries holds count whole entries.
        const std::string_view entry = entries.substr(static_cast<size_t>(i) * kEntrySize, kEntrySize);
        USERINFO user = UserInfoFromBytes(reinterpret_cast<const std::uint8_t*>(entry.data()) + 2 * kFieldSize);
        // The texts are copied below without a terminator, so the zeros set here end them.
        std::memset(user.szName, 0, sizeof user.szName);
        std::memset(user.szPassword, 0, sizeof user.szPassword);
        try {
            std::string name = DecodeUserField(entry.substr(0, kFieldSize), passphrase, variant);
            std::string password = DecodeUserField(entry.substr(kFieldSize, kFieldSize), passphrase, variant);
            // DecodeUserField throws for texts longer than kTextMax, which bounds both copies.
            std::memcpy(user.szName, name.data(), name.size());
            std::memcpy(user.szPassword, password.data(), password.size());
            WipeString(name);
            WipeString(password);
        } catch (const DefaultCrypto::CryptoException& e) {
            failure = {"Crypto Exception", e.GetMessage()};
        } catch (const Coder::CoderException& e) {
            failure = {"CoderException", e.GetMessage()};
        }
        // A caption marks the failure, so the caller must pass in an empty one. One bad field
        // rejects the variant for the whole list, and the users already decoded are wiped.
        if (!failure.caption.empty()) {
            WipeUser(user);
            for (USERINFO& u : users)
                WipeUser(u);
            users.clear();
            return false;
        }
        users.push_back(user);
        WipeUser(user);
    }
    return true;
}

} // namespace

// Encrypts first and then codes as Base64, so the field holds plain characters and no zero byte
// that FieldText would take for its end.
std::string EncodeUserField(std::string_view text, const std::string& passphrase,
                            std::optional<win::CryptKeyVariant> variant)
{
    CryptEncoder encoder(kRc2);
    encoder.SetKeyVariant(variant);
    encoder.SetPassword(passphrase.c_str());
    encoder.processBlock(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    WipedBuffer cipher = Drain(encoder);

    Base64Encoder base64(true);
    base64.Put(cipher.Data(), static_cast<int>(cipher.Size()));
    // 32 cipher bytes make ten groups of three with two bytes left over; the flush brings out that
    // last group before Drain collects the output.
    base64.Flush();
    WipedBuffer coded = Drain(base64);
    return std::string(reinterpret_cast<const char*>(coded.Data()), coded.Size());
}

std::string DecodeUserField(std::string_view field, const std::string& passphrase,
                            std::optional<win::CryptKeyVariant> variant)
{
    // Cuts off the zero bytes that fill the field behind the Base64 text.
    const std::string_view text = FieldText(field);
    WipedBuffer cipher;
    {
        Base64Decoder base64;
        // An empty field fails here with the coder's own message, as a
        // blanked field always has.
        base64.Put(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
        base64.Flush();
        cipher = Drain(base64);
    }
    CryptDecoder decoder(kRc2);
    decoder.SetKeyVariant(variant);
    decoder.SetPassword(passphrase.c_str());
    decoder.processBlock(cipher.Data(), static_cast<int>(cipher.Size()));
    WipedBuffer plain = Drain(decoder);
    const auto* begin = reinterpret_cast<const char*>(plain.Data());
    // A wrong key can still give bytes without an error from the cipher. Text that is too long or
    // has a zero inside is refused here, which makes ParseBackup go on to the next key variant.
    if (plain.Size() > static_cast<size_t>(kTextMax) || std::find(begin, begin + plain.Size(), '\0') != begin + plain.Size())
        throw Coder::CoderException("the field does not hold a user name or password");
    return std::string(begin, plain.Size());
}

std::string BuildBackup(std::string_view settingsText, const USERINFO* users, int count,
                        std::string_view versionText, const std::string& passphrase,
                        std::optional<win::CryptKeyVariant> variant)
{
    if (count < 0 || count > MAX_USER || (count > 0 && !users))
        throw std::invalid_argument("user count out of range");
    // Keeps the header size plus the text length within 32 bits for the value stored at offset 16.
    if (settingsText.size() > static_cast<size_t>(INT32_MAX - kHeaderSize))
        throw std::invalid_argument("settings text too long");
    const int textLength = static_cast<int>(settingsText.size());

    std::string bytes(static_cast<size_t>(kHeaderSize), '\0');
    // The terminator is not copied, but the header is already filled with zeros, and ParseBackup
    // compares the magic with its zero included.
    std::memcpy(bytes.data(), kMagic, sizeof kMagic - 1);
    PutI32(bytes, 12, kHeaderSize);
    // Where the users start. ParseBackup does not read this value but works it out from the text
    // length at offset 20.
    PutI32(bytes, 16, kHeaderSize + textLength);
    PutI32(bytes, 20, textLength);
    PutI32(bytes, 24, count);
    const std::string_view version = FieldText(versionText).substr(0, std::min<size_t>(versionText.size(), kVersionMax));
    std::memcpy(bytes.data() + kVersionOffset, version.data(), version.size());
    bytes.append(settingsText);

    for (int i = 0; i < count; ++i) {
        std::string entry(static_cast<size_t>(kEntrySize), '\0');
        const USERINFO& user = users[i];
        const std::string name = EncodeUserField(FieldText(std::string_view(user.szName, sizeof user.szName)), passphrase, variant);
        const std::string password = EncodeUserField(FieldText(std::string_view(user.szPassword, sizeof user.szPassword)), passphrase, variant);
        // At most 29 bytes of text: 32 cipher bytes, 44 characters and a line feed.
        std::memcpy(entry.data(), name.data(), std::min<size_t>(name.size(), kFieldSize - 1));
        std::memcpy(entry.data() + kFieldSize, password.data(), std::min<size_t>(password.size(), kFieldSize - 1));
        // The record image carries the other fields only; name and password are blanked so that
        // they do not appear in plain form beside their coded fields.
        USERINFO image = user;
        std::memset(image.szName, 0, sizeof image.szName);
        std::memset(image.szPassword, 0, sizeof image.szPassword);
        const USERINFOBYTES record = UserInfoToBytes(image);
        std::memcpy(entry.data() + 2 * kFieldSize, record.data(), record.size());
        bytes.append(entry);
    }
    return bytes;
}

// Checks from the outside in: size, version, magic, lengths, coding, then canStore. The version
// comes before the magic, so a file that is wrong in both ends as VersionMismatch.
ERead ParseBackup(std::string_view bytes, std::string_view versionText, const std::string& passphrase,
                  Content& out, const std::function<bool(const USERINFO&)>& canStore)
{
    out = Content{};
    if (bytes.size() < static_cast<size_t>(kHeaderSize))
        return ERead::BadSettings;

    // A version text without its terminator inside its field cannot be
    // anybody's version: it counts as another version type.
    const std::string_view versionField = bytes.substr(kVersionOffset, kVersionSize);
    if (versionField.find('\0') == std::string_view::npos || FieldText(versionField) != FieldText(versionText))
        return ERead::VersionMismatch;
    if (std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        return ERead::BadMagic;

    const std::int32_t textLength = GetI32(bytes, 20);
    const size_t rest = bytes.size() - kHeaderSize;
    // The sign is tested before the cast, since a negative length would turn into a huge size.
    if (textLength < 0 || static_cast<size_t>(textLength) > rest)
        return ERead::BadSettings;
    const std::int32_t count = GetI32(bytes, 24);
    // The registry list holds at most 202 users; 203 could never be put back.
    if (count < 0 || count >= MAX_USER)
        return ERead::BadUsers;
    const size_t usersAt = kHeaderSize + static_cast<size_t>(textLength);
    // usersAt cannot lie beyond the end after the check of the text length, so the subtraction
    // does not wrap. Bytes behind the last entry are ignored.
    if (bytes.size() - usersAt < static_cast<size_t>(count) * kEntrySize)
        return ERead::BadUsers;
    const std::string_view entries = bytes.substr(usersAt, static_cast<size_t>(count) * kEntrySize);

    std::vector<USERINFO> users;
    bool decoded = false;
    // The first variant that decodes all entries wins. With no users the first one fits at once.
    for (const win::CryptKeyVariant variant : win::CryptKeyVariantsToTry()) {
        CodingFailure failure;
        if (DecodeAll(entries, count, passphrase, variant, users, failure)) {
            out.variant = variant;
            decoded = true;
            break;
        }
        // Only the first variant's failure is kept, so the user sees one error and not one for
        // each key tried.
        if (out.failures.empty())
            out.failures.push_back(failure);
    }
    if (!decoded)
        return ERead::BadUsers;
    out.failures.clear();

    // An empty function skips this check.
    if (canStore) {
        for (const USERINFO& user : users) {
            if (!canStore(user)) {
                for (USERINFO& u : users)
                    WipeUser(u);
                return ERead::BadUsers;
            }
        }
    }
    out.settingsText.assign(bytes.substr(kHeaderSize, static_cast<size_t>(textLength)));
    out.users = std::move(users);
    return ERead::Ok;
}

// "D:\Save" and "cam" give "D:\Save\cam.bak". An empty result stands for a missing part or a path
// over kPathMax, and callers must test for it.
std::string BackupPath(std::string_view folder, std::string_view name)
{
    if (folder.empty() || name.empty())
        return {};
    std::string path(folder);
    if (path.back() != '\\')
        path += '\\';
    path.append(name);
    path += ".bak";
    if (path.size() > static_cast<size_t>(kPathMax))
        return {};
    return path;
}

// "D:\Save\cam.v2.bak" gives "D:\Save\" and "cam.v2", as only the last extension goes. Without a
// separator the folder is empty; a path that ends in one returns false and leaves both outputs
// alone.
bool SplitChosenFile(std::string_view path, std::string& folder, std::string& title)
{
    const size_t slash = path.find_last_of("\\/");
    const size_t nameAt = slash == std::string_view::npos ? 0 : slash + 1;
    const std::string_view file = path.substr(nameAt);
    if (file.empty())
        return false;
    // Searched in the file name alone, so a dot in a folder name does not cut the path.
    const size_t dot = file.rfind('.');
    folder.assign(path.substr(0, nameAt));
    title.assign(dot == std::string_view::npos ? file : file.substr(0, dot));
    return true;
}

} // namespace settingsbackup
