/*
 * These tests pin down the CryptoAPI functions in namespace win: hashes, key derivation, ciphers,
 * handles and key containers. Expected values come from published vectors or from nettle directly.
 * Most tests follow the same path: the fixture opens a context without a container, a password is
 * hashed, a key is derived from the hash by one of three variants, and the key then enciphers in
 * place. Errors are read with GetLastError straight after the failing call, before another call
 * can replace them. Container tests work on files below the test root. The fixture resets the
 * configured variant and the injected faults after each test.
 */
#include "Crypt.h"
#include "System.h"
#include "TempRoot.h"
#include "internal/CryptFaults.h"
#include "internal/KeyContainer.h"

#include <gtest/gtest.h>

#include <nettle/arctwo.h>
#include <nettle/cbc.h>
#include <nettle/sha1.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

using namespace win;

namespace {

// Reads two digits per byte, so "88bc" gives 0x88 and 0xBC. A single digit left at the end is
// dropped, and a pair that does not start with a hex digit makes std::stoul throw.
std::vector<BYTE> Hex(const std::string& text)
{
    std::vector<BYTE> out;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        out.push_back(static_cast<BYTE>(std::stoul(text.substr(i, 2), nullptr, 16)));
    return out;
}

// Writes lower-case digits, high half first, so 0xA9 becomes "a9". The expected strings are
// compared as text and must be in lower case too.
std::string ToHex(const BYTE* data, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

std::string ToHex(const std::vector<BYTE>& data)
{
    return ToHex(data.data(), data.size());
}

class CryptApi : public ::testing::Test {
protected:
    void TearDown() override
    {
        SetCryptKeyVariant(std::nullopt);
        internal::ClearCryptFailures();
    }

    // A context that needs no container, deriving by the given variant.
    HCRYPTPROV Verify(CryptKeyVariant variant)
    {
        // The variant is set on the context itself, so the tests using this helper do not depend
        // on the configured variant or the environment. The caller releases the handle.
        HCRYPTPROV hProv = 0;
        EXPECT_TRUE(CryptAcquireContextA(&hProv, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT));
        EXPECT_TRUE(CryptSetProvKeyVariant(hProv, variant));
        return hProv;
    }

    // Hashes the data the given number of times in a row and returns the digest as hex. The size
    // is asked for first, so one helper serves both SHA-1 with 20 bytes and MD5 with 16. The same
    // len variable carries the buffer size in and the written length out, which is why it is set
    // again before the second query.
    std::string HashHex(HCRYPTPROV hProv, ALG_ID alg, const std::string& data, size_t repeat = 1)
    {
        HCRYPTHASH hHash = 0;
        EXPECT_TRUE(CryptCreateHash(hProv, alg, 0, 0, &hHash));
        for (size_t i = 0; i < repeat; ++i)
            EXPECT_TRUE(CryptHashData(hHash, reinterpret_cast<const BYTE*>(data.data()),
                                      static_cast<DWORD>(data.size()), 0));
        DWORD size = 0, len = sizeof(size);
        EXPECT_TRUE(CryptGetHashParam(hHash, HP_HASHSIZE, reinterpret_cast<BYTE*>(&size), &len, 0));
        std::vector<BYTE> value(size);
        len = size;
        EXPECT_TRUE(CryptGetHashParam(hHash, HP_HASHVAL, value.data(), &len, 0));
        EXPECT_TRUE(CryptDestroyHash(hHash));
        return ToHex(value);
    }

    // Derives a key from the SHA-1 of the password, without a terminator. The upper 16 bits of
    // flags can ask for a key length, as in 56u << 16. The hash is destroyed here while the key
    // lives on, and the caller destroys the key.
    HCRYPTKEY DeriveFrom(HCRYPTPROV hProv, ALG_ID alg, const std::string& password, DWORD flags = 0)
    {
        HCRYPTHASH hHash = 0;
        EXPECT_TRUE(CryptCreateHash(hProv, CALG_SHA1, 0, 0, &hHash));
        EXPECT_TRUE(CryptHashData(hHash, reinterpret_cast<const BYTE*>(password.data()),
                                  static_cast<DWORD>(password.size()), 0));
        HCRYPTKEY hKey = 0;
        EXPECT_TRUE(CryptDeriveKey(hProv, alg, hHash, flags, &hKey)) << std::hex << GetLastError();
        EXPECT_TRUE(CryptDestroyHash(hHash));
        return hKey;
    }

    // Suits only parameters that are a single DWORD. The salt has a varying length and needs the
    // helper below.
    DWORD KeyParam(HCRYPTKEY hKey, DWORD param)
    {
        DWORD value = 0, len = sizeof(value);
        EXPECT_TRUE(CryptGetKeyParam(hKey, param, reinterpret_cast<BYTE*>(&value), &len, 0));
        return value;
    }

    // Asks for the length first and then for the bytes. A key without salt reports 0 and gives an
    // empty vector, which the tests compare directly.
    std::vector<BYTE> Salt(HCRYPTKEY hKey)
    {
        DWORD len = 0;
        EXPECT_TRUE(CryptGetKeyParam(hKey, KP_SALT, nullptr, &len, 0));
        std::vector<BYTE> salt(len);
        EXPECT_TRUE(CryptGetKeyParam(hKey, KP_SALT, salt.data(), &len, 0));
        return salt;
    }

    // Imports raw key bytes, so a cipher can be tested without any derivation. The blob is the
    // header, a DWORD with the key length, then the key: a 1-byte key makes 8 + 4 + 1 = 13 bytes.
    // The fields are copied with memcpy because the byte vector has no typed layout.
    HCRYPTKEY ImportRc2(HCRYPTPROV hProv, const std::vector<BYTE>& key)
    {
        std::vector<BYTE> blob(sizeof(BLOBHEADER) + sizeof(DWORD) + key.size());
        BLOBHEADER header {PLAINTEXTKEYBLOB, CUR_BLOB_VERSION, 0, CALG_RC2};
        DWORD keyLen = static_cast<DWORD>(key.size());
        std::memcpy(blob.data(), &header, sizeof(header));
        std::memcpy(blob.data() + sizeof(header), &keyLen, sizeof(keyLen));
        std::memcpy(blob.data() + sizeof(header) + sizeof(keyLen), key.data(), key.size());
        HCRYPTKEY hKey = 0;
        EXPECT_TRUE(CryptImportKey(hProv, blob.data(), static_cast<DWORD>(blob.size()), 0, 0, &hKey));
        return hKey;
    }
};

void Rc2Block(const void* ctx, size_t length, uint8_t* dst, const uint8_t* src)
{
    // The same adapter as for the other reference code: cbc_encrypt passes a const void pointer,
    // and arctwo_encrypt wants its own non-const context type.
    arctwo_encrypt(static_cast<arctwo_ctx*>(const_cast<void*>(ctx)), length, dst, src);
}

} // namespace

// ---------------------------------------------------------------------------
// Hashes

TEST_F(CryptApi, Sha1MatchesFips180Vectors)
{
    HCRYPTPROV hProv = Verify(CryptKeyVariant::B);
    EXPECT_EQ(HashHex(hProv, CALG_SHA1, "abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(HashHex(hProv, CALG_SHA1, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    // One million letters, fed as 1000 pieces of 1000. A piece is no multiple of SHA-1's 64-byte
    // block, so the hash has to carry partial blocks from call to call.
    EXPECT_EQ(HashHex(hProv, CALG_SHA1, std::string(1000, 'a'), 1000), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    EXPECT_EQ(HashHex(hProv, CALG_SHA1, ""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(HashHex(hProv, CALG_MD5, "abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(HashHex(hProv, CALG_MD5, ""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_TRUE(CryptReleaseContext(hProv, 0));
}

TEST_F(CryptApi, ReadingTheValueFinishesTheHash)
{
    HCRYPTPROV hProv = Verify(CryptKeyVariant::B);
    HCRYPTHASH hHash = 0;
    ASSERT_TRUE(CryptCreateHash(hProv, CALG_SHA1, 0, 0, &hHash));
    ASSERT_TRUE(CryptHashData(hHash, reinterpret_cast<const BYTE*>("ab"), 2, 0));

    DWORD len = 0;
    // A null buffer only asks for the size. The 10-byte buffer below fails with ERROR_MORE_DATA
    // but still reports the 20 bytes needed. Neither call closes the hash, so "c" can follow "ab"
    // and the digest is that of "abc".
    ASSERT_TRUE(CryptGetHashParam(hHash, HP_HASHVAL, nullptr, &len, 0));
    EXPECT_EQ(len, 20u);
    BYTE small[10];
    len = sizeof(small);
    EXPECT_FALSE(CryptGetHashParam(hHash, HP_HASHVAL, small, &len, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
    EXPECT_EQ(len, 20u);
    // Asking for the length did not finish the hash.
    ASSERT_TRUE(CryptHashData(hHash, reinterpret_cast<const BYTE*>("c"), 1, 0));
    BYTE value[20];
    len = sizeof(value);
    ASSERT_TRUE(CryptGetHashParam(hHash, HP_HASHVAL, value, &len, 0));
    EXPECT_EQ(ToHex(value, 20), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // Once the value has been read, more data is refused, while fixed properties such as the
    // algorithm can still be queried.
    EXPECT_FALSE(CryptHashData(hHash, reinterpret_cast<const BYTE*>("d"), 1, 0));
    EXPECT_EQ(GetLastError(), NTE_BAD_HASH_STATE);

    DWORD alg = 0;
    len = sizeof(alg);
    ASSERT_TRUE(CryptGetHashParam(hHash, HP_ALGID, reinterpret_cast<BYTE*>(&alg), &len, 0));
    EXPECT_EQ(alg, CALG_SHA1);
    EXPECT_TRUE(CryptDestroyHash(hHash));

    HCRYPTHASH hBad = 0;
    // A cipher identifier is no hash algorithm, so no hash object is created.
    EXPECT_FALSE(CryptCreateHash(hProv, CALG_RC2, 0, 0, &hBad));
    EXPECT_EQ(GetLastError(), NTE_BAD_ALGID);
    EXPECT_TRUE(CryptReleaseContext(hProv, 0));
}

// ---------------------------------------------------------------------------
// Ciphers against published vectors

TEST_F(CryptApi, Rc2MatchesRfc2268Vectors)
{
    struct Vector {
        const char* key;
        DWORD ekb;
        const char* plain;
        const char* cipher;
    };
    const Vector vectors[] = {
        {"0000000000000000", 63, "0000000000000000", "ebb773f993278eff"},
        {"ffffffffffffffff", 64, "ffffffffffffffff", "278b27e42e2f0d49"},
        {"3000000000000000", 64, "1000000000000001", "30649edf9be7d2c2"},
        {"88", 64, "0000000000000000", "61a8a244adacccf0"},
        {"88bca90e90875a", 64, "0000000000000000", "6ccf4308974c267f"},
        {"88bca90e90875a7f0f79c384627bafb2", 64, "0000000000000000", "1a807d272bbe5db1"},
        {"88bca90e90875a7f0f79c384627bafb2", 128, "0000000000000000", "2269552ab0f85ca6"},
        {"88bca90e90875a7f0f79c384627bafb216f80a6f85920584c42fceb0be255daf1e", 129, "0000000000000000",
         "5b78d3a43dfff1f1"},
    };
    HCRYPTPROV hProv = Verify(CryptKeyVariant::B);
    for (const Vector& v : vectors) {
        HCRYPTKEY hKey = ImportRc2(hProv, Hex(v.key));
        // The effective length is set apart from the key size. The same 16-byte key appears with
        // 64 and with 128 bits and gives different cipher text, and 63 and 129 show that whole
        // bytes are not required.
        ASSERT_TRUE(CryptSetKeyParam(hKey, KP_EFFECTIVE_KEYLEN, reinterpret_cast<const BYTE*>(&v.ekb), 0));
        EXPECT_EQ(KeyParam(hKey, KP_EFFECTIVE_KEYLEN), v.ekb);
        // One block with a zero IV: CBC's first block is the cipher itself.
        std::vector<BYTE> block = Hex(v.plain);
        DWORD len = 8;
        // The call is not final, so exactly 8 bytes go in and come out without padding.
        ASSERT_TRUE(CryptEncrypt(hKey, 0, FALSE, 0, block.data(), &len, 8));
        EXPECT_EQ(len, 8u);
        EXPECT_EQ(ToHex(block), v.cipher) << v.key << " ekb " << v.ekb;
        // Deciphering with the same key handle starts from a zero IV although a block has just
        // been enciphered. The two directions therefore keep separate chains; with a shared one,
        // the plain text would come back wrong.
        ASSERT_TRUE(CryptDecrypt(hKey, 0, FALSE, 0, block.data(), &len));
        EXPECT_EQ(ToHex(block), v.plain);
        EXPECT_TRUE(CryptDestroyKey(hKey));
    }
    EXPECT_TRUE(CryptReleaseContext(hProv, 0));
}

// The 40-bit rule "first 5 hash bytes, then 11 zero salt bytes" and its
// CRYPT_CREATE_SALT form (salt from the following hash bytes), checked with a
// published RC4 example that feeds the hash value in directly.
TEST_F(CryptApi, Rc4FortyBitSaltedDerivationVector)
{
    const std::vector<BYTE> hashValue = Hex("7340e6e274b8ea399395aa29d638b52a");
    std::vector<BYTE> plain(32);
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = static_cast<BYTE>(i);
    const std::pair<DWORD, const char*> cases[] = {
        {0, "2659de2444fa369c110cbb9db6a2bd24042ee3ba7276f3278dd5b42f56cff8c9"},
        {CRYPT_CREATE_SALT, "47f45de2cc3b871b95bcfc39fb86d305daa291fb80f12a22c3b9ec91dd9faf50"},
    };
    HCRYPTPROV hProv = 0;
    ASSERT_TRUE(CryptAcquireContextA(&hProv, nullptr, MS_DEF_PROV_A, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT));
    for (const auto& [flags, expected] : cases) {
        HCRYPTHASH hHash = 0;
        ASSERT_TRUE(CryptCreateHash(hProv, CALG_MD5, 0, 0, &hHash));
        // Puts the 16 bytes in as the finished hash value, so nothing is hashed and the derivation
        // is tested on its own.
        ASSERT_TRUE(CryptSetHashParam(hHash, HP_HASHVAL, hashValue.data(), 0));
        HCRYPTKEY hKey = 0;
        ASSERT_TRUE(CryptDeriveKey(hProv, CALG_RC4, hHash, flags, &hKey));
        // The salt is not counted in the key length: 40 bits are reported for both cases, although
        // 11 salt bytes complete the 16-byte key. A block length of 0 marks a stream cipher.
        EXPECT_EQ(KeyParam(hKey, KP_KEYLEN), 40u);
        EXPECT_EQ(KeyParam(hKey, KP_BLOCKLEN), 0u);
        std::vector<BYTE> data = plain;
        DWORD len = static_cast<DWORD>(data.size());
        // RC4 output is as long as its input, so the buffer needs no spare room even for a final
        // call. RC2 would need up to 8 bytes more.
        ASSERT_TRUE(CryptEncrypt(hKey, 0, TRUE, 0, data.data(), &len, len));
        EXPECT_EQ(len, 32u);
        EXPECT_EQ(ToHex(data), expected);
        ASSERT_TRUE(CryptDecrypt(hKey, 0, TRUE, 0, data.data(), &len));
        EXPECT_EQ(data, plain);
        CryptDestroyKey(hKey);
        CryptDestroyHash(hHash);
    }
    CryptReleaseContext(hProv, 0);
}

// ---------------------------------------------------------------------------
// Key derivation variants

TEST_F(CryptApi, DerivedKeyShapeFollowsTheVariant)
{
    struct Case {
        CryptKeyVariant variant;
        DWORD flags;
        DWORD keyBits;
        size_t saltBytes;
        DWORD ekb;
    };
    const Case cases[] = {
        {CryptKeyVariant::A, 0, 40, 11, 40},
        {CryptKeyVariant::B, 0, 128, 0, 128},
        {CryptKeyVariant::C, 0, 128, 0, 40},
        {CryptKeyVariant::A, 56u << 16, 56, 0, 40},
        {CryptKeyVariant::A, CRYPT_NO_SALT, 40, 0, 40},
        {CryptKeyVariant::B, 40u << 16, 40, 11, 40},
        {CryptKeyVariant::B, 64u << 16, 64, 0, 64},
        {CryptKeyVariant::C, 64u << 16, 64, 0, 40},
    };
    for (const Case& c : cases) {
        HCRYPTPROV hProv = Verify(c.variant);
        HCRYPTKEY hKey = DeriveFrom(hProv, CALG_RC2, "K", c.flags);
        EXPECT_EQ(KeyParam(hKey, KP_ALGID), CALG_RC2);
        EXPECT_EQ(KeyParam(hKey, KP_BLOCKLEN), 64u);
        EXPECT_EQ(KeyParam(hKey, KP_KEYLEN), c.keyBits);
        EXPECT_EQ(KeyParam(hKey, KP_EFFECTIVE_KEYLEN), c.ekb);
        std::vector<BYTE> salt = Salt(hKey);
        EXPECT_EQ(salt, std::vector<BYTE>(c.saltBytes, 0)) << static_cast<char>(c.variant) << " " << c.flags;
        CryptDestroyKey(hKey);
        CryptReleaseContext(hProv, 0);
    }

    // Lengths the provider does not offer.
    const std::pair<CryptKeyVariant, DWORD> refused[] = {
        {CryptKeyVariant::A, 128u << 16}, {CryptKeyVariant::A, 32u << 16}, {CryptKeyVariant::B, 44u << 16},
        {CryptKeyVariant::B, 136u << 16}, {CryptKeyVariant::B, 0x2},
    };
    // A does not offer 128 or 32 bits. For B, 44 is no whole number of bytes, 136 is over its 128,
    // and 0x2 is a flag that derivation does not accept. All of these report NTE_BAD_FLAGS because
    // the length is passed inside the flags.
    for (const auto& [variant, flags] : refused) {
        HCRYPTPROV hProv = Verify(variant);
        HCRYPTHASH hHash = 0;
        ASSERT_TRUE(CryptCreateHash(hProv, CALG_SHA1, 0, 0, &hHash));
        HCRYPTKEY hKey = 0;
        EXPECT_FALSE(CryptDeriveKey(hProv, CALG_RC2, hHash, flags, &hKey));
        EXPECT_EQ(GetLastError(), NTE_BAD_FLAGS);
        CryptDestroyHash(hHash);
        CryptReleaseContext(hProv, 0);
    }
}

// Each variant's key, rebuilt here from the variant table with nettle alone,
// must encipher exactly as the derived key does.
TEST_F(CryptApi, DerivedRc2KeysMatchTheVariantTable)
{
    const std::string password = "K";
    std::vector<BYTE> hash(SHA1_DIGEST_SIZE);
    sha1_ctx sha;
    sha1_init(&sha);
    sha1_update(&sha, password.size(), reinterpret_cast<const uint8_t*>(password.data()));
    sha1_digest(&sha, hash.size(), hash.data());

    struct Expect {
        CryptKeyVariant variant;
        std::vector<BYTE> key;
        unsigned ekb;
    };
    // Only the first 5 hash bytes count for A, and resize fills the other 11 with zeros. The zeros
    // belong to the 16-byte key: a bare 5-byte key would expand differently.
    std::vector<BYTE> keyA(hash.begin(), hash.begin() + 5);
    keyA.resize(16, 0);
    const std::vector<BYTE> key16(hash.begin(), hash.begin() + 16);
    const Expect expects[] = {
        {CryptKeyVariant::A, keyA, 40},
        {CryptKeyVariant::B, key16, 128},
        {CryptKeyVariant::C, key16, 40},
    };
    std::string plain = "administrator";
    for (const Expect& e : expects) {
        // Reference: RC2-CBC, zero IV, PKCS #5 padding.
        std::vector<BYTE> ref(plain.begin(), plain.end());
        // "administrator" has 13 bytes, so the padded size is (13 / 8 + 1) * 8 = 16 with three
        // bytes of value 3.
        size_t padded = (ref.size() / 8 + 1) * 8;
        ref.resize(padded, static_cast<BYTE>(padded - plain.size()));
        arctwo_ctx ctx;
        arctwo_set_key_ekb(&ctx, e.key.size(), e.key.data(), e.ekb);
        uint8_t iv[8] = {};
        cbc_encrypt(&ctx, Rc2Block, 8, iv, ref.size(), ref.data(), ref.data());

        HCRYPTPROV hProv = Verify(e.variant);
        HCRYPTKEY hKey = DeriveFrom(hProv, CALG_RC2, password);
        std::vector<BYTE> data(plain.begin(), plain.end());
        // Enciphering happens in place and adds padding, so the buffer must be larger than the
        // text. len goes in as 13 and comes back as 16, and the vector is cut to that before
        // comparing.
        data.resize(32);
        DWORD len = static_cast<DWORD>(plain.size());
        ASSERT_TRUE(CryptEncrypt(hKey, 0, TRUE, 0, data.data(), &len, static_cast<DWORD>(data.size())));
        data.resize(len);
        EXPECT_EQ(ToHex(data), ToHex(ref)) << static_cast<char>(e.variant);
        CryptDestroyKey(hKey);
        CryptReleaseContext(hProv, 0);
    }
}

// The environment value is read regardless of case and with surrounding blanks removed. Whatever
// is not exactly one known letter, such as "x" or "AB", falls back to B. A value set in the
// program wins over the environment, and clearing it brings the environment's A back, so the
// lookup is not frozen at first use.
TEST_F(CryptApi, ConfiguredVariantComesFromSettingThenEnvironment)
{
    {
        testsupport::ScopedEnv env("OSTREL_CRYPT_KEY_VARIANT", nullptr);
        EXPECT_EQ(GetCryptKeyVariant(), CryptKeyVariant::B);
    }
    const std::pair<const char*, CryptKeyVariant> values[] = {
        {"A", CryptKeyVariant::A}, {"c", CryptKeyVariant::C}, {" b ", CryptKeyVariant::B},
        {"x", CryptKeyVariant::B}, {"AB", CryptKeyVariant::B}, {"", CryptKeyVariant::B},
    };
    for (const auto& [text, variant] : values) {
        testsupport::ScopedEnv env("OSTREL_CRYPT_KEY_VARIANT", text);
        EXPECT_EQ(GetCryptKeyVariant(), variant) << "'" << text << "'";
    }
    testsupport::ScopedEnv env("OSTREL_CRYPT_KEY_VARIANT", "A");
    SetCryptKeyVariant(CryptKeyVariant::C);
    EXPECT_EQ(GetCryptKeyVariant(), CryptKeyVariant::C);
    SetCryptKeyVariant(std::nullopt);
    EXPECT_EQ(GetCryptKeyVariant(), CryptKeyVariant::A);

    using V = CryptKeyVariant;
    const std::pair<V, std::array<V, 3>> orders[] = {
        {V::A, {V::A, V::B, V::C}}, {V::B, {V::B, V::A, V::C}}, {V::C, {V::C, V::A, V::B}}};
    // The configured variant comes first and the other two follow in alphabetical order, so C
    // gives C, A, B.
    for (const auto& [configured, order] : orders) {
        SetCryptKeyVariant(configured);
        EXPECT_EQ(CryptKeyVariantsToTry(), order);
    }
}

// Without a provider name, the configured variant picks the provider: the base one for A, the
// strong one for B and C. Naming the base provider forces 40-bit keys whatever is configured, and
// the name is matched regardless of case but reported in its standard spelling. The enhanced and
// strong names always give 128-bit keys, and the configured variant then decides only the
// effective length.
TEST_F(CryptApi, ProviderNameFixesTheVariant)
{
    struct Case {
        const char* provider;
        CryptKeyVariant configured;
        DWORD keyBits;
        DWORD ekb;
        const char* name;
    };
    const Case cases[] = {
        {nullptr, CryptKeyVariant::A, 40, 40, MS_DEF_PROV_A},
        {nullptr, CryptKeyVariant::B, 128, 128, MS_STRONG_PROV_A},
        {nullptr, CryptKeyVariant::C, 128, 40, MS_STRONG_PROV_A},
        {MS_DEF_PROV_A, CryptKeyVariant::B, 40, 40, MS_DEF_PROV_A},
        {"microsoft base cryptographic provider v1.0", CryptKeyVariant::C, 40, 40, MS_DEF_PROV_A},
        {MS_ENHANCED_PROV_A, CryptKeyVariant::B, 128, 128, MS_ENHANCED_PROV_A},
        {MS_ENHANCED_PROV_A, CryptKeyVariant::A, 128, 40, MS_ENHANCED_PROV_A},
        {MS_STRONG_PROV_A, CryptKeyVariant::C, 128, 40, MS_STRONG_PROV_A},
    };
    for (const Case& c : cases) {
        SetCryptKeyVariant(c.configured);
        HCRYPTPROV hProv = 0;
        ASSERT_TRUE(CryptAcquireContextA(&hProv, nullptr, c.provider, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT));
        char name[100] = {};
        DWORD len = sizeof(name);
        ASSERT_TRUE(CryptGetProvParam(hProv, PP_NAME, reinterpret_cast<BYTE*>(name), &len, 0));
        EXPECT_STREQ(name, c.name);
        HCRYPTKEY hKey = DeriveFrom(hProv, CALG_RC2, "K");
        EXPECT_EQ(KeyParam(hKey, KP_KEYLEN), c.keyBits) << (c.provider ? c.provider : "default");
        EXPECT_EQ(KeyParam(hKey, KP_EFFECTIVE_KEYLEN), c.ekb);
        CryptDestroyKey(hKey);
        CryptReleaseContext(hProv, 0);
    }
    // A context keeps the variant it was opened with.
    SetCryptKeyVariant(CryptKeyVariant::A);
    HCRYPTPROV hProv = 0;
    ASSERT_TRUE(CryptAcquireContextA(&hProv, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT));
    // Changing the setting after opening has no effect on this context: the key still has the 40
    // bits of A, where B would give 128.
    SetCryptKeyVariant(CryptKeyVariant::B);
    HCRYPTKEY hKey = DeriveFrom(hProv, CALG_RC4, "K");
    EXPECT_EQ(KeyParam(hKey, KP_KEYLEN), 40u);
    CryptDestroyKey(hKey);
    CryptReleaseContext(hProv, 0);

    EXPECT_FALSE(CryptAcquireContextA(&hProv, nullptr, "Some Other Provider", PROV_RSA_FULL, CRYPT_VERIFYCONTEXT));
    EXPECT_EQ(GetLastError(), NTE_KEYSET_NOT_DEF);
    EXPECT_FALSE(CryptAcquireContextA(&hProv, nullptr, nullptr, 24, CRYPT_VERIFYCONTEXT));
    EXPECT_EQ(GetLastError(), NTE_BAD_PROV_TYPE);
}

// ---------------------------------------------------------------------------
// Length rules of CryptEncrypt and CryptDecrypt

TEST_F(CryptApi, EncryptLengthRules)
{
    HCRYPTPROV hProv = Verify(CryptKeyVariant::B);
    HCRYPTKEY hKey = DeriveFrom(hProv, CALG_RC2, "K");

    // A null buffer asks for the output length; a final call always pads.
    for (auto [in, out] : {std::pair<DWORD, DWORD> {0, 8}, {5, 8}, {7, 8}, {8, 16}, {1000, 1008}}) {
        DWORD len = in;
        ASSERT_TRUE(CryptEncrypt(hKey, 0, TRUE, 0, nullptr, &len, 0));
        EXPECT_EQ(len, out) << in;
    }

    BYTE data[16] = "hello";
    DWORD len = 5;
    // The input fits in 5 bytes but the padded block does not. The call reports the 8 bytes needed
    // and must leave the text alone, so that the caller can retry with a larger buffer.
    EXPECT_FALSE(CryptEncrypt(hKey, 0, TRUE, 0, data, &len, 5));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
    EXPECT_EQ(len, 8u);
    EXPECT_STREQ(reinterpret_cast<char*>(data), "hello");  // untouched

    len = 5;
    EXPECT_FALSE(CryptEncrypt(hKey, 0, FALSE, 0, data, &len, sizeof(data)));
    EXPECT_EQ(GetLastError(), NTE_BAD_DATA);  // not final: whole blocks only

    len = 12;
    // This differs from the case above: here the input length itself, 12, is larger than the
    // stated buffer of 8. That is a wrong argument and not a request for more room, so it has its
    // own error.
    EXPECT_FALSE(CryptEncrypt(hKey, 0, TRUE, 0, data, &len, 8));
    EXPECT_EQ(GetLastError(), NTE_BAD_LEN);  // more input than room

    len = 5;
    EXPECT_FALSE(CryptEncrypt(hKey, 0, TRUE, 0x40, data, &len, sizeof(data)));
    EXPECT_EQ(GetLastError(), NTE_BAD_FLAGS);
    EXPECT_FALSE(CryptEncrypt(hKey, 0, TRUE, 0, data, nullptr, sizeof(data)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    // None of the refused calls used the key up; the same 5 bytes now encipher normally into one
    // block.
    ASSERT_TRUE(CryptEncrypt(hKey, 0, TRUE, 0, data, &len, sizeof(data)));
    EXPECT_EQ(len, 8u);
    CryptDestroyKey(hKey);
    CryptReleaseContext(hProv, 0);
}

TEST_F(CryptApi, CbcStateCarriesAcrossCallsAndFinalRestarts)
{
    HCRYPTPROV hProv = Verify(CryptKeyVariant::B);
    HCRYPTKEY hKey = DeriveFrom(hProv, CALG_RC2, "K");
    std::vector<BYTE> plain(24);
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = static_cast<BYTE>(i * 11);

    std::vector<BYTE> oneShot = plain;
    oneShot.resize(32);
    DWORD len = 24;
    // 24 bytes are three whole blocks, so the final call appends a fourth that holds only padding,
    // 32 bytes in all.
    ASSERT_TRUE(CryptEncrypt(hKey, 0, TRUE, 0, oneShot.data(), &len, 32));
    ASSERT_EQ(len, 32u);

    // Same text in pieces: 8 + 16 not final, then an empty final call.
    std::vector<BYTE> pieces = plain;
    pieces.resize(32);
    len = 8;
    ASSERT_TRUE(CryptEncrypt(hKey, 0, FALSE, 0, pieces.data(), &len, 8));
    len = 16;
    ASSERT_TRUE(CryptEncrypt(hKey, 0, FALSE, 0, pieces.data() + 8, &len, 16));
    len = 0;
    // An empty final call is valid and writes just the padding block, chained to the last block of
    // the piece before. That makes the three pieces equal to the single call.
    ASSERT_TRUE(CryptEncrypt(hKey, 0, TRUE, 0, pieces.data() + 24, &len, 8));
    EXPECT_EQ(len, 8u);
    EXPECT_EQ(pieces, oneShot);

    // After the final call the key starts over: the same input gives the same output.
    std::vector<BYTE> again = plain;
    again.resize(32);
    len = 24;
    ASSERT_TRUE(CryptEncrypt(hKey, 0, TRUE, 0, again.data(), &len, 32));
    EXPECT_EQ(again, oneShot);

    // Deciphering in pieces too.
    len = 16;
    // A call that is not final returns everything it was given, as it cannot know about padding.
    // Only the final call strips it, which turns the last 16 bytes into 8.
    ASSERT_TRUE(CryptDecrypt(hKey, 0, FALSE, 0, again.data(), &len));
    EXPECT_EQ(len, 16u);
    len = 16;
    ASSERT_TRUE(CryptDecrypt(hKey, 0, TRUE, 0, again.data() + 16, &len));
    EXPECT_EQ(len, 8u);
    again.resize(24);
    EXPECT_EQ(again, plain);

    // A final call that fails still ends the message.
    std::vector<BYTE> junk(16, 0x5A);
    len = 8;
    // This block moves the deciphering chain away from the zero IV. The final call with 4 bytes
    // then fails, yet resets the chain. Without that reset, the first block of the next message
    // would come out wrong.
    ASSERT_TRUE(CryptDecrypt(hKey, 0, FALSE, 0, junk.data(), &len));
    len = 4;
    EXPECT_FALSE(CryptDecrypt(hKey, 0, TRUE, 0, junk.data(), &len));
    EXPECT_EQ(GetLastError(), NTE_BAD_DATA);
    std::vector<BYTE> fresh = oneShot;
    len = 32;
    ASSERT_TRUE(CryptDecrypt(hKey, 0, TRUE, 0, fresh.data(), &len));
    fresh.resize(len);
    EXPECT_EQ(fresh, plain);
    CryptDestroyKey(hKey);
    CryptReleaseContext(hProv, 0);
}

// The last byte says how many padding bytes there are, from 1 to 8, and each of them must hold
// that same number. So 2, 2 is valid and leaves 6 bytes, 3, 2 is not, and 0 and 9 are out of
// range. Eight bytes of value 8 are a valid empty message.
TEST_F(CryptApi, DecryptChecksEveryPaddingByte)
{
    HCRYPTPROV hProv = Verify(CryptKeyVariant::B);
    HCRYPTKEY hKey = DeriveFrom(hProv, CALG_RC2, "K");
    struct Case {
        std::vector<BYTE> lastBlock;
        bool ok;
        DWORD plainLength;
    };
    const Case cases[] = {
        {{'a', 'b', 'c', 'd', 'e', 'f', 2, 2}, true, 6},
        {{8, 8, 8, 8, 8, 8, 8, 8}, true, 0},
        {{'a', 'b', 'c', 'd', 'e', 'f', 'g', 1}, true, 7},
        {{'a', 'b', 'c', 'd', 'e', 'f', 3, 2}, false, 0},  // 2 claimed, bytes differ
        {{'a', 'b', 'c', 'd', 'e', 3, 2, 3}, false, 0},
        {{'a', 'b', 'c', 'd', 'e', 'f', 'g', 0}, false, 0},
        {{9, 9, 9, 9, 9, 9, 9, 9}, false, 0},
    };
    for (const Case& c : cases) {
        // Encipher the raw block without padding, then decipher it as final.
        std::vector<BYTE> data = c.lastBlock;
        DWORD len = 8;
        ASSERT_TRUE(CryptEncrypt(hKey, 0, FALSE, 0, data.data(), &len, 8));
        len = 8;
        EXPECT_EQ(CryptDecrypt(hKey, 0, TRUE, 0, data.data(), &len), c.ok ? TRUE : FALSE);
        if (c.ok)
            EXPECT_EQ(len, c.plainLength);
        else
            EXPECT_EQ(GetLastError(), NTE_BAD_DATA);
        // The encrypt side was not final: restart it for the next case.
        len = 0;
        BYTE pad[8];
        // An empty final call puts the enciphering chain back to the zero IV. Otherwise the next
        // case would be chained to this one, and deciphering, which starts from zero again, would
        // not return the prepared block.
        ASSERT_TRUE(CryptEncrypt(hKey, 0, TRUE, 0, pad, &len, 8));
    }

    BYTE data[16] = {};
    DWORD len = 12;
    EXPECT_FALSE(CryptDecrypt(hKey, 0, FALSE, 0, data, &len));
    EXPECT_EQ(GetLastError(), NTE_BAD_DATA);
    // An empty final input is an error when deciphering, because even an empty message has one
    // padding block. Enciphering accepts it.
    len = 0;
    EXPECT_FALSE(CryptDecrypt(hKey, 0, TRUE, 0, data, &len));
    EXPECT_EQ(GetLastError(), NTE_BAD_DATA);
    len = 8;
    EXPECT_FALSE(CryptDecrypt(hKey, 0, TRUE, 0, nullptr, &len));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    CryptDestroyKey(hKey);
    CryptReleaseContext(hProv, 0);
}

TEST_F(CryptApi, Rc4IsAStreamThatRestartsOnFinal)
{
    HCRYPTPROV hProv = Verify(CryptKeyVariant::B);
    HCRYPTKEY hKey = DeriveFrom(hProv, CALG_RC4, "K");
    EXPECT_EQ(KeyParam(hKey, KP_KEYLEN), 128u);
    DWORD ekb = 0, len = sizeof(ekb);
    // The effective key length belongs to RC2. An RC4 key answers with a wrong-type error and not
    // with a made-up value.
    EXPECT_FALSE(CryptGetKeyParam(hKey, KP_EFFECTIVE_KEYLEN, reinterpret_cast<BYTE*>(&ekb), &len, 0));
    EXPECT_EQ(GetLastError(), NTE_BAD_TYPE);

    // Three equal texts show the position in the key stream. The first uses stream bytes 0 to 2,
    // the second 3 to 5 and so differs, and the third starts again at 0 because the second call
    // was final.
    BYTE a[3] = {'a', 'b', 'c'}, b[3] = {'a', 'b', 'c'}, c[3] = {'a', 'b', 'c'};
    len = 3;
    ASSERT_TRUE(CryptEncrypt(hKey, 0, FALSE, 0, a, &len, 3));
    EXPECT_EQ(len, 3u);
    ASSERT_TRUE(CryptEncrypt(hKey, 0, TRUE, 0, b, &len, 3));
    EXPECT_NE(std::memcmp(a, b, 3), 0);  // the stream went on
    ASSERT_TRUE(CryptEncrypt(hKey, 0, TRUE, 0, c, &len, 3));
    EXPECT_EQ(std::memcmp(a, c, 3), 0);  // and started over after the final call
    ASSERT_TRUE(CryptDecrypt(hKey, 0, TRUE, 0, c, &len));
    EXPECT_EQ(std::memcmp(c, "abc", 3), 0);
    CryptDestroyKey(hKey);
    CryptReleaseContext(hProv, 0);
}

// Enciphering hashes the text before it is changed, and deciphering hashes it after the padding
// has been removed. Both therefore give the digest of "abc" and never that of the cipher text or
// of the padded block.
TEST_F(CryptApi, EncryptAndDecryptFeedAHash)
{
    HCRYPTPROV hProv = Verify(CryptKeyVariant::B);
    HCRYPTKEY hKey = DeriveFrom(hProv, CALG_RC2, "K");
    HCRYPTHASH hIn = 0, hOut = 0;
    ASSERT_TRUE(CryptCreateHash(hProv, CALG_SHA1, 0, 0, &hIn));
    ASSERT_TRUE(CryptCreateHash(hProv, CALG_SHA1, 0, 0, &hOut));
    BYTE data[16] = {'a', 'b', 'c'};
    DWORD len = 3;
    ASSERT_TRUE(CryptEncrypt(hKey, hIn, TRUE, 0, data, &len, sizeof(data)));
    ASSERT_TRUE(CryptDecrypt(hKey, hOut, TRUE, 0, data, &len));
    for (HCRYPTHASH h : {hIn, hOut}) {
        BYTE value[20];
        DWORD n = sizeof(value);
        ASSERT_TRUE(CryptGetHashParam(h, HP_HASHVAL, value, &n, 0));
        EXPECT_EQ(ToHex(value, 20), "a9993e364706816aba3e25717850c26c9cd0d89d");
        CryptDestroyHash(h);
    }
    CryptDestroyKey(hKey);
    CryptReleaseContext(hProv, 0);
}

// ---------------------------------------------------------------------------
// Handles

TEST_F(CryptApi, BadHandlesFailCleanly)
{
    HCRYPTPROV hProv = Verify(CryptKeyVariant::B);
    HCRYPTHASH hHash = 0;
    ASSERT_TRUE(CryptCreateHash(hProv, CALG_SHA1, 0, 0, &hHash));
    HCRYPTKEY hKey = DeriveFrom(hProv, CALG_RC2, "K");
    // This key and the context below are destroyed at once, to give handles that were valid before
    // and no longer are.
    HCRYPTKEY hDeadKey = DeriveFrom(hProv, CALG_RC2, "K");
    ASSERT_TRUE(CryptDestroyKey(hDeadKey));
    HCRYPTPROV hDeadProv = Verify(CryptKeyVariant::B);
    ASSERT_TRUE(CryptReleaseContext(hDeadProv, 0));

    BYTE data[16] = {};
    DWORD len = 0;
    HCRYPTKEY hOut = 0;
    HCRYPTHASH hOutHash = 0;
    struct Case {
        const char* what;
        std::function<BOOL()> call;
        DWORD error;
    };
    // Each entry breaks one handle and names the error for the kind that was expected:
    // NTE_BAD_KEY, NTE_BAD_HASH or NTE_BAD_UID. A live handle of the wrong kind is refused in the
    // same way as a destroyed or invented one. The lambdas set len themselves, since calls may
    // change it and the cases share the variable.
    const Case cases[] = {
        {"encrypt with 0", [&] { len = 0; return CryptEncrypt(0, 0, TRUE, 0, data, &len, 16); }, NTE_BAD_KEY},
        {"encrypt with a destroyed key", [&] { len = 0; return CryptEncrypt(hDeadKey, 0, TRUE, 0, data, &len, 16); },
         NTE_BAD_KEY},
        {"encrypt with a hash handle", [&] { len = 0; return CryptEncrypt(hHash, 0, TRUE, 0, data, &len, 16); },
         NTE_BAD_KEY},
        {"encrypt with a junk hash", [&] { len = 0; return CryptEncrypt(hKey, 12345, TRUE, 0, data, &len, 16); },
         NTE_BAD_HASH},
        {"decrypt with a provider handle", [&] { len = 8; return CryptDecrypt(hProv, 0, TRUE, 0, data, &len); },
         NTE_BAD_KEY},
        {"destroy a destroyed key", [&] { return CryptDestroyKey(hDeadKey); }, NTE_BAD_KEY},
        {"destroy a junk hash", [&] { return CryptDestroyHash(0xDEADBEEF); }, NTE_BAD_HASH},
        {"hash data into a key handle", [&] { return CryptHashData(hKey, data, 1, 0); }, NTE_BAD_HASH},
        {"release a released context", [&] { return CryptReleaseContext(hDeadProv, 0); }, NTE_BAD_UID},
        {"release 0", [&] { return CryptReleaseContext(0, 0); }, NTE_BAD_UID},
        {"hash on a released context", [&] { return CryptCreateHash(hDeadProv, CALG_SHA1, 0, 0, &hOutHash); },
         NTE_BAD_UID},
        {"derive on a released context", [&] { return CryptDeriveKey(hDeadProv, CALG_RC2, hHash, 0, &hOut); },
         NTE_BAD_UID},
        {"derive from a key handle", [&] { return CryptDeriveKey(hProv, CALG_RC2, hKey, 0, &hOut); }, NTE_BAD_HASH},
        {"derive an unknown algorithm", [&] { return CryptDeriveKey(hProv, 0x6610, hHash, 0, &hOut); },
         NTE_BAD_ALGID},
        {"key param of a junk key", [&] { len = 4; return CryptGetKeyParam(77, KP_KEYLEN, data, &len, 0); },
         NTE_BAD_KEY},
        {"prov param of a junk context", [&] { len = 16; return CryptGetProvParam(77, PP_NAME, data, &len, 0); },
         NTE_BAD_UID},
        {"unknown prov param", [&] { len = 16; return CryptGetProvParam(hProv, 99, data, &len, 0); }, NTE_BAD_TYPE},
        {"user key of a junk context", [&] { return CryptGetUserKey(77, AT_SIGNATURE, &hOut); }, NTE_BAD_UID},
        {"variant of a junk context", [&] { return CryptSetProvKeyVariant(77, CryptKeyVariant::A); }, NTE_BAD_UID},
    };
    for (const Case& c : cases) {
        // Clearing the error first ensures that the value checked below comes from this call and
        // not from the case before.
        SetLastError(0);
        EXPECT_FALSE(c.call()) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
    // The good handles still work.
    len = 3;
    EXPECT_TRUE(CryptEncrypt(hKey, 0, TRUE, 0, data, &len, 16));
    EXPECT_TRUE(CryptDestroyKey(hKey));
    EXPECT_TRUE(CryptDestroyHash(hHash));
    EXPECT_TRUE(CryptReleaseContext(hProv, 0));
}

// A key does not need its context after derivation, so releasing the context first is allowed. The
// key must still be destroyed by itself.
TEST_F(CryptApi, KeysOutliveTheirContext)
{
    HCRYPTPROV hProv = Verify(CryptKeyVariant::B);
    HCRYPTKEY hKey = DeriveFrom(hProv, CALG_RC2, "K");
    ASSERT_TRUE(CryptReleaseContext(hProv, 0));
    BYTE data[16] = {'x'};
    DWORD len = 1;
    EXPECT_TRUE(CryptEncrypt(hKey, 0, TRUE, 0, data, &len, sizeof(data)));
    EXPECT_TRUE(CryptDecrypt(hKey, 0, TRUE, 0, data, &len));
    EXPECT_EQ(len, 1u);
    EXPECT_EQ(data[0], 'x');
    EXPECT_TRUE(CryptDestroyKey(hKey));
}

TEST_F(CryptApi, ImportRefusesMalformedBlobs)
{
    HCRYPTPROV hProv = Verify(CryptKeyVariant::B);
    // The claimed key length and the number of bytes really present are separate arguments, so
    // that a blob can state a length that does not match its content.
    auto blob = [](BYTE type, BYTE version, ALG_ID alg, DWORD keyLen, size_t keyBytes) {
        std::vector<BYTE> b(sizeof(BLOBHEADER) + sizeof(DWORD) + keyBytes, 0x42);
        BLOBHEADER header {type, version, 0, alg};
        std::memcpy(b.data(), &header, sizeof(header));
        std::memcpy(b.data() + sizeof(header), &keyLen, sizeof(keyLen));
        return b;
    };
    struct Case {
        std::vector<BYTE> data;
        DWORD error;
    };
    // The allowed key lengths lie between 1 and 128 bytes. The claimed 0xFFFFFFFF must be caught
    // before it is added to anything: with the 12 bytes in front, a 32-bit sum would wrap round to
    // 11 and look small. A refused blob leaves the key handle at 0.
    const Case cases[] = {
        {blob(PLAINTEXTKEYBLOB, 2, CALG_RC2, 16, 15), NTE_BAD_DATA},          // truncated key
        {blob(PLAINTEXTKEYBLOB, 2, CALG_RC2, 0xFFFFFFFFu, 16), NTE_BAD_LEN},  // absurd length
        {blob(PLAINTEXTKEYBLOB, 2, CALG_RC2, 129, 129), NTE_BAD_LEN},
        {blob(PLAINTEXTKEYBLOB, 2, CALG_RC2, 0, 0), NTE_BAD_LEN},
        {blob(0x1, 2, CALG_RC2, 16, 16), NTE_BAD_TYPE},
        {blob(PLAINTEXTKEYBLOB, 3, CALG_RC2, 16, 16), NTE_BAD_VER},
        {blob(PLAINTEXTKEYBLOB, 2, CALG_SHA1, 16, 16), NTE_BAD_ALGID},
        {std::vector<BYTE>(10, 0), NTE_BAD_DATA},
    };
    for (const Case& c : cases) {
        HCRYPTKEY hKey = 0;
        EXPECT_FALSE(CryptImportKey(hProv, c.data.data(), static_cast<DWORD>(c.data.size()), 0, 0, &hKey));
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(hKey, 0u);
    }
    CryptReleaseContext(hProv, 0);
}

// Eight threads each open, use and close 100 sets of handles at the same time. Passwords differ
// between threads and rounds, for example "p7099" for thread 7 and round 99, so a handle mixed up
// between threads would give wrong text. Results are gathered in an atomic counter and checked
// once after the joins.
TEST_F(CryptApi, HandlesAreSafeAcrossThreads)
{
    std::vector<std::thread> threads;
    std::atomic<int> failures {0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 100; ++i) {
                HCRYPTPROV hProv = 0;
                HCRYPTHASH hHash = 0;
                HCRYPTKEY hKey = 0;
                std::string password = "p" + std::to_string(t * 1000 + i);
                bool ok = CryptAcquireContextA(&hProv, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT) &&
                          CryptCreateHash(hProv, CALG_SHA1, 0, 0, &hHash) &&
                          CryptHashData(hHash, reinterpret_cast<const BYTE*>(password.data()),
                                        static_cast<DWORD>(password.size()), 0) &&
                          CryptDeriveKey(hProv, CALG_RC2, hHash, 0, &hKey);
                BYTE data[24] = {};
                std::memcpy(data, password.data(), password.size());
                DWORD len = static_cast<DWORD>(password.size());
                ok = ok && CryptEncrypt(hKey, 0, TRUE, 0, data, &len, sizeof(data)) &&
                     CryptDecrypt(hKey, 0, TRUE, 0, data, &len) && len == password.size() &&
                     std::memcmp(data, password.data(), len) == 0;
                // The call stands before "&& ok" so that it runs even after a failure. Written the
                // other way round, a failed round would skip the clean-up.
                ok = CryptDestroyKey(hKey) && ok;
                ok = CryptDestroyHash(hHash) && ok;
                ok = CryptReleaseContext(hProv, 0) && ok;
                if (!ok)
                    ++failures;
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(failures, 0);
}

// ---------------------------------------------------------------------------
// Key containers

TEST_F(CryptApi, DefaultContainerMustExistUnlessCreated)
{
    HCRYPTPROV hProv = 0;
    EXPECT_FALSE(CryptAcquireContextA(&hProv, nullptr, nullptr, PROV_RSA_FULL, 0));
    EXPECT_EQ(GetLastError(), NTE_BAD_KEYSET);

    ASSERT_TRUE(CryptAcquireContextA(&hProv, nullptr, nullptr, PROV_RSA_FULL, CRYPT_NEWKEYSET));
    char name[256] = {};
    DWORD len = 0;
    ASSERT_TRUE(CryptGetProvParam(hProv, PP_CONTAINER, nullptr, &len, 0));
    // The reported length includes the terminating zero, hence the 1 added to the name's size. A
    // buffer that is too small gets the same number back together with ERROR_MORE_DATA.
    EXPECT_EQ(len, internal::DefaultKeyContainerName().size() + 1);
    DWORD small = 1;
    EXPECT_FALSE(CryptGetProvParam(hProv, PP_CONTAINER, reinterpret_cast<BYTE*>(name), &small, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
    EXPECT_EQ(small, len);
    ASSERT_TRUE(CryptGetProvParam(hProv, PP_CONTAINER, reinterpret_cast<BYTE*>(name), &len, 0));
    EXPECT_EQ(name, internal::DefaultKeyContainerName());
    CryptReleaseContext(hProv, 0);

    HCRYPTPROV hAgain = 0;
    // Creating is not the same as opening: a container that exists already is an error here. The
    // new container also has no key pairs until CryptGenKey makes them, which is why asking for
    // the signature key gives NTE_NO_KEY.
    EXPECT_FALSE(CryptAcquireContextA(&hAgain, nullptr, nullptr, PROV_RSA_FULL, CRYPT_NEWKEYSET));
    EXPECT_EQ(GetLastError(), NTE_EXISTS);
    ASSERT_TRUE(CryptAcquireContextA(&hAgain, nullptr, MS_DEF_PROV_A, PROV_RSA_FULL, 0));
    HCRYPTKEY hKey = 0;
    EXPECT_FALSE(CryptGetUserKey(hAgain, AT_SIGNATURE, &hKey));
    EXPECT_EQ(GetLastError(), NTE_NO_KEY);
    CryptReleaseContext(hAgain, 0);

    // Deleting returns no handle; the container is gone afterwards.
    HCRYPTPROV hDelete = 99;
    ASSERT_TRUE(CryptAcquireContextA(&hDelete, nullptr, nullptr, PROV_RSA_FULL, CRYPT_DELETEKEYSET));
    EXPECT_EQ(hDelete, 0u);
    EXPECT_FALSE(CryptAcquireContextA(&hAgain, nullptr, nullptr, PROV_RSA_FULL, 0));
    EXPECT_EQ(GetLastError(), NTE_BAD_KEYSET);
    EXPECT_FALSE(CryptAcquireContextA(&hDelete, nullptr, nullptr, PROV_RSA_FULL, CRYPT_DELETEKEYSET));
    EXPECT_EQ(GetLastError(), NTE_BAD_KEYSET);
}

TEST_F(CryptApi, KeyPairsPersistInAPrivateFile)
{
    HCRYPTPROV hProv = 0;
    // No provider is named, so the default variant B selects the strong provider and its 1024-bit
    // pairs, which are 128 bytes in the stored file. The base provider would give 512 bits.
    ASSERT_TRUE(CryptAcquireContextA(&hProv, "backup keys", nullptr, PROV_RSA_FULL, CRYPT_NEWKEYSET));
    HCRYPTKEY hSig = 0, hExch = 0;
    ASSERT_TRUE(CryptGenKey(hProv, AT_SIGNATURE, 0, &hSig));
    ASSERT_TRUE(CryptGenKey(hProv, AT_KEYEXCHANGE, 0, &hExch));
    EXPECT_EQ(KeyParam(hSig, KP_ALGID), CALG_RSA_SIGN);
    EXPECT_EQ(KeyParam(hExch, KP_ALGID), CALG_RSA_KEYX);
    EXPECT_EQ(KeyParam(hSig, KP_KEYLEN), 1024u);
    // Key pairs encipher nothing here.
    BYTE data[16] = {};
    DWORD len = 1;
    EXPECT_FALSE(CryptEncrypt(hExch, 0, TRUE, 0, data, &len, sizeof(data)));
    EXPECT_EQ(GetLastError(), NTE_BAD_KEY);
    CryptDestroyKey(hSig);
    CryptDestroyKey(hExch);
    CryptReleaseContext(hProv, 0);

    std::string path = internal::KeyContainerPath(false, "backup keys");
    // The blank in the name is written as %20 in the file name. The modes checked next keep the
    // file and its folder for the owner alone: 0600 and 0700.
    EXPECT_EQ(path, testsupport::Root() + "/crypto/user/backup%20keys.key");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((testsupport::Root() + "/crypto/user").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    internal::KeyContainerData first;
    ASSERT_EQ(internal::LoadKeyContainer(false, "backup keys", first), 0u);
    EXPECT_EQ(first.vecSignature.size(), 128u);
    EXPECT_EQ(first.vecExchange.size(), 128u);
    EXPECT_NE(first.vecSignature, first.vecExchange);

    // A new context finds both pairs as they were stored.
    ASSERT_TRUE(CryptAcquireContextA(&hProv, "backup keys", nullptr, PROV_RSA_FULL, 0));
    ASSERT_TRUE(CryptGetUserKey(hProv, AT_SIGNATURE, &hSig));
    ASSERT_TRUE(CryptGetUserKey(hProv, AT_KEYEXCHANGE, &hExch));
    CryptDestroyKey(hSig);
    CryptDestroyKey(hExch);
    // Loads the container again after it was opened and both keys were fetched. An equal signature
    // pair shows that this reads the stored keys and does not make new ones.
    internal::KeyContainerData second;
    ASSERT_EQ(internal::LoadKeyContainer(false, "backup keys", second), 0u);
    EXPECT_EQ(second.vecSignature, first.vecSignature);

    // A damaged file is reported, not trusted.
    testsupport::WriteFile("crypto/user/backup%20keys.key", "OstrelKeyContainer 1\nName=backup%20keys\nSignature=zz\n");
    // The context was opened while the file was still good, yet the damage is noticed. So the key
    // pair is read from the file at this call and not kept from opening. Opening the container
    // anew fails with the same error.
    EXPECT_FALSE(CryptGetUserKey(hProv, AT_SIGNATURE, &hSig));
    EXPECT_EQ(GetLastError(), NTE_KEYSET_ENTRY_BAD);
    CryptReleaseContext(hProv, 0);
    EXPECT_FALSE(CryptAcquireContextA(&hProv, "backup keys", nullptr, PROV_RSA_FULL, 0));
    EXPECT_EQ(GetLastError(), NTE_KEYSET_ENTRY_BAD);
}

// Names with slashes, dots or a drive prefix are accepted but must each become one plain file in
// the user folder. The first check asks whether the path starts with that folder. The second looks
// for a further slash after it, where 13 is the length of "/crypto/user/".
TEST_F(CryptApi, ContainerNamesStayInsideTheirFolder)
{
    for (const char* name : {"../../escape", "a/b", ".", "..", "c:\\x"}) {
        HCRYPTPROV hProv = 0;
        ASSERT_TRUE(CryptAcquireContextA(&hProv, name, nullptr, PROV_RSA_FULL, CRYPT_NEWKEYSET)) << name;
        CryptReleaseContext(hProv, 0);
        std::string path = internal::KeyContainerPath(false, name);
        EXPECT_EQ(path.rfind(testsupport::Root() + "/crypto/user/", 0), 0u) << path;
        EXPECT_EQ(path.find('/', testsupport::Root().size() + 13), std::string::npos) << path;
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    }
    HCRYPTPROV hProv = 0;
    // A name of 65 characters is refused as a bad parameter. The two cases below are combinations
    // that contradict each other: a named container with a context that uses none, and creating
    // together with deleting.
    EXPECT_FALSE(CryptAcquireContextA(&hProv, std::string(65, 'n').c_str(), nullptr, PROV_RSA_FULL, CRYPT_NEWKEYSET));
    EXPECT_EQ(GetLastError(), NTE_BAD_KEYSET_PARAM);
    EXPECT_FALSE(CryptAcquireContextA(&hProv, "named", nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT));
    EXPECT_EQ(GetLastError(), NTE_BAD_FLAGS);
    EXPECT_FALSE(CryptAcquireContextA(&hProv, nullptr, nullptr, PROV_RSA_FULL, CRYPT_NEWKEYSET | CRYPT_DELETEKEYSET));
    EXPECT_EQ(GetLastError(), NTE_BAD_FLAGS);
}

// The user's and the machine's stores each have their own default container. One created with
// CRYPT_MACHINE_KEYSET is found only when it is opened with that flag too.
TEST_F(CryptApi, MachineContainersAreSeparate)
{
    HCRYPTPROV hProv = 0;
    ASSERT_TRUE(CryptAcquireContextA(&hProv, nullptr, nullptr, PROV_RSA_FULL, CRYPT_NEWKEYSET | CRYPT_MACHINE_KEYSET));
    CryptReleaseContext(hProv, 0);
    EXPECT_FALSE(CryptAcquireContextA(&hProv, nullptr, nullptr, PROV_RSA_FULL, 0));
    EXPECT_EQ(GetLastError(), NTE_BAD_KEYSET);
    ASSERT_TRUE(CryptAcquireContextA(&hProv, nullptr, nullptr, PROV_RSA_FULL, CRYPT_MACHINE_KEYSET));
    CryptReleaseContext(hProv, 0);
}

// The texts are fixed word for word, including the CR LF and the missing full stop after "Keyset
// does not exist", because the same texts are part of the exception messages compared in the coder
// tests. An unknown code gives an empty string.
TEST_F(CryptApi, MessageTexts)
{
    EXPECT_EQ(CryptMessageText(NTE_BAD_DATA), "Bad Data.\r\n");
    EXPECT_EQ(CryptMessageText(NTE_BAD_KEYSET), "Keyset does not exist\r\n");
    EXPECT_EQ(CryptMessageText(NTE_BAD_LEN), "Bad Length.\r\n");
    EXPECT_EQ(CryptMessageText(NTE_NO_KEY), "Key does not exist.\r\n");
    EXPECT_EQ(CryptMessageText(static_cast<DWORD>(ERROR_MORE_DATA)), "More data is available.\r\n");
    EXPECT_EQ(CryptMessageText(0x12345678u), "");
}
