// The settings backup file: its bytes, its coded fields checked against an
// RC2 computed apart from the coder family, and the refusal of every damaged
// file before anything of it is used.

#include "SettingsBackupFile.h"

#include "Coder.h"
#include "KeyGenerator.h"
#include "UserList.h"

#include <gtest/gtest.h>
#include <nettle/arctwo.h>
#include <nettle/base64.h>
#include <nettle/cbc.h>
#include <nettle/sha1.h>

#include <cstring>

using namespace settingsbackup;
using win::CryptKeyVariant;

namespace {

// Each test builds a small two-user backup in memory with BuildBackup, then compares its bytes
// with fixed offsets or hands a patched copy to ParseBackup and checks the result code and the
// Content it fills. The file is an 80-byte header, the settings text, then 636 bytes per user.
// With the 51-byte text used here, the users start at 131 and the two-user file is 1403 bytes
// long. The key variant is process-wide state, so the fixture resets it around each test.
// ReferenceField gives the expected coded fields without calling the code under test.
constexpr char kVersion[] = "DVR-16 2.1";
const std::string kPass = "O";

// The record starts zeroed and each copy stops one byte short of its array, so both strings stay
// terminated even when the input is too long. The channel flag and nValue4 are markers that later
// tests look for in the stored record image.
USERINFO User(const char* name, const char* password, int level)
{
    USERINFO u{};
    std::strncpy(u.szName, name, sizeof u.szName - 1);
    std::strncpy(u.szPassword, password, sizeof u.szPassword - 1);
    u.nLevel = level;
    u.nRights[0] = 1;
    u.nChannels[3] = 1;
    u.nValue4 = 7;
    return u;
}

// Copies four bytes in the machine's own byte order, which also works where the offset is not
// aligned. There is no bounds check: the caller must know that at + 4 lies within the string.
std::int32_t I32(const std::string& bytes, size_t at)
{
    std::int32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

void SetI32(std::string& bytes, size_t at, std::int32_t v)
{
    std::memcpy(bytes.data() + at, &v, 4);
}

// RC2-CBC (zero IV, PKCS #5) under the key each derivation variant makes of
// SHA-1 of the passphrase, then Base64 with a line feed every 72 characters.
std::string ReferenceField(const std::string& text, const std::string& pass, CryptKeyVariant variant)
{
    // SHA-1 gives 20 bytes, of which at most the first 16 go into the key.
    uint8_t hash[SHA1_DIGEST_SIZE];
    sha1_ctx sha;
    sha1_init(&sha);
    sha1_update(&sha, pass.size(), reinterpret_cast<const uint8_t*>(pass.data()));
    sha1_digest(&sha, sizeof hash, hash);
    // The key is always 16 bytes long; the variants differ in how much of the hash fills it and in
    // the effective key bits. A takes 5 hash bytes, leaves the other 11 at zero and uses 40 bits.
    // B takes 16 bytes with 128 bits, and C the same 16 bytes with 40 bits. Since RC2 expands the
    // whole buffer, A and C give different ciphers despite the equal bit count.
    uint8_t key[16] = {};
    unsigned ekb = 40;
    if (variant == CryptKeyVariant::A) {
        std::memcpy(key, hash, 5);
    } else {
        std::memcpy(key, hash, 16);
        ekb = variant == CryptKeyVariant::B ? 128 : 40;
    }
    arctwo_ctx rc2;
    arctwo_set_key_ekb(&rc2, sizeof key, key, ekb);
    std::string plain = text;
    // Padding is 1 to 8 bytes, each holding the pad length. "admin" has 5 characters, so three
    // bytes of value 3 are added; a length that is already a multiple of 8 gets a whole extra
    // block, so the pad can always be removed without doubt.
    const size_t pad = 8 - plain.size() % 8;
    plain.append(pad, static_cast<char>(pad));
    std::string cipher(plain.size(), '\0');
    // cbc_encrypt overwrites the IV with the last cipher block, so each call needs a fresh one.
    uint8_t iv[8] = {};
    cbc_encrypt(&rc2, reinterpret_cast<nettle_cipher_func*>(arctwo_encrypt), 8, iv, plain.size(),
                reinterpret_cast<uint8_t*>(cipher.data()), reinterpret_cast<const uint8_t*>(plain.data()));
    std::string b64(BASE64_ENCODE_RAW_LENGTH(cipher.size()), '\0');
    base64_encode_raw(b64.data(), cipher.size(), reinterpret_cast<const uint8_t*>(cipher.data()));
    std::string out;
    // The last or only line ends with a line feed too. Texts of up to 47 characters make at most
    // 48 cipher bytes, or 64 Base64 characters, and so fit on one line.
    for (size_t i = 0; i < b64.size(); i += 72)
        out += b64.substr(i, 72) + "\n";
    return out;
}

class SettingsBackupFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A variant set by an earlier test would change what the default coding produces; TearDown
        // clears it again for whatever runs next.
        win::SetCryptKeyVariant(std::nullopt);
        KeyGenerator generator;  // the user's key container, as the dialog prepares it
    }
    void TearDown() override { win::SetCryptKeyVariant(std::nullopt); }

