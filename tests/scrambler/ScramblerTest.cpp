/*
 * Checks how strings are scrambled, stored in the registry and read back, and where the
 * scrambler's settings come from. The settings tests write a [Scrambler] section to ostrel.ini and
 * compare the result of GetScramblerSettings with the file or the built-in defaults. The scrambler
 * tests build on those values: Encode and Decode take the key as an argument, while the constant
 * comes from the settings. The last two tests leave scrambling out and store plain values.
 * Settings are read once per data root, so a test that needs several sets must switch OSTREL_ROOT
 * before each first read.
 */
#include "scrambler/RegString.h"
#include "scrambler/ScramblerSettings.h"

#include "Registry.h"
#include "TempRoot.h"

#include <gtest/gtest.h>

#include <string>

using namespace win;

namespace {

std::string AllNonZeroBytes()
{
    std::string text;
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // never end. Zero is left out, so byte b lands at index b - 1.
    for (int b = 1; b < 256; ++b)
        text += static_cast<char>(b);
    return text;
}

bool IsUtf8Letter(unsigned b)
{
    // Continuation bytes and the lead bytes of Latin, Greek, Cyrillic, and of
    // every three-byte character (CJK, Hangul, Indic) and emoji.
    return (b >= 0x80 && b <= 0xBF) || b == 0xC2 || b == 0xC3 || (b >= 0xCE && b <= 0xD1) ||
           (b >= 0xE0 && b <= 0xF0);
}

} // namespace

TEST(ScramblerSettingsTest, DefaultsWithoutSystemSettingsFile)
{
    tagSCRAMBLERSETTINGS s = GetScramblerSettings();
    EXPECT_EQ(s.nKey, 1);
    EXPECT_EQ(s.nConstant, 0xDF);
    // A setting key has 39 characters: seven capital letters, then 32 upper-case hex digits.
    EXPECT_STREQ(s.szSettingKey, "KVRNDTQ5A3F9C1E07B24D68E91C3A7F20D5B846");
    EXPECT_TRUE(IsValidSettingKey(s.szSettingKey));
    EXPECT_EQ(CRegString::DefaultKey(), 1);
}

TEST(ScramblerSettingsTest, SystemSettingsFileOverridesEachValue)
{
    testsupport::WriteFile("ostrel.ini",
                           "[Scrambler]\r\nKey=7\r\nConstant=200\r\nSettingKey=ABCDEFG0123456789ABCDEF0123456789ABCDEF\r\n");
    tagSCRAMBLERSETTINGS s = GetScramblerSettings();
    EXPECT_EQ(s.nKey, 7);
    EXPECT_EQ(s.nConstant, 200);
    EXPECT_STREQ(s.szSettingKey, "ABCDEFG0123456789ABCDEF0123456789ABCDEF");
}

TEST(ScramblerSettingsTest, MalformedOverridesFallBackToDefaults)
{
    struct Case {
        const char* key;
        const char* constant;
        const char* settingKey;
    };
    // Each row breaks all three values at once, so every field must come back as its default.
    // 99999999999 stands for a number too large for a 32-bit int.
    const Case cases[] = {
        {"256", "-1", "ABCDEFG0123456789ABCDEF0123456789ABCDE"},    // out of range; 38 characters
        {"1x", "0x20", "ABCDEFG0123456789ABCDEF0123456789ABCDEF0"}, // not decimal; 40 characters
        {"", " ", "abcdefg0123456789ABCDEF0123456789ABCDEF"},       // empty; lower-case letters
        {"-3", "99999999999", "ABCDEF00123456789ABCDEF0123456789ABCDEF"}, // digit among the letters
        {"3 4", "12a", "ABCDEFG0123456789ABCDEF0123456789ABCDEG"},  // 'G' is no hex digit
    };
    int n = 0;
    for (const Case& c : cases) {
        // Traced before the n++ below, so the number shown with a failure is both the row and its
        // folder, case0 to case4.
        SCOPED_TRACE(n);
        // A fresh data root per case: the values are read once per root.
        std::string root = testsupport::Root() + "/case" + std::to_string(n++);
        testsupport::ScopedEnv env("OSTREL_ROOT", root.c_str());
        testsupport::WriteFile("ostrel.ini", std::string("[Scrambler]\nKey=") + c.key + "\nConstant=" + c.constant +
                                                 "\nSettingKey=" + c.settingKey + "\n");
        tagSCRAMBLERSETTINGS s = GetScramblerSettings();
        EXPECT_EQ(s.nKey, SCRAMBLER_DEFAULT_KEY);
        EXPECT_EQ(s.nConstant, SCRAMBLER_DEFAULT_CONSTANT);
        EXPECT_STREQ(s.szSettingKey, SCRAMBLER_DEFAULT_SETTING_KEY);
    }
}

