/*
 * These tests check the encoder and decoder classes, and the key generator they depend on, through
 * their public calls and the exact text of their exceptions. Encipher and Decipher run a whole
 * message through a fresh coder, and Reference computes the same cipher text with nettle alone, so
 * a mistake shared by both coders still shows. The ciphers open the default key container, which
 * the CipherCoder fixture creates before each of its tests. The configured key variant and the
 * injected faults are state outside the coders, so the fixtures reset them after each test. The
 * last part covers KeyGenerator: what it stores, which step a failure names, and its use from
 * another process.
 */
#include "Base64Decoder.h"
#include "Base64Encoder.h"
#include "ChildProcess.h"
#include "CryptDecoder.h"
#include "CryptEncoder.h"
#include "KeyGenerator.h"
#include "TempRoot.h"

#include "Crypt.h"
#include "Paths.h"
#include "internal/CryptFaults.h"
#include "internal/KeyContainer.h"

#include <gtest/gtest.h>

#include <nettle/arctwo.h>
#include <nettle/cbc.h>
#include <nettle/sha1.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

using win::CryptKeyVariant;

namespace {

// The second value is the block length in bytes, from which the coder works out its chunk and
// buffer sizes. A coder built without parameters uses RC4 instead.
const DefaultCrypto::Params kRc2 {win::CALG_RC2, 8};
const char kPassphrase[] = "K";

// Builds the full exception text, so labels, tabs and line ends are compared too. The code is
// hexadecimal without leading zeros: error 87 appears as "57". System messages bring their own CR
// LF, so a text such as "Bad Data.\r\n" is followed by a second line end.
std::string CryptoText(const char* operation, const char* code, const char* message)
{
    return std::string("\r\n오류모듈\t  : ") + operation + "\r\n오류메시지 : (0x" + code + ")\t" + message + "\r\n";
}

// Takes the whole output of a cipher and checks the contract on the way: Get reports as many bytes
// as Available promised, and the queue is empty afterwards. A second Drain without a new Process
// therefore gives an empty string.
std::string Drain(DefaultCrypto& cipher)
{
    std::string out(static_cast<size_t>(cipher.Available()), '\0');
    EXPECT_EQ(cipher.Get(reinterpret_cast<unsigned char*>(out.data())), static_cast<int>(out.size()));
    EXPECT_EQ(cipher.Available(), 0);
    return out;
}

// The overload for the Base64 coders. Unlike the one above, it checks neither the returned count
// nor that the queue is empty.
std::string Drain(Coder& coder)
{
    std::string out(static_cast<size_t>(coder.Available()), '\0');
    coder.Get(reinterpret_cast<unsigned char*>(out.data()));
    return out;
}

// Makes repeatable binary data. As 13 is odd, the values repeat only after 256 bytes, and since
// 1000 is no multiple of 256, chunks do not start alike: byte 0 is 5, byte 1000 is 205. Byte 39 is
// zero, so longer data also shows that nothing stops at a terminator.
std::string Bytes(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 13 + 5) & 0xFF);
    return s;
}