    // Without a variant the fields are coded with the configured one, which is why the layout test
    // compares them with GetCryptKeyVariant().
    std::string TwoUserBackup(std::optional<CryptKeyVariant> variant = std::nullopt)
    {
        const USERINFO users[2] = {User("admin", "s3cret-pass", USER_LEVEL_ADMIN), User("guest", "", USER_LEVEL_GUEST)};
        return BuildBackup(m_text, users, 2, kVersion, kPass, variant);
    }

    std::string m_text = "[SYSTEM]\r\nVersion_type=DVR-16 2.1\r\nDVR_NAME=Lobby\r\n";
};

TEST_F(SettingsBackupFileTest, CodedFieldsMatchAnIndependentRc2InEveryVariant)
{
    for (const CryptKeyVariant variant : {CryptKeyVariant::A, CryptKeyVariant::B, CryptKeyVariant::C}) {
        for (const std::string& text : {std::string(), std::string("admin"), std::string(29, 'x')}) {
            SCOPED_TRACE(std::string(1, static_cast<char>(variant)) + " '" + text + "'");
            // The coder is checked in both directions: its output must equal the reference byte
            // for byte, and its own decoder must recover the text.
            const std::string coded = EncodeUserField(text, kPass, variant);
            EXPECT_EQ(coded, ReferenceField(text, kPass, variant));
            EXPECT_EQ(DecodeUserField(coded, kPass, variant), text);
        }
    }
    // 29 characters: 32 cipher bytes, 44 Base64 characters and the line feed.
    EXPECT_EQ(EncodeUserField(std::string(29, 'n'), kPass).size(), 45u);
    EXPECT_EQ(EncodeUserField("", kPass).size(), 13u);
}

TEST_F(SettingsBackupFileTest, LayoutIsHeaderTextAndOneEntryPerUser)
{
    const std::string bytes = TwoUserBackup();
    const size_t n = m_text.size();
    // Fatal on purpose, because the reads below use fixed offsets and would run past a shorter
    // string.
    ASSERT_EQ(bytes.size(), 80 + n + 636 * 2);
    // The explicit length of 12 is needed because the magic contains NUL bytes, at which a plain C
    // string comparison would stop.
    EXPECT_EQ(std::string(bytes.data(), 12), std::string("SET_BU\0\0\0\0\0\0", 12));
    EXPECT_EQ(I32(bytes, 12), 80);
    // Offset 12 holds where the text starts and offset 16 where the users start, here 80 + 51 =
    // 131.
    EXPECT_EQ(I32(bytes, 16), static_cast<int>(80 + n));
    EXPECT_EQ(I32(bytes, 20), static_cast<int>(n));
    EXPECT_EQ(I32(bytes, 24), 2);
    EXPECT_STREQ(bytes.data() + 28, kVersion);
    EXPECT_EQ(bytes.substr(80, n), m_text);

    const std::string entry = bytes.substr(80 + n, 636);
    // Name and password each have a 200-byte slot; the comparison ends at the first NUL, so it
    // also shows that the coded text is terminated inside the entry.
    EXPECT_STREQ(entry.data(), ReferenceField("admin", kPass, win::GetCryptKeyVariant()).c_str());
    EXPECT_STREQ(entry.data() + 200, ReferenceField("s3cret-pass", kPass, win::GetCryptKeyVariant()).c_str());
    // The record image carries everything but the name and password.
    EXPECT_EQ(entry.substr(400, 60), std::string(60, '\0'));
    // The image fills the rest of the entry, 636 - 400 = 236 bytes.
    const USERINFO image = UserInfoFromBytes(reinterpret_cast<const std::uint8_t*>(entry.data()) + 400);
    EXPECT_EQ(image.nValue4, 7);
    EXPECT_EQ(image.nChannels[3], 1);
    EXPECT_EQ(bytes.find("s3cret"), std::string::npos);
}