TEST(RegStringScramblerTest, GoldenBytesOfTheDefaultConstants)
{
    // (C - k) = 0xDE: 'a'+1 = 0x62 -> 0xBC, 'b'-1 = 0x61 -> 0xBF, 'c'+1 = 0x64 -> 0xBA.
    EXPECT_EQ(CRegString::Encode(1, "abc"), "\xBC\xBF\xBA");
    // Decoding runs the steps backwards: 0xBC ^ 0xDE = 0x62, and taking off the 1 added at an even
    // position gives 0x61, 'a'.
    EXPECT_EQ(CRegString::Decode(1, "\xBC\xBF\xBA"), "abc");
    EXPECT_EQ(CRegString::Encode(1, ""), "");
}

TEST(RegStringScramblerTest, RoundTripsEveryByteAtEveryParityForAnyKeyAndConstant)
{
    const std::string all = AllNonZeroBytes();
    const std::string shifted = all.substr(1) + all.substr(0, 1);  // every byte at the other parity too
    struct Case {
        int key;
        int constant;
    };
    // The rows cover the edges of C - k: it is 0 for {0, 0} and {128, 128}, and negative (3 - 255
    // = -252) for {255, 3}. The keys must differ from each other, because the folder name is made
    // from the key alone.
    const Case cases[] = {{1, 0xDF}, {0, 0}, {255, 3}, {17, 200}, {128, 128}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        std::string root = testsupport::Root() + "/k" + std::to_string(c.key);
        testsupport::ScopedEnv env("OSTREL_ROOT", root.c_str());
        testsupport::WriteFile("ostrel.ini", "[Scrambler]\nConstant=" + std::to_string(c.constant) + "\n");
        for (const std::string& text : {all, shifted}) {
            std::string encoded = CRegString::Encode(c.key, text);
            // Scrambling works byte for byte, so the length must not change. An assertion here
            // stops the test before a comparison of texts that cannot match.
            ASSERT_EQ(encoded.size(), text.size());
            EXPECT_EQ(CRegString::Decode(c.key, encoded), text);
        }
    }
}

TEST(RegStringScramblerTest, DefaultConstantsNeverScramblePrintableAsciiToASeparator)
{
    const int key = CRegString::DefaultKey();
    std::string printable;
    // Adding or subtracting 1 turns 0x20..0x7E into at most 0x1F..0x7F, still below 0x80. The XOR
    // with 0xDE then sets the top bit, which is why the results below must be 0x80 or more.
    for (int b = 0x20; b <= 0x7E; ++b)
        printable += static_cast<char>(b);
    // Each byte at an even and at an odd position.
    for (const std::string& text : {printable, " " + printable}) {
        std::string encoded = CRegString::Encode(key, text);
        for (std::size_t i = 0; i < encoded.size(); ++i) {
            unsigned char e = static_cast<unsigned char>(encoded[i]);
            SCOPED_TRACE(testing::Message() << "byte " << int(static_cast<unsigned char>(text[i])) << " at " << i);
            EXPECT_NE(e, 0x00);
            EXPECT_NE(e, ',');
            EXPECT_NE(e, ' ');
            // Nothing the INI layer trims, strips or breaks a line at either.
            EXPECT_GE(e, 0x80);
        }
        EXPECT_TRUE(CRegString::IsStorable(encoded));
    }
}

