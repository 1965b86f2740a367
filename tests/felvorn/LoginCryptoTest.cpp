// The log-in proof and the sealing of setup files.

#include "wire/LoginCrypto.h"

#include <gtest/gtest.h>

#include <nettle/hmac.h>

#include <algorithm>

using namespace felvorn;
using win::BYTE;

namespace {

// Checks the log-in proof against an HMAC built separately with nettle, then random nonces, then
// the sealing of messages between a recorder and a library end that share a key. Block gives fixed
// nonces and keys, so those inputs are the same on every run. The sealing test depends on its
// order: one library object opens message after message and remembers what it has already
// accepted.
LoginBlock Block(BYTE fill)
{
    LoginBlock block;
    block.fill(fill);
    return block;
}

} // namespace

TEST(LoginCrypto, MacIsHmacSha256KeyedByThePassword)
{
    const LoginBlock server = Block(1), client = Block(2);
    const LoginBlock mac = CLoginCrypto::ClientMac("secret", server, client, 0x1234, "admin");

    // The same computation spelt out with nettle: label, nonces, code, user.
    hmac_sha256_ctx ctx;
    hmac_sha256_set_key(&ctx, 6, reinterpret_cast<const uint8_t*>("secret"));
    hmac_sha256_update(&ctx, 13, reinterpret_cast<const uint8_t*>("felvorn login"));
    hmac_sha256_update(&ctx, 32, server.data());
    hmac_sha256_update(&ctx, 32, client.data());
    // The code goes in low byte first, 0x1234 as 0x34 then 0x12, written as bytes so the check
    // holds whatever the machine's byte order.
    const uint8_t code[2] = {0x34, 0x12};
    hmac_sha256_update(&ctx, 2, code);
    // The name is preceded by its length in a single byte, 5 for "admin".
    const uint8_t length = 5;
    hmac_sha256_update(&ctx, 1, &length);
    hmac_sha256_update(&ctx, 5, reinterpret_cast<const uint8_t*>("admin"));
    LoginBlock expected;
    hmac_sha256_digest(&ctx, 32, expected.data());
    EXPECT_EQ(mac, expected);

    // Anything changed changes the proof.
    EXPECT_NE(mac, CLoginCrypto::ClientMac("secreT", server, client, 0x1234, "admin"));
    EXPECT_NE(mac, CLoginCrypto::ClientMac("secret", client, server, 0x1234, "admin"));
    EXPECT_NE(mac, CLoginCrypto::ClientMac("secret", server, client, 0x1235, "admin"));
    EXPECT_NE(mac, CLoginCrypto::ClientMac("secret", server, client, 0x1234, "admin2"));
    // Each direction proves something different.
    EXPECT_NE(CLoginCrypto::ServerProof("secret", server, client), mac);
    EXPECT_NE(CLoginCrypto::SessionKey("secret", server, client), CLoginCrypto::ServerProof("secret", server, client));
}

TEST(LoginCrypto, NoncesDiffer)
{
    // Both start as zeros, so a RandomBytes that reported success without writing would leave them
    // equal and fail the test.
    LoginBlock a{}, b{};
    ASSERT_TRUE(CLoginCrypto::RandomBytes(a));
    ASSERT_TRUE(CLoginCrypto::RandomBytes(b));
    EXPECT_NE(a, b);
}

TEST(Sealer, RoundTripHidesTheTextAndRefusesTampering)
{
    const LoginBlock key = CLoginCrypto::SessionKey("pw", Block(3), Block(4));
    CSealer recorder(key, true);
    CSealer library(key, false);
    const std::string text = "admin,password1";
    const std::span<const BYTE> plain(reinterpret_cast<const BYTE*>(text.data()), text.size());

    auto sealed = recorder.Seal(1, plain);
    EXPECT_EQ(sealed.size(), text.size() + CSealer::OVERHEAD);
    EXPECT_EQ(std::search(sealed.begin(), sealed.end(), text.begin(), text.end()), sealed.end());

    std::vector<BYTE> opened;
    // Copied before the first Open, so the replay offers the bytes exactly as sealed.
    auto copy = sealed;
    ASSERT_TRUE(library.Open(1, sealed, opened));
    EXPECT_EQ(std::string(opened.begin(), opened.end()), text);
    // The same message again is a replay.
    EXPECT_FALSE(library.Open(1, copy, opened));

    auto next = recorder.Seal(1, plain);
    auto flipped = next;
    flipped[10] ^= 1;
    EXPECT_FALSE(library.Open(1, flipped, opened));
    EXPECT_FALSE(library.Open(0, next, opened)); // bound to its kind
    // A seal of the library's own direction does not open as the recorder's.
    CSealer otherLibrary(key, false);
    auto own = otherLibrary.Seal(1, plain);
    EXPECT_FALSE(library.Open(1, own, opened));
    // The refused attempts above must not use up this message's turn: it still opens after them.
    EXPECT_TRUE(library.Open(1, next, opened));
    // One byte short of the overhead cannot hold even an empty text.
    EXPECT_FALSE(library.Open(1, std::vector<BYTE>(CSealer::OVERHEAD - 1), opened));
    CSealer wrongKey(Block(9), true);
    EXPECT_FALSE(library.Open(1, wrongKey.Seal(1, plain), opened));
}