// Passes the string as one complete message. The coder cuts it into chunks itself and treats the
// last one as final, so two calls make two messages and not one long one.
void Process(DefaultCrypto& cipher, const std::string& data)
{
    cipher.processBlock(reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
}

// The variant goes in before the password because the key depends on both. With nullopt, the coder
// falls back on the configured variant. Bad input or an injected fault leaves this function as a
// CryptoException.
std::string Encipher(const std::string& plain, std::optional<CryptKeyVariant> variant = std::nullopt)
{
    CryptEncoder encoder(kRc2);
    encoder.SetKeyVariant(variant);
    encoder.SetPassword(kPassphrase);
    Process(encoder, plain);
    return Drain(encoder);
}

// Mirrors Encipher and needs the same variant to get the text back. A wrong key is normally
// noticed only by the padding check at the end, which throws.
std::string Decipher(const std::string& cipher, std::optional<CryptKeyVariant> variant = std::nullopt)
{
    CryptDecoder decoder(kRc2);
    decoder.SetKeyVariant(variant);
    decoder.SetPassword(kPassphrase);
    Process(decoder, cipher);
    return Drain(decoder);
}

// What the variant table says the cipher text must be: SHA-1 of the
// passphrase, the variant's key bytes and effective length, RC2-CBC with a
// zero IV and PKCS #5 padding in one pass, all with nettle directly.
void Rc2Block(const void* ctx, size_t length, uint8_t* dst, const uint8_t* src)
{
    // nettle's CBC routine passes the context as a const void pointer, while arctwo_encrypt takes
    // a non-const arctwo_ctx, so the call needs this adapter. Enciphering reads the key schedule
    // without changing it.
    arctwo_encrypt(static_cast<arctwo_ctx*>(const_cast<void*>(ctx)), length, dst, src);
}

std::string Reference(const std::string& plain, CryptKeyVariant variant)
{
    uint8_t hash[SHA1_DIGEST_SIZE];
    sha1_ctx sha;
    sha1_init(&sha);
    sha1_update(&sha, std::strlen(kPassphrase), reinterpret_cast<const uint8_t*>(kPassphrase));
    sha1_digest(&sha, sizeof(hash), hash);
    uint8_t key[16] = {};
    // Variant A keeps 5 hash bytes and leaves the other 11 at zero; B and C take the first 16 of
    // the 20 SHA-1 bytes. The key is 16 bytes long in each case, zeros included.
    std::memcpy(key, hash, variant == CryptKeyVariant::A ? 5 : 16);
    arctwo_ctx ctx;
    // B and C share their key bytes and differ only in the effective length, 128 against 40 bits.
    // That alone gives different cipher text.
    arctwo_set_key_ekb(&ctx, 16, key, variant == CryptKeyVariant::B ? 128 : 40);
    std::string data = plain;
    // Padding is added even to whole blocks: 5 bytes become 8 with three bytes of value 3, and 8
    // bytes become 16 with eight bytes of value 8. The fill value must come from plain.size(),
    // since data has its new size by then.
    size_t padded = (data.size() / 8 + 1) * 8;
    data.resize(padded, static_cast<char>(padded - plain.size()));
    uint8_t iv[8] = {};
    auto* p = reinterpret_cast<uint8_t*>(data.data());
    cbc_encrypt(&ctx, Rc2Block, 8, iv, data.size(), p, p);
    return data;
}

// Runs the action and returns the message of the expected exception type. Another type passes
// through and fails the test, and the fallback text matches no expected message, so a missing
// exception is seen as well.
template <typename E>
std::string TextOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const E& e) {
        return e.GetMessage();
    }
    return "(no exception)";
}

std::string CryptoTextOf(const std::function<void()>& action)
{
    return TextOf<DefaultCrypto::CryptoException>(action);
}

class CipherCoder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // As the backup dialog does before any coding: the default container must exist.
        KeyGenerator generator;
    }

    // Both settings outlive the coder objects. A variant or a pending fault left behind would
    // change the results of whichever test runs next.
    void TearDown() override
    {
        win::SetCryptKeyVariant(std::nullopt);
        win::internal::ClearCryptFailures();
    }
};

const CryptKeyVariant kVariants[] = {CryptKeyVariant::A, CryptKeyVariant::B, CryptKeyVariant::C};

} // namespace

// The chunk is the largest multiple of the block length within 1000, and the buffer holds one
// block more for padding. For length 7 that is 142 * 7 = 994 and 994 + 7 = 1001. RC4 adds no
// padding, so its two sizes are equal.
TEST_F(CipherCoder, ChunkAndBufferSizes)
{
    CryptEncoder rc2(kRc2);
    EXPECT_EQ(rc2.GetChunkSize(), 1000);
    EXPECT_EQ(rc2.GetBufferSize(), 1008);
    CryptEncoder rc4;
    EXPECT_EQ(rc4.GetChunkSize(), 1000);
    EXPECT_EQ(rc4.GetBufferSize(), 1000);
    CryptDecoder odd(DefaultCrypto::Params {win::CALG_RC2, 7});
    EXPECT_EQ(odd.GetChunkSize(), 994);
    EXPECT_EQ(odd.GetBufferSize(), 1001);
    EXPECT_EQ(rc2.GetKeyBlobLength(), 0);

    // The constructor itself refuses lengths that cannot give a chunk: zero, a negative number,
    // and 1001, which is more than the 1000 bytes a chunk may hold.
    for (int bad : {0, -8, 1001}) {
        EXPECT_EQ(CryptoTextOf([&] { CryptEncoder e(DefaultCrypto::Params {win::CALG_RC2, bad}); }),
                  CryptoText("DefaultCrypto", "80090004", "Bad Length.\r\n"))
            << bad;
    }
}

