/*
 * Holds the two halves of the link's cryptography. At log-in, HMAC-SHA256 keyed with the password
 * turns both sides' nonces into the client's MAC, the server's proof and the session key. After
 * that a CSealer on each side encrypts and authenticates messages with ChaCha20-Poly1305, as an
 * 8-byte counter, the ciphertext and the tag. Each sealer counts what it sends and remembers the
 * last counter it accepted, so messages must be opened in the order they were sealed.
 */
#include "LoginCrypto.h"

#include "ByteOrder.h"

#include <nettle/chacha-poly1305.h>
#include <nettle/hmac.h>
#include <nettle/memops.h>

#include <cerrno>
#include <cstring>
#include <sys/random.h>

namespace felvorn {

using namespace win;

namespace {

// The parts are hashed back to back with no separators, so a part of varying length needs its
// length hashed before it, as ClientMac does for the user name.
LoginBlock Hmac(std::string_view key, std::initializer_list<std::span<const BYTE>> parts)
{
    hmac_sha256_ctx ctx;
    hmac_sha256_set_key(&ctx, key.size(), reinterpret_cast<const uint8_t*>(key.data()));
    for (const auto& part : parts)
        hmac_sha256_update(&ctx, part.size(), part.data());
    LoginBlock out{};
    hmac_sha256_digest(&ctx, out.size(), out.data());
    return out;
}

std::span<const BYTE> Bytes(std::string_view text)
{
    return {reinterpret_cast<const BYTE*>(text.data()), text.size()};
}

// Both directions share one key, so the first byte keeps their nonces apart when their counters
// are equal. Bytes 1 to 3 stay zero and the counter fills 4 to 11, low word first: 0x100000002 is
// stored as 2, then 1.
void MakeNonce(bool bServer, ULONGLONG counter, BYTE (&nonce)[CHACHA_POLY1305_NONCE_SIZE])
{
    std::memset(nonce, 0, sizeof(nonce));
    nonce[0] = bServer ? 'R' : 'L';
    byteorder::PutU32(&nonce[4], static_cast<DWORD>(counter));
    byteorder::PutU32(&nonce[8], static_cast<DWORD>(counter >> 32));
}

} // namespace

bool CLoginCrypto::RandomBytes(std::span<BYTE> out)
{
    std::size_t done = 0;
    while (done < out.size()) {
        // getrandom may return fewer bytes than asked for or be interrupted by a signal, hence the
        // loop. On any other error the buffer may be partly filled and must not be used.
        const ssize_t n = getrandom(out.data() + done, out.size() - done, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

LoginBlock CLoginCrypto::ClientMac(std::string_view password, const LoginBlock& serverNonce,
                                   const LoginBlock& clientNonce, WORD wSecurity, std::string_view user)
{
    BYTE security[2];
    byteorder::PutU16(security, wSecurity);
    // The length has to fit one byte, so a longer name is cut: of 300 characters the first 255 are
    // hashed, after a length of 255.
    const BYTE userLength = static_cast<BYTE>(std::min<std::size_t>(user.size(), 255));
    return Hmac(password, {Bytes("felvorn login"), serverNonce, clientNonce, security,
                           std::span<const BYTE>(&userLength, 1), Bytes(user.substr(0, userLength))});
}

LoginBlock CLoginCrypto::ServerProof(std::string_view password, const LoginBlock& serverNonce,
                                     const LoginBlock& clientNonce)
{
    // A label of its own keeps this value different from the client's MAC and the session key,
    // which come from the same password and nonces. Both ends must use the same label and nonce
    // order.
    return Hmac(password, {Bytes("felvorn recorder"), clientNonce, serverNonce});
}

LoginBlock CLoginCrypto::SessionKey(std::string_view password, const LoginBlock& serverNonce,
                                    const LoginBlock& clientNonce)
{
    return Hmac(password, {Bytes("felvorn session"), serverNonce, clientNonce});
}

bool CLoginCrypto::Equal(std::span<const BYTE> a, std::span<const BYTE> b)
{
    // The comparison takes the same time wherever the bytes differ; only a difference in length
    // returns early.
    return a.size() == b.size() && nettle_memeql_sec(a.data(), b.data(), a.size()) != 0;
}

CSealer::CSealer(const LoginBlock& key, bool bServer) : m_key(key), m_bServer(bServer) {}

std::vector<BYTE> CSealer::Seal(BYTE byKind, std::span<const BYTE> plain)
{
    // A nonce must not repeat under one key, so the counter rises before every message, even if
    // the result is never sent.
    const ULONGLONG counter = ++m_qwSendCounter;
    BYTE nonce[CHACHA_POLY1305_NONCE_SIZE];
    MakeNonce(m_bServer, counter, nonce);

    chacha_poly1305_ctx ctx;
    chacha_poly1305_set_key(&ctx, m_key.data());
    chacha_poly1305_set_nonce(&ctx, nonce);
    // The kind is authenticated but not written to the output, so Open must be given the same kind
    // or the tag will not match.
    chacha_poly1305_update(&ctx, 1, &byKind);

    std::vector<BYTE> out(8 + plain.size() + CHACHA_POLY1305_DIGEST_SIZE);
    byteorder::PutU32(&out[0], static_cast<DWORD>(counter));
    byteorder::PutU32(&out[4], static_cast<DWORD>(counter >> 32));
    if (!plain.empty())
        chacha_poly1305_encrypt(&ctx, plain.size(), out.data() + 8, plain.data());
    chacha_poly1305_digest(&ctx, CHACHA_POLY1305_DIGEST_SIZE, out.data() + 8 + plain.size());
    return out;
}

bool CSealer::Open(BYTE byKind, std::span<const BYTE> sealed, std::vector<BYTE>& plain)
{
    if (sealed.size() < OVERHEAD)
        return false;
    const ULONGLONG counter = static_cast<ULONGLONG>(byteorder::GetU32(&sealed[0])) |
                              (static_cast<ULONGLONG>(byteorder::GetU32(&sealed[4])) << 32);
    // Gaps are accepted, repeats and older messages are not: after 5, a 7 opens and a later 6 is
    // refused.
    if (counter <= m_qwLastReceived)
        return false;
    BYTE nonce[CHACHA_POLY1305_NONCE_SIZE];
    // The other side sealed this, so its direction byte is used, not ours.
    MakeNonce(!m_bServer, counter, nonce);

    chacha_poly1305_ctx ctx;
    chacha_poly1305_set_key(&ctx, m_key.data());
    chacha_poly1305_set_nonce(&ctx, nonce);
    chacha_poly1305_update(&ctx, 1, &byKind);

    const std::size_t length = sealed.size() - OVERHEAD;
    std::vector<BYTE> out(length);
    if (length)
        chacha_poly1305_decrypt(&ctx, length, out.data(), sealed.data() + 8);
    BYTE tag[CHACHA_POLY1305_DIGEST_SIZE];
    chacha_poly1305_digest(&ctx, sizeof(tag), tag);
    if (!CLoginCrypto::Equal(tag, sealed.subspan(8 + length, CHACHA_POLY1305_DIGEST_SIZE)))
        return false;
    // Reached only once the tag matches: a message that fails changes neither the counter nor the
    // caller's buffer.
    m_qwLastReceived = counter;
    plain = std::move(out);
    return true;
}

} // namespace felvorn