TEST_F(SettingsBackupFileTest, RoundTripsInEachVariantAndRestoresUnderAnotherConfiguredOne)
{
    for (const CryptKeyVariant written : {CryptKeyVariant::A, CryptKeyVariant::B, CryptKeyVariant::C}) {
        const std::string bytes = TwoUserBackup(written);
        // All nine pairs of written and configured variant must parse. The file is built once per
        // written variant, and the parser has to report the one it was written with, whatever is
        // configured.
        for (const CryptKeyVariant configured : {CryptKeyVariant::A, CryptKeyVariant::B, CryptKeyVariant::C}) {
            SCOPED_TRACE(std::string("written ") + static_cast<char>(written) + ", configured " + static_cast<char>(configured));
            win::SetCryptKeyVariant(configured);
            Content content;
            ASSERT_EQ(ParseBackup(bytes, kVersion, kPass, content), ERead::Ok);
            EXPECT_EQ(content.variant, written);
            EXPECT_EQ(content.settingsText, m_text);
            ASSERT_EQ(content.users.size(), 2u);
            EXPECT_STREQ(content.users[0].szName, "admin");
            EXPECT_STREQ(content.users[0].szPassword, "s3cret-pass");
            EXPECT_EQ(content.users[0].nValue4, 7);
            EXPECT_STREQ(content.users[1].szName, "guest");
            EXPECT_STREQ(content.users[1].szPassword, "");
            EXPECT_EQ(content.users[1].nLevel, USER_LEVEL_GUEST);
        }
    }
}

TEST_F(SettingsBackupFileTest, NoUsersRestoresAnEmptyList)
{
    // A null user pointer is accepted only together with a count of zero; with a count of 1
    // BuildBackup throws.
    const std::string bytes = BuildBackup(m_text, nullptr, 0, kVersion, kPass);
    EXPECT_EQ(bytes.size(), 80 + m_text.size());
    Content content;
    ASSERT_EQ(ParseBackup(bytes, kVersion, kPass, content), ERead::Ok);
    EXPECT_TRUE(content.users.empty());
}

TEST_F(SettingsBackupFileTest, DamagedFilesAreRefusedForTheRightReason)
{
    const std::string good = TwoUserBackup();
    const size_t n = m_text.size();
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
        ERead expected;
    };
    // The cases also fix the order of the checks: a wrong version is reported even when the magic
    // is wrong too. The unterminated version fills all 52 bytes from offset 28 to the header's
    // end. A text length equal to the file size, 1403, would end at 1483 and is refused. The
    // counts 203 and 204 claim far more entries than the two present. The blank name is that of
    // the second user, at 131 + 636 = 767, so a valid first entry does not save the file.
    const Case cases[] = {
        {"another version", [](std::string& b) { b[28] = 'X'; }, ERead::VersionMismatch},
        {"version wins over magic", [](std::string& b) { b[28] = 'X'; b[0] = 'Z'; }, ERead::VersionMismatch},
        {"version without terminator", [](std::string& b) { std::memset(b.data() + 28, 'A', 52); }, ERead::VersionMismatch},
        {"wrong magic", [](std::string& b) { b[0] = 'Z'; }, ERead::BadMagic},
        {"short header", [](std::string& b) { b.resize(79); }, ERead::BadSettings},
        {"text length past the end", [](std::string& b) { SetI32(b, 20, static_cast<int>(b.size())); }, ERead::BadSettings},
        {"negative text length", [](std::string& b) { SetI32(b, 20, -1); }, ERead::BadSettings},
        {"user count 203", [](std::string& b) { SetI32(b, 24, 203); }, ERead::BadUsers},
        {"user count 204", [](std::string& b) { SetI32(b, 24, 204); }, ERead::BadUsers},
        {"user count -1", [](std::string& b) { SetI32(b, 24, -1); }, ERead::BadUsers},
        {"last entry cut short", [](std::string& b) { b.resize(b.size() - 1); }, ERead::BadUsers},
        {"blank name field", [n](std::string& b) { std::memset(b.data() + 80 + n + 636, 0, 200); }, ERead::BadUsers},
        {"password of another key", [n](std::string& b) {
             const std::string other = EncodeUserField("pw", "Q");
             // The slot is cleared first so that nothing of the longer old password field remains
             // behind the new one.
             std::memset(b.data() + 80 + n + 200, 0, 200);
             std::memcpy(b.data() + 80 + n + 200, other.data(), other.size());
         }, ERead::BadUsers},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case damages its own copy, so no damage carries over to the next.
        std::string bytes = good;
        c.damage(bytes);
        Content content;
        EXPECT_EQ(ParseBackup(bytes, kVersion, kPass, content), c.expected);
        EXPECT_TRUE(content.users.empty());
        EXPECT_TRUE(content.settingsText.empty());
    }
}