// The output is (n / 8 + 1) * 8 bytes whatever the number of chunks. The cases sit around the
// chunk border: 999 gives 1000, 1000 gives 1008 because a whole padding block is added, and 3500
// gives 437 * 8 + 8 = 3504.
TEST_F(CipherCoder, Rc2OutputLengthsFollowTheChunking)
{
    const std::pair<size_t, size_t> cases[] = {
        {0, 8}, {1, 8}, {7, 8}, {8, 16}, {999, 1000}, {1000, 1008}, {1001, 1008},
        {1999, 2000}, {2000, 2008}, {2001, 2008}, {3500, 3504},
    };
    for (const auto& [in, out] : cases) {
        std::string plain = Bytes(in);
        std::string cipher = Encipher(plain);
        EXPECT_EQ(cipher.size(), out) << in;
        // Chunking changes nothing: the CBC chain runs on across the calls.
        EXPECT_EQ(cipher, Reference(plain, CryptKeyVariant::B)) << in;
        EXPECT_EQ(Decipher(cipher), plain) << in;
    }
}

// Each text is deciphered twice, first with the configured variant and then with the setting
// cleared and the variant passed in. The setting has to be put back before the next text, because
// Encipher relies on it.
TEST_F(CipherCoder, EachVariantRoundTripsAndMatchesItsTable)
{
    const std::string texts[] = {"", "admin", "administrator", std::string(29, 'z'), Bytes(2500)};
    for (CryptKeyVariant variant : kVariants) {
        win::SetCryptKeyVariant(variant);
        for (const std::string& text : texts) {
            std::string cipher = Encipher(text);  // the configured variant
            EXPECT_EQ(cipher, Reference(text, variant)) << static_cast<char>(variant) << " " << text.size();
            EXPECT_EQ(Decipher(cipher), text);
            // Naming the variant explicitly gives the same.
            win::SetCryptKeyVariant(std::nullopt);
            EXPECT_EQ(Decipher(cipher, variant), text);
            win::SetCryptKeyVariant(variant);
        }
    }
}

// Tries the six pairs of different variants for each of three texts. A wrong key can still produce
// valid padding by chance, roughly once in 256 tries, so the check filters but does not prove. Key
// and IV are fixed, which makes these results repeatable; a new text may happen to hit such a
// case.
TEST_F(CipherCoder, WrongVariantFailsThePaddingCheck)
{
    for (const char* text : {"admin", "1234", "operator"}) {
        for (CryptKeyVariant written : kVariants) {
            std::string cipher = Encipher(text, written);
            for (CryptKeyVariant tried : kVariants) {
                if (tried == written)
                    continue;
                try {
                    Decipher(cipher, tried);
                    ADD_FAILURE() << text << " written " << static_cast<char>(written) << " read "
                                  << static_cast<char>(tried);
                } catch (const DefaultCrypto::CryptoException& e) {
                    EXPECT_EQ(e.GetErrorCode(), win::NTE_BAD_DATA);
                    EXPECT_EQ(e.GetMessage(), CryptoText("CryptDecrypt", "80090005", "Bad Data.\r\n"));
                }
            }
        }
    }
}

