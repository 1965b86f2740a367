#pragma once

// The log-in by challenge and response and the sealing of setup files.
//
// Both ends know the password; it never crosses the wire. The library proves
// it with HMAC-SHA-256 keyed by the password over both nonces, the security
// code and the user name; the recorder proves it back over the nonces in the
// other order of labels, so a stand-in that does not know the password
// cannot pretend to be the recorder. The same key material gives a session
// key that seals setup files (which carry the user list's passwords) with
// ChaCha20-Poly1305.

#include "WinTypes.h"

#include <array>
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace felvorn {

inline constexpr std::size_t LOGIN_KEY_SIZE = 32;
using LoginBlock = std::array<win::BYTE, 32>;

class CLoginCrypto {
public:
    // Unpredictable bytes from the kernel; false when none could be had.
    static bool RandomBytes(std::span<win::BYTE> out);

    static LoginBlock ClientMac(std::string_view password, const LoginBlock& serverNonce,
                                const LoginBlock& clientNonce, win::WORD wSecurity, std::string_view user);
    static LoginBlock ServerProof(std::string_view password, const LoginBlock& serverNonce,
                                  const LoginBlock& clientNonce);
    static LoginBlock SessionKey(std::string_view password, const LoginBlock& serverNonce,
                                 const LoginBlock& clientNonce);

    // Compares without an early exit, so timing tells nothing.
    static bool Equal(std::span<const win::BYTE> a, std::span<const win::BYTE> b);
};

// Seals and opens byte runs under a session key. Each direction has its own
// counter in the nonce; Open accepts only counters above the last one it
// accepted, so a recorded message cannot be played again.
class CSealer {
public:
    // bServer: this end is the recorder (its seals use the recorder's direction).
    CSealer(const LoginBlock& key, bool bServer);

    // Sealed form: 8-byte counter, cipher text, 16-byte tag; the kind is bound in.
    std::vector<win::BYTE> Seal(win::BYTE byKind, std::span<const win::BYTE> plain);
    bool Open(win::BYTE byKind, std::span<const win::BYTE> sealed, std::vector<win::BYTE>& plain);

    static constexpr std::size_t OVERHEAD = 8 + 16;

private:
    LoginBlock m_key;
    bool m_bServer;
    win::ULONGLONG m_qwSendCounter = 0;
    win::ULONGLONG m_qwLastReceived = 0;
};

} // namespace felvorn
