// The data-protection calls: blobs that open only with their own key and
// entropy, the key in a private file of the data root, no clear text on disk.

#include "DataProtection.h"

#include "Crypt.h"
#include "System.h"
#include "internal/KeyContainer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// The braces pick the iterator-range constructor, since string iterators do not convert to BYTE;
// no closing NUL is added.
std::vector<win::BYTE> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// A file that cannot be opened reads as an empty string. Two such reads would compare equal, so
// the tests that compare contents check first that the file exists.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// An empty needle is found in any haystack, which is why the round-trip test skips this check for
// the empty text.
bool Contains(const std::vector<win::BYTE>& haystack, const std::string& needle)
{
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

} // namespace

TEST(DataProtectionTest, RoundTripsAndKeepsNoClearText)
{
    for (const std::string& text : {std::string(), std::string("dial-in secret"), std::string(300, 'x')}) {
        SCOPED_TRACE(text.size());
        const auto blob = win::ProtectData(Bytes(text), win::CRYPTPROTECT_LOCAL_MACHINE);
        ASSERT_TRUE(blob);
        EXPECT_TRUE(win::IsProtectedBlob(*blob));
        if (!text.empty()) {
            EXPECT_FALSE(Contains(*blob, text));
        }
        const auto plain = win::UnprotectData(*blob, win::CRYPTPROTECT_LOCAL_MACHINE);
        ASSERT_TRUE(plain);
        EXPECT_EQ(std::string(plain->begin(), plain->end()), text);
    }
    // A fresh nonce every time: the same text never gives the same blob.
    EXPECT_NE(*win::ProtectData(Bytes("same"), 0), *win::ProtectData(Bytes("same"), 0));
}

TEST(DataProtectionTest, TheKeyLivesInAPrivateFileMadeOnce)
{
    // This call makes sure the key file exists before it is examined. The machine flag here goes
    // with the true passed to KeyContainerPath.
    ASSERT_TRUE(win::ProtectData(Bytes("a"), win::CRYPTPROTECT_LOCAL_MACHINE));
    const std::string path = win::internal::KeyContainerPath(true, "OstrelDataProtection");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0) << path;
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string before = ReadFile(path);
    ASSERT_TRUE(win::ProtectData(Bytes("b"), win::CRYPTPROTECT_LOCAL_MACHINE));
    // A second key in place of the first would leave every blob sealed before it unreadable.
    EXPECT_EQ(ReadFile(path), before) << "the key is made once, then read";
}

TEST(DataProtectionTest, AKeyFileOpenedUpByHandIsMadePrivateWhenRead)
{
    // The machine key and the user key live in different files, so both are opened up and checked.
    for (const bool machine : {true, false}) {
        SCOPED_TRACE(machine ? "machine" : "user");
        const win::DWORD flags = machine ? win::CRYPTPROTECT_LOCAL_MACHINE : 0;
        // Sealing first creates the key file if need be, so there is something to chmod, and the
        // blob later proves that the key still works.
        const auto blob = win::ProtectData(Bytes("kept"), flags);
        ASSERT_TRUE(blob);
        const std::string path = win::internal::KeyContainerPath(machine, "OstrelDataProtection");
        ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
        const std::string before = ReadFile(path);
        // Opening a blob reads the key, and that read alone has to bring the mode back from 0644
        // to 0600.
        const auto plain = win::UnprotectData(*blob, flags);
        ASSERT_TRUE(plain);
        EXPECT_EQ(std::string(plain->begin(), plain->end()), "kept");
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(ReadFile(path), before) << "the key itself stays as it was";
    }
}