// How a restore reads a field of unknown origin: the configured variant
// first, then the others, accepting valid padding, at most 29 bytes, no zero.
TEST_F(CipherCoder, DataOfAnotherVariantIsFoundByTryingInOrder)
{
    std::string cipher = Encipher("operator", CryptKeyVariant::A);
    win::SetCryptKeyVariant(CryptKeyVariant::B);
    std::vector<CryptKeyVariant> tried;
    std::string found;
    // With B configured the order is B, A, C. B throws on the padding, A succeeds and ends the
    // loop, so C is never tried and the recorded list has two entries.
    for (CryptKeyVariant variant : win::CryptKeyVariantsToTry()) {
        tried.push_back(variant);
        try {
            std::string plain = Decipher(cipher, variant);
            // Valid padding alone may be chance, so length and content are checked as well. A text
            // that fails here is passed over and the loop goes on to the next variant.
            if (plain.size() <= 29 && plain.find('\0') == std::string::npos) {
                found = plain;
                break;
            }
        } catch (const DefaultCrypto::CryptoException&) {
        }
    }
    EXPECT_EQ(found, "operator");
    EXPECT_EQ(tried, (std::vector<CryptKeyVariant> {CryptKeyVariant::B, CryptKeyVariant::A}));
}

TEST_F(CipherCoder, BackupFieldCodingRoundTrips)
{
    // Enciphered with RC2, then Base64 with line breaks, as a backup field.
    auto encodeField = [](const std::string& text) {
        std::string cipher = Encipher(text);
        Base64Encoder encoder(true);
        encoder.Put(reinterpret_cast<const unsigned char*>(cipher.data()), static_cast<int>(cipher.size()));
        encoder.Flush();
        return Drain(encoder);
    };
    auto decodeField = [](const std::string& coded) {
        Base64Decoder decoder;
        decoder.Put(reinterpret_cast<const unsigned char*>(coded.data()), static_cast<int>(coded.size()));
        decoder.Flush();
        return Decipher(Drain(decoder));
    };
    std::string longest(29, 'n');
    std::string coded = encodeField(longest);
    EXPECT_EQ(coded.size(), 45u);  // 32 cipher bytes: 44 characters and the line feed
    EXPECT_EQ(coded.back(), '\n');
    EXPECT_EQ(decodeField(coded), longest);

    // Even an empty text gives one padding block: 8 cipher bytes become 12 Base64 characters, and
    // the line feed makes 13.
    std::string empty = encodeField("");
    EXPECT_EQ(empty.size(), 13u);
    EXPECT_EQ(decodeField(empty), "");
    EXPECT_EQ(decodeField(encodeField("관리자")), "관리자");

    // Trailing CR LF from a text file changes nothing.
    EXPECT_EQ(decodeField(coded.substr(0, 44) + "\r\n"), longest);
}

// Output belongs to the latest run only: after two calls, just the 8 bytes for "abc" are waiting.
// The comparison with Reference also shows that the second run started from a zero IV and did not
// continue the first one's chain.
TEST_F(CipherCoder, ProcessBlockReplacesEarlierOutput)
{
    CryptEncoder encoder(kRc2);
    encoder.SetPassword(kPassphrase);
    Process(encoder, "first text");
    Process(encoder, "abc");
    EXPECT_EQ(encoder.Available(), 8);
    std::string cipher = Drain(encoder);
    EXPECT_EQ(cipher, Reference("abc", CryptKeyVariant::B));

    // A null buffer copies nothing and keeps the output.
    Process(encoder, "abc");
    EXPECT_EQ(encoder.Get(nullptr), 0);
    EXPECT_EQ(encoder.Available(), 8);
    encoder.Clear();
    EXPECT_EQ(encoder.Available(), 0);

    // A second password replaces the key.
    CryptDecoder decoder(kRc2);
    decoder.SetPassword("other");
    decoder.SetPassword(kPassphrase);
    Process(decoder, cipher);
    EXPECT_EQ(Drain(decoder), "abc");
}

// A stream cipher keeps the length, so 2345 bytes stay 2345. The data spans three chunks, which
// means the decoder has to follow the key stream across chunk borders just as the encoder did.
TEST_F(CipherCoder, Rc4DefaultRoundTrips)
{
    CryptEncoder encoder;
    encoder.SetPassword(kPassphrase);
    std::string plain = Bytes(2345);
    Process(encoder, plain);
    std::string cipher = Drain(encoder);
    EXPECT_EQ(cipher.size(), plain.size());
    EXPECT_NE(cipher, plain);
    CryptDecoder decoder;
    decoder.SetPassword(kPassphrase);
    Process(decoder, cipher);
    EXPECT_EQ(Drain(decoder), plain);
}