// With the defaults only a few bytes give a forbidden result: NUL comes from 0xDD or 0xDF, a comma
// from 0xF1 or 0xF3, a space from 0xFD or 0xFF (even or odd position). IsUtf8Letter accepts none
// of these six.
TEST(RegStringScramblerTest, DefaultConstantsKeepCommonUtf8TextStorable)
{
    const int key = CRegString::DefaultKey();
    for (unsigned b = 0x80; b <= 0xFF; ++b) {
        if (!IsUtf8Letter(b))
            continue;
        for (int parity = 0; parity < 2; ++parity) {
            // The leading 'a' pushes the byte to index 1, where 1 is subtracted instead of added;
            // back() picks its result in both cases.
            std::string text = parity ? std::string("a") + char(b) : std::string(1, char(b));
            unsigned char e = static_cast<unsigned char>(CRegString::Encode(key, text).back());
            SCOPED_TRACE(testing::Message() << "byte " << b << " parity " << parity);
            EXPECT_NE(e, 0x00);
            EXPECT_NE(e, ',');
            EXPECT_NE(e, ' ');
        }
    }
    EXPECT_TRUE(CRegString::IsStorable(CRegString::Encode(key, "관리자 Ünïcødé Привет")));
}

TEST(RegStringScramblerTest, IsStorableRefusesNulAndComma)
{
    EXPECT_TRUE(CRegString::IsStorable("\xBC\xBF"));
    // The explicit length keeps the NUL and the 'b'; built from the bare literal, the string would
    // end after 'a' and be storable.
    EXPECT_FALSE(CRegString::IsStorable(std::string("a\0b", 3)));
    EXPECT_FALSE(CRegString::IsStorable("a,b"));
    // The bytes that do scramble to a comma with the defaults are rare ones.
    std::string comma = CRegString::Decode(CRegString::DefaultKey(), ",,");
    // A comma is 0x2C, and 0x2C ^ 0xDE = 0xF2. Index 0 then loses 1 and gives 0xF1, index 1 gains
    // 1 and gives 0xF3.
    EXPECT_EQ(static_cast<unsigned char>(comma[0]), 0xF1);
    EXPECT_EQ(static_cast<unsigned char>(comma[1]), 0xF3);
}

TEST(RegStringTest, WritesWithoutTerminatorAndReadsBack)
{
    const char* sub = "SOFTWARE\\Test\\Strings\\";
    ASSERT_TRUE(CRegString::WriteString(HKEY_CURRENT_USER, sub, "Name", "hello", 5));

    HKEY key = 0;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, sub, 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD type = 0;
    DWORD size = 0;
    // A null data pointer asks for type and size only. The size must be the 5 bytes passed in,
    // with no terminator added.
    ASSERT_EQ(RegQueryValueExA(key, "Name", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 5u);

    EXPECT_EQ(CRegString::ReadString(HKEY_CURRENT_USER, sub, "Name", "dflt"), "hello");
    EXPECT_EQ(CRegString::ReadString(HKEY_CURRENT_USER, sub, "Missing", "dflt"), "dflt");
    EXPECT_EQ(CRegString::ReadString(HKEY_CURRENT_USER, "SOFTWARE\\Nothing", "Name", "dflt"), "dflt");
    // The value was written under HKEY_CURRENT_USER, so this lookup misses, and a null default
    // comes back as an empty string.
    EXPECT_EQ(CRegString::ReadString(HKEY_LOCAL_MACHINE, sub, "Name", nullptr), "");
    EXPECT_FALSE(CRegString::WriteString(HKEY_CURRENT_USER, sub, "Null", nullptr, 3));
}

TEST(RegStringTest, ValuesAtAndBeyondTheBufferAndWithEmbeddedNul)
{
    const char* sub = "SOFTWARE\\Test\\Strings";
    std::string full(256, 'x');  // fills the buffer, no terminator
    std::string tooLong(300, 'y');
    ASSERT_TRUE(CRegString::WriteString(HKEY_CURRENT_USER, sub, "Full", full.data(), 256));
    ASSERT_TRUE(CRegString::WriteString(HKEY_CURRENT_USER, sub, "Long", tooLong.data(), 300));
    // The literal holds five characters, a, b, NUL, c and d, and all are written; reading stops at
    // the NUL.
    ASSERT_TRUE(CRegString::WriteString(HKEY_CURRENT_USER, sub, "Nul", "ab\0cd", 5));
    EXPECT_EQ(CRegString::ReadString(HKEY_CURRENT_USER, sub, "Full", "d"), full);
    // A value longer than the buffer yields the default, not its first 256 bytes.
    EXPECT_EQ(CRegString::ReadString(HKEY_CURRENT_USER, sub, "Long", "d"), "d");
    EXPECT_EQ(CRegString::ReadString(HKEY_CURRENT_USER, sub, "Nul", "d"), "ab");
}