TEST(DataProtectionTest, ChangedBlobsWrongEntropyAndOtherKeysFail)
{
    const std::vector<win::BYTE> entropy = Bytes("site 3");
    const auto blob = win::ProtectData(Bytes("hunter22"), win::CRYPTPROTECT_LOCAL_MACHINE, entropy);
    ASSERT_TRUE(blob);
    // The untouched blob has to open first; otherwise the failures below would prove nothing.
    EXPECT_TRUE(win::UnprotectData(*blob, win::CRYPTPROTECT_LOCAL_MACHINE, entropy));

    // Every single flipped byte is caught, marker, nonce, text and tag alike.
    for (std::size_t i = 0; i < blob->size(); ++i) {
        // A new copy each round keeps the changes from piling up, so each pass tests exactly one
        // altered byte.
        std::vector<win::BYTE> changed = *blob;
        changed[i] ^= 0x01;
        EXPECT_FALSE(win::UnprotectData(changed, win::CRYPTPROTECT_LOCAL_MACHINE, entropy)) << i;
    }
    EXPECT_FALSE(win::UnprotectData(*blob, win::CRYPTPROTECT_LOCAL_MACHINE, Bytes("site 4")));
    // Leaving the entropy out must fail just as wrong entropy does.
    EXPECT_FALSE(win::UnprotectData(*blob, win::CRYPTPROTECT_LOCAL_MACHINE));
    // The user's key is another key.
    EXPECT_FALSE(win::UnprotectData(*blob, 0, entropy));
    // Cut short, or not a blob at all.
    std::vector<win::BYTE> cut(blob->begin(), blob->begin() + 10);
    EXPECT_FALSE(win::UnprotectData(cut, win::CRYPTPROTECT_LOCAL_MACHINE, entropy));
    // Read straight after the failing call, before another call can set a different error.
    EXPECT_EQ(win::GetLastError(), static_cast<win::DWORD>(win::ERROR_INVALID_DATA));
    EXPECT_FALSE(win::UnprotectData(Bytes("plain old password"), win::CRYPTPROTECT_LOCAL_MACHINE));
    // Lets a caller tell stored clear text from a sealed value without trying to open it.
    EXPECT_FALSE(win::IsProtectedBlob(Bytes("plain old password")));
}

TEST(DataProtectionTest, ADamagedKeyFileFailsWithoutReplacingIt)
{
    ASSERT_TRUE(win::ProtectData(Bytes("a"), 0));
    const std::string path = win::internal::KeyContainerPath(false, "OstrelDataProtection");
    {
        // The inner scope closes the stream, so the damaged bytes are on disk before the next call
        // reads the key.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << "garbage";
    }
    // Sealing must fail here and not quietly make a new key: that would lose for good what was
    // sealed under the old one, even if the file could be restored.
    EXPECT_FALSE(win::ProtectData(Bytes("a"), 0));
    EXPECT_EQ(win::GetLastError(), win::NTE_KEYSET_ENTRY_BAD);
    EXPECT_EQ(ReadFile(path), "garbage") << "a damaged key is never silently replaced";
}

TEST(DataProtectionTest, TheCallShapedFormsHandOutAndFreeBlobs)
{
    std::string text = "modem-pass";
    // The blob points into text and copies nothing, so text has to outlive the call and stay
    // unchanged.
    win::DATA_BLOB in{static_cast<win::DWORD>(text.size()), reinterpret_cast<win::BYTE*>(text.data())};
    win::DATA_BLOB sealed{};
    ASSERT_TRUE(win::CryptProtectData(&in, "RasPassword", nullptr, nullptr, nullptr, win::CRYPTPROTECT_UI_FORBIDDEN,
                                      &sealed));
    ASSERT_NE(sealed.pbData, nullptr);
    win::DATA_BLOB opened{};
    // Starts as a non-null value that is never dereferenced, so the null found afterwards shows
    // that the call wrote to it. The description "RasPassword" given when sealing does not come
    // back.
    char* description = reinterpret_cast<char*>(1);
    ASSERT_TRUE(win::CryptUnprotectData(&sealed, &description, nullptr, nullptr, nullptr, 0, &opened));
    EXPECT_EQ(description, nullptr);
    // Built with cbData, as the opened bytes carry no promise of a closing NUL.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(opened.pbData), opened.cbData), text);
    // Both output buffers belong to the caller, and each is released with its own LocalFree.
    win::LocalFree(opened.pbData);
    win::LocalFree(sealed.pbData);

    EXPECT_FALSE(win::CryptProtectData(nullptr, nullptr, nullptr, nullptr, nullptr, 0, &sealed));
    EXPECT_EQ(win::GetLastError(), static_cast<win::DWORD>(win::ERROR_INVALID_PARAMETER));
    // A length of 5 with no data has to be turned away before any byte is read.
    win::DATA_BLOB bad{5, nullptr};
    EXPECT_FALSE(win::CryptUnprotectData(&bad, nullptr, nullptr, nullptr, nullptr, 0, &opened));
}