TEST_F(CipherCoder, CipherFailuresNameTheCall)
{
    // No password: there is no key.
    EXPECT_EQ(CryptoTextOf([] {
                  CryptEncoder encoder(kRc2);
                  encoder.processBlock(reinterpret_cast<const unsigned char*>("x"), 1);
              }),
              CryptoText("CryptEncrypt", "80090003", "Bad Key.\r\n"));
    // Cipher text that is not a whole number of blocks.
    EXPECT_EQ(CryptoTextOf([] { Decipher(std::string(12, 'x')); }),
              CryptoText("CryptDecrypt", "80090005", "Bad Data.\r\n"));
    // Nothing to decipher: no padding block.
    EXPECT_EQ(CryptoTextOf([] { Decipher(""); }), CryptoText("CryptDecrypt", "80090005", "Bad Data.\r\n"));
    // A negative length is rejected as an invalid parameter, error 87 or hexadecimal 57, even
    // though a valid key is present.
    EXPECT_EQ(CryptoTextOf([] {
                  CryptEncoder encoder(kRc2);
                  encoder.SetPassword(kPassphrase);
                  encoder.processBlock(reinterpret_cast<const unsigned char*>("x"), -1);
              }),
              CryptoText("CryptEncrypt", "57", "The parameter is incorrect.\r\n"));

    struct Injected {
        const char* call;
        const char* operation;
        win::DWORD error;
        const char* code;
        const char* message;
    };
    const Injected cases[] = {
        {"CryptCreateHash", "CryptCreateHash", win::NTE_NO_MEMORY, "8009000E",
         "Insufficient memory available for the operation.\r\n"},
        {"CryptHashData", "CryptHashData", win::NTE_BAD_HASH_STATE, "8009000C",
         "Hash not valid for use in specified state.\r\n"},
        {"CryptDeriveKey", "CryptDeriveKey", win::NTE_BAD_FLAGS, "80090009", "Invalid flags specified.\r\n"},
    };
    // Each round breaks a later step on the way from password to key: creating the hash, feeding
    // it, deriving the key. The exception has to name the step that failed.
    for (const Injected& c : cases) {
        win::internal::FailCryptCall(c.call, c.error);
        std::string text = CryptoTextOf([] {
            CryptDecoder decoder(kRc2);
            decoder.SetPassword(kPassphrase);
        });
        EXPECT_EQ(text, CryptoText(c.operation, c.code, c.message));
    }

    // A failure partway through: what was queued before it stays until the
    // next run, and the next run starts from the key's beginning.
    CryptEncoder encoder(kRc2);
    encoder.SetPassword(kPassphrase);
    // The last argument is the number of calls to let through first. With 2500 bytes the first
    // chunk of 1000 succeeds and the second fails, which leaves 1000 bytes queued. The fault fires
    // once, so the next run works without clearing it.
    win::internal::FailCryptCall("CryptEncrypt", win::NTE_FAIL, 1);
    EXPECT_EQ(CryptoTextOf([&] { Process(encoder, Bytes(2500)); }),
              CryptoText("CryptEncrypt", "80090020", "An internal error occurred.\r\n"));
    EXPECT_EQ(encoder.Available(), 1000);
    Process(encoder, "abc");
    EXPECT_EQ(Drain(encoder), Reference("abc", CryptKeyVariant::B));

    CryptDecoder decoder(kRc2);
    decoder.SetPassword(kPassphrase);
    // The 2004 bytes split into 1000, 1000 and 4, and the last piece is no whole block. The good
    // run after it shows that the decoder's chain went back to the start despite the failure.
    EXPECT_EQ(CryptoTextOf([&] { Process(decoder, Bytes(2004)); }),
              CryptoText("CryptDecrypt", "80090005", "Bad Data.\r\n"));
    Process(decoder, Reference("abc", CryptKeyVariant::B));
    EXPECT_EQ(Drain(decoder), "abc");
}