TEST_F(SettingsBackupFileTest, ABlankFieldReportsBothCodingFailuresOfTheConfiguredVariant)
{
    std::string bytes = TwoUserBackup();
    // Blanks the first user's name slot; exactly one failure must be recorded, with the decoder's
    // own caption and text.
    std::memset(bytes.data() + 80 + m_text.size(), 0, 200);
    Content content;
    ASSERT_EQ(ParseBackup(bytes, kVersion, kPass, content), ERead::BadUsers);
    ASSERT_EQ(content.failures.size(), 1u);
    EXPECT_EQ(content.failures[0].caption, "CoderException");
    EXPECT_EQ(content.failures[0].text, "Base64Decoder::Put() -- 0 length received");
}

TEST_F(SettingsBackupFileTest, AUserTheListCannotStoreRefusesTheFile)
{
    const std::string bytes = TwoUserBackup();
    Content content;
    // The callback accepts "admin" and turns down "guest". The user already accepted must not
    // remain in the content: the list is taken whole or not at all.
    EXPECT_EQ(ParseBackup(bytes, kVersion, kPass, content,
                          [](const USERINFO& u) { return std::strcmp(u.szName, "guest") != 0; }),
              ERead::BadUsers);
    EXPECT_TRUE(content.users.empty());
}

TEST_F(SettingsBackupFileTest, BuildingRefusesCountsTheFormatCannotHold)
{
    const USERINFO u = User("a", "b", 0);
    EXPECT_THROW(BuildBackup(m_text, &u, -1, kVersion, kPass), std::invalid_argument);
    EXPECT_THROW(BuildBackup(m_text, nullptr, 1, kVersion, kPass), std::invalid_argument);
}

TEST(SettingsBackupPathTest, PathRules)
{
    // A backslash is added only if the folder lacks one, and ".bak" is appended even to a title
    // that already ends in it. The longest path allowed is 259 characters: 3 + 252 + 4 fits, while
    // a title of 253 gives an empty result, as do an empty folder or title.
    EXPECT_EQ(BackupPath("C:\\", "set1"), "C:\\set1.bak");
    EXPECT_EQ(BackupPath("D:\\bk", "set1.bak"), "D:\\bk\\set1.bak.bak");
    EXPECT_EQ(BackupPath("", "set1"), "");
    EXPECT_EQ(BackupPath("C:\\", ""), "");
    EXPECT_EQ(BackupPath("C:\\", std::string(253, 'a')), "");
    EXPECT_EQ(BackupPath("C:\\", std::string(252, 'a')).size(), 259u);

    std::string folder, title;
    // Only the last extension is cut off, so "a.b.bak" keeps "a.b". The folder keeps its trailing
    // backslash and can go straight back into BackupPath. A path without a file name is refused.
    ASSERT_TRUE(SplitChosenFile("D:\\bk\\set1.txt", folder, title));
    EXPECT_EQ(folder, "D:\\bk\\");
    EXPECT_EQ(title, "set1");
    EXPECT_EQ(BackupPath(folder, title), "D:\\bk\\set1.bak");
    ASSERT_TRUE(SplitChosenFile("D:\\bk\\a.b.bak", folder, title));
    EXPECT_EQ(title, "a.b");
    EXPECT_FALSE(SplitChosenFile("D:\\bk\\", folder, title));
}

} // namespace
