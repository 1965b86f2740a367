#pragma once

// The platform's data protection, for secrets a program must read back in
// the clear later (a dial-up account's password): CryptProtectData and
// CryptUnprotectData. A blob is a marker, a random nonce, the cipher text
// and its tag (ChaCha20-Poly1305), under a 256-bit key that lives in a key
// container of the crypto provider (a 0600 file under the data root's
// crypto/ folder), made on first use. A blob made for the local machine
// uses the machine container, any other the user's. A changed blob, another
// machine's blob or the wrong optional entropy fails to unprotect; nothing
// is logged.

#include "WinTypes.h"

#include <optional>
#include <span>
#include <vector>

namespace win {

struct DATA_BLOB {
    DWORD cbData;
    BYTE* pbData;
};

inline constexpr DWORD CRYPTPROTECT_UI_FORBIDDEN = 0x1;
inline constexpr DWORD CRYPTPROTECT_LOCAL_MACHINE = 0x4;

// Out blobs are allocated here and freed with LocalFree. Failures return
// FALSE with GetLastError: ERROR_INVALID_PARAMETER, ERROR_INVALID_DATA (not
// a blob or not this key's), NTE_* from the key container.
BOOL CryptProtectData(const DATA_BLOB* pDataIn, LPCSTR szDataDescr, const DATA_BLOB* pOptionalEntropy,
                      void* pvReserved, void* pPromptStruct, DWORD dwFlags, DATA_BLOB* pDataOut);
BOOL CryptUnprotectData(const DATA_BLOB* pDataIn, LPSTR* ppszDataDescr, const DATA_BLOB* pOptionalEntropy,
                        void* pvReserved, void* pPromptStruct, DWORD dwFlags, DATA_BLOB* pDataOut);
// Frees what CryptProtectData and CryptUnprotectData handed out (wiped).
void* LocalFree(void* hMem);

// The same for C++ callers; std::nullopt on failure (GetLastError says why).
std::optional<std::vector<BYTE>> ProtectData(std::span<const BYTE> data, DWORD dwFlags,
                                             std::span<const BYTE> entropy = {});
std::optional<std::vector<BYTE>> UnprotectData(std::span<const BYTE> blob, DWORD dwFlags,
                                               std::span<const BYTE> entropy = {});
// True when the bytes start with the blob marker (a protected value, not
// an older plain one).
bool IsProtectedBlob(std::span<const BYTE> bytes);

} // namespace win