// A second release does nothing. Without handles, processing reports a bad key, and SetPassword
// alone makes the coder usable again, with the same output as a fresh one.
TEST_F(CipherCoder, ReleasedHandlesFailCleanly)
{
    CryptEncoder encoder(kRc2);
    encoder.SetPassword(kPassphrase);
    encoder.ReleaseHandles();
    encoder.ReleaseHandles();
    EXPECT_EQ(CryptoTextOf([&] { Process(encoder, "abc"); }), CryptoText("CryptEncrypt", "80090003", "Bad Key.\r\n"));
    encoder.SetPassword(kPassphrase);
    Process(encoder, "abc");
    EXPECT_EQ(Drain(encoder), Reference("abc", CryptKeyVariant::B));
}

// The text must also be reachable through the Exception base and what(), as for callers that catch
// only the base type.
TEST_F(CipherCoder, ExceptionIsAnException)
{
    DefaultCrypto::CryptoException e("CryptDecrypt", win::NTE_BAD_DATA);
    const Exception& base = e;
    EXPECT_EQ(std::string(base.what()), CryptoText("CryptDecrypt", "80090005", "Bad Data.\r\n"));
    EXPECT_EQ(e.GetErrorCode(), win::NTE_BAD_DATA);
    // A code the system has no text for still names the call and the code.
    DefaultCrypto::CryptoException unknown("CryptEncrypt", 0x1234);
    EXPECT_EQ(unknown.GetMessage(), CryptoText("CryptEncrypt", "1234", ""));
}

// ---------------------------------------------------------------------------
// Without a key container

TEST(CipherWithoutContainer, ContextNeedsTheDefaultContainer)
{
    EXPECT_EQ(CryptoTextOf([] { CryptEncoder encoder(kRc2); }),
              CryptoText("CryptAcquireContext", "80090016", "Keyset does not exist\r\n"));
    // The key generator creates it; then the ciphers work.
    KeyGenerator generator;
    EXPECT_EQ(Decipher(Encipher("admin")), "admin");
}

// ---------------------------------------------------------------------------
// KeyGenerator

namespace {

class KeyGen : public ::testing::Test {
protected:
    void TearDown() override { win::internal::ClearCryptFailures(); }
};

} // namespace

// The generator is destroyed before the file is read, so the check sees what was stored and not
// what an open object holds. Comparing the file text before and after the second run shows that
// existing key pairs are neither replaced nor rewritten.
TEST_F(KeyGen, CreatesTheDefaultContainerWithBothKeyPairsOnce)
{
    std::string name = win::internal::DefaultKeyContainerName();
    std::string path = win::internal::KeyContainerPath(false, name);
    {
        KeyGenerator generator;
        EXPECT_EQ(generator.GetContainerName(), name);
    }
    win::internal::KeyContainerData first;
    ASSERT_EQ(win::internal::LoadKeyContainer(false, name, first), 0u);
    EXPECT_EQ(first.vecSignature.size(), 64u);  // the base provider's 512-bit pairs
    EXPECT_EQ(first.vecExchange.size(), 64u);
    std::string before = testsupport::ReadFile("crypto/user/" + path.substr(path.rfind('/') + 1));
    ASSERT_FALSE(before.empty());

    // A second run finds everything in place and changes nothing.
    { KeyGenerator again; }
    EXPECT_EQ(testsupport::ReadFile("crypto/user/" + path.substr(path.rfind('/') + 1)), before);
}

// Runs in the child process that the next test starts. It prints the container name as one line
// for the parent to read, and std::endl flushes it at once.
TEST_CHILD_MAIN(keygen)
{
    KeyGenerator generator;
    std::cout << generator.GetContainerName() << std::endl;
    return 0;
}

TEST_F(KeyGen, ContainerMadeByAnotherProcessIsUsedHere)
{
    auto child = testsupport::StartChild("keygen");
    std::string line = testsupport::ReadChildLine(*child);
    ASSERT_TRUE(child->waitForFinished(10000));
    EXPECT_EQ(child->exitCode(), 0);
    EXPECT_EQ(line, win::internal::DefaultKeyContainerName());

    // Flags of 0 open an existing container without creating one, so success here depends on what
    // the child stored. Both key pairs are then asked for separately.
    win::HCRYPTPROV hProv = 0;
    ASSERT_TRUE(win::CryptAcquireContextA(&hProv, nullptr, nullptr, win::PROV_RSA_FULL, 0));
    win::HCRYPTKEY hKey = 0;
    EXPECT_TRUE(win::CryptGetUserKey(hProv, win::AT_SIGNATURE, &hKey));
    win::CryptDestroyKey(hKey);
    EXPECT_TRUE(win::CryptGetUserKey(hProv, win::AT_KEYEXCHANGE, &hKey));
    win::CryptDestroyKey(hKey);
    win::CryptReleaseContext(hProv, 0);
    EXPECT_EQ(Decipher(Encipher("admin")), "admin");
}

// The skip count picks which of two equal calls fails. The generator looks for the signature key
// and creates it, then does the same for the exchange key, so skip 0 hits the signature step and
// skip 1 the exchange step. The operation texts differ per step and keep their trailing line ends.
TEST_F(KeyGen, FailuresNameTheStep)
{
    struct Case {
        const char* call;
        unsigned skip;
        win::DWORD error;
        std::string expected;
    };
    const Case cases[] = {
        {"CryptGetProvParam", 0, win::NTE_BAD_TYPE,
         CryptoText("CryptGetProvParam", "8009000A", "Invalid type specified.\r\n")},
        {"CryptGetUserKey", 0, win::NTE_BAD_KEYSET,
         CryptoText("CryptGetUserKey\n", "80090016", "Keyset does not exist\r\n")},
        {"CryptGenKey", 0, win::NTE_FAIL, CryptoText("CryptGenKey(,,,AT_SIGNATURE,)", "80090020",
                                                     "An internal error occurred.\r\n")},
        {"CryptGetUserKey", 1, win::NTE_BAD_KEYSET,
         CryptoText("An error other than NTE_NO_KEY occurred.\n", "80090016", "Keyset does not exist\r\n")},
        {"CryptGenKey", 1, win::NTE_PERM,
         CryptoText("Error occurred attempting to create an exchange key.\r\n", "80090010", "Access denied.\r\n")},
        {"CryptAcquireContext", 0, win::NTE_BAD_KEYSET_PARAM,
         CryptoText("CryptAcquireContext", "8009001F", "The Keyset parameter is invalid.\r\n")},
    };
    for (const Case& c : cases) {
        // Start each case from a fresh container so that the keys are missing.
        win::HCRYPTPROV hDelete = 0;
        // The result is ignored, as there may be no container to delete. This must come before the
        // fault is injected; in the CryptAcquireContext case the delete call would otherwise use
        // the fault up.
        win::CryptAcquireContextA(&hDelete, nullptr, nullptr, win::PROV_RSA_FULL, win::CRYPT_DELETEKEYSET);
        win::internal::FailCryptCall(c.call, c.error, c.skip);
        EXPECT_EQ(CryptoTextOf([] { KeyGenerator generator; }), c.expected) << c.call << " " << c.skip;
        win::internal::ClearCryptFailures();
    }
}

TEST_F(KeyGen, UnwritableKeyStoreFailsToCreateTheContainer)
{
    // The folder the containers go in is taken by a file.
    testsupport::WriteFile("crypto", "not a folder");
    EXPECT_EQ(CryptoTextOf([] { KeyGenerator generator; }),
              CryptoText("CryptAcquireContext", "80090020", "An internal error occurred.\r\n"));
}

// The message box blocks processBlock until it is closed, so a timer running in the box's own
// event loop has to read the text and accept it. The timer polls every 10 ms and gives up after 10
// seconds. It is stopped before the locals it refers to go away.
TEST_F(KeyGen, ProcessBlockOnlyTellsTheUser)
{
    KeyGenerator generator;
    QString text, title;
    QTimer timer;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            text = box->text();
            title = box->windowTitle();
            box->accept();
        } else if (clock.elapsed() > 10000) {
            timer.stop();
        }
    });
    timer.start(10);
    generator.processBlock(reinterpret_cast<const unsigned char*>("abc"), 3);
    timer.stop();
    EXPECT_EQ(text.toStdString(), "processBlock()은 class KeySetGenerator 함수가 아닙니다.");
    EXPECT_EQ(title.toStdString(), "KeyGenerator::processBlock()");
    EXPECT_EQ(generator.Available(), 0);
}
