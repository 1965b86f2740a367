#pragma once

// The crypto provider the suite's ciphers are written against: CryptoAPI's
// calls, handles, constants and error codes for the one provider type the
// suite uses (PROV_RSA_FULL), on nettle's SHA-1, MD5, RC2 and RC4.
//
// What a CryptoAPI caller sees is kept:
//  - handles are opaque integers; a wrong, destroyed or released handle
//    fails with the provider's error code and never touches memory;
//  - failures return FALSE and leave a code for GetLastError (NTE_* or
//    ERROR_*); CryptMessageText gives the system's text for it;
//  - CryptEncrypt/CryptDecrypt keep Windows' length rules: *pdwDataLen is the
//    input length going in and the output length coming out, dwBufLen is the
//    room of pbData, a null pbData asks for the output length, too little
//    room fails with ERROR_MORE_DATA and the needed length, a block cipher
//    call that is not final must be a whole number of blocks, and the final
//    call pads (PKCS #5) or checks and strips the padding (NTE_BAD_DATA);
//  - a derived or imported block cipher key runs CBC with a zero IV; a final
//    call returns the key to its start state, also when it fails on its data
//    (not when it only asks for more room);
//  - key containers persist: a container and its key pairs live in a small
//    file of their own (mode 0600) under the data root, in crypto/user/ or,
//    with CRYPT_MACHINE_KEYSET, crypto/machine/.
//
// Key derivation from a password hash follows whichever provider Windows
// used as the default for PROV_RSA_FULL on the machine that wrote the data,
// because backups made there must decipher here. That is a setting (see
// CryptKeyVariant below). No key, password or hash value is ever logged.

#include "WinTypes.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace win {

using ALG_ID = UINT;
using HCRYPTPROV = ULONG_PTR;
using HCRYPTKEY = ULONG_PTR;
using HCRYPTHASH = ULONG_PTR;

// Provider types and names.
inline constexpr DWORD PROV_RSA_FULL = 1;
inline constexpr char MS_DEF_PROV_A[] = "Microsoft Base Cryptographic Provider v1.0";
inline constexpr char MS_ENHANCED_PROV_A[] = "Microsoft Enhanced Cryptographic Provider v1.0";
inline constexpr char MS_STRONG_PROV_A[] = "Microsoft Strong Cryptographic Provider";

// CryptAcquireContext flags.
inline constexpr DWORD CRYPT_VERIFYCONTEXT = 0xF0000000u;
inline constexpr DWORD CRYPT_NEWKEYSET = 0x00000008u;
inline constexpr DWORD CRYPT_DELETEKEYSET = 0x00000010u;
inline constexpr DWORD CRYPT_MACHINE_KEYSET = 0x00000020u;
inline constexpr DWORD CRYPT_SILENT = 0x00000040u;

// Algorithm identifiers.
inline constexpr ALG_ID CALG_MD5 = 0x00008003u;
inline constexpr ALG_ID CALG_SHA1 = 0x00008004u;
inline constexpr ALG_ID CALG_SHA = CALG_SHA1;
inline constexpr ALG_ID CALG_RC2 = 0x00006602u;
inline constexpr ALG_ID CALG_RC4 = 0x00006801u;
inline constexpr ALG_ID CALG_RSA_SIGN = 0x00002400u;
inline constexpr ALG_ID CALG_RSA_KEYX = 0x0000A400u;

// Kinds of a container's key pairs (also accepted as CryptGenKey's ALG_ID).
inline constexpr DWORD AT_KEYEXCHANGE = 1;
inline constexpr DWORD AT_SIGNATURE = 2;

// CryptDeriveKey/CryptGenKey flags; the upper 16 bits give the key length in bits.
inline constexpr DWORD CRYPT_EXPORTABLE = 0x00000001u;
inline constexpr DWORD CRYPT_CREATE_SALT = 0x00000004u;
inline constexpr DWORD CRYPT_NO_SALT = 0x00000010u;

// CryptGetProvParam parameters.
inline constexpr DWORD PP_NAME = 4;
inline constexpr DWORD PP_CONTAINER = 6;
inline constexpr DWORD PP_PROVTYPE = 16;

// CryptGetHashParam/CryptSetHashParam parameters.
inline constexpr DWORD HP_ALGID = 1;
inline constexpr DWORD HP_HASHVAL = 2;
inline constexpr DWORD HP_HASHSIZE = 4;

// CryptGetKeyParam/CryptSetKeyParam parameters.
inline constexpr DWORD KP_SALT = 2;
inline constexpr DWORD KP_ALGID = 7;
inline constexpr DWORD KP_BLOCKLEN = 8;
inline constexpr DWORD KP_KEYLEN = 9;
inline constexpr DWORD KP_EFFECTIVE_KEYLEN = 19;

// Key blobs for CryptImportKey.
inline constexpr BYTE PLAINTEXTKEYBLOB = 0x8;
inline constexpr BYTE CUR_BLOB_VERSION = 2;

struct BLOBHEADER {
    BYTE bType;
    BYTE bVersion;
    WORD reserved;
    ALG_ID aiKeyAlg;
};
static_assert(sizeof(BLOBHEADER) == 8);

// Provider error codes, as GetLastError reports them.
inline constexpr DWORD NTE_BAD_UID = 0x80090001u;
inline constexpr DWORD NTE_BAD_HASH = 0x80090002u;
inline constexpr DWORD NTE_BAD_KEY = 0x80090003u;
inline constexpr DWORD NTE_BAD_LEN = 0x80090004u;
inline constexpr DWORD NTE_BAD_DATA = 0x80090005u;
inline constexpr DWORD NTE_BAD_SIGNATURE = 0x80090006u;
inline constexpr DWORD NTE_BAD_VER = 0x80090007u;
inline constexpr DWORD NTE_BAD_ALGID = 0x80090008u;
inline constexpr DWORD NTE_BAD_FLAGS = 0x80090009u;
inline constexpr DWORD NTE_BAD_TYPE = 0x8009000Au;
inline constexpr DWORD NTE_BAD_KEY_STATE = 0x8009000Bu;
inline constexpr DWORD NTE_BAD_HASH_STATE = 0x8009000Cu;
inline constexpr DWORD NTE_NO_KEY = 0x8009000Du;
inline constexpr DWORD NTE_NO_MEMORY = 0x8009000Eu;
inline constexpr DWORD NTE_EXISTS = 0x8009000Fu;
inline constexpr DWORD NTE_PERM = 0x80090010u;
inline constexpr DWORD NTE_NOT_FOUND = 0x80090011u;
inline constexpr DWORD NTE_DOUBLE_ENCRYPT = 0x80090012u;
inline constexpr DWORD NTE_BAD_PROVIDER = 0x80090013u;
inline constexpr DWORD NTE_BAD_PROV_TYPE = 0x80090014u;
inline constexpr DWORD NTE_BAD_PUBLIC_KEY = 0x80090015u;
inline constexpr DWORD NTE_BAD_KEYSET = 0x80090016u;
inline constexpr DWORD NTE_PROV_TYPE_NOT_DEF = 0x80090017u;
inline constexpr DWORD NTE_PROV_TYPE_ENTRY_BAD = 0x80090018u;
inline constexpr DWORD NTE_KEYSET_NOT_DEF = 0x80090019u;
inline constexpr DWORD NTE_KEYSET_ENTRY_BAD = 0x8009001Au;
inline constexpr DWORD NTE_BAD_KEYSET_PARAM = 0x8009001Fu;
inline constexpr DWORD NTE_FAIL = 0x80090020u;

// --- Contexts and key containers -------------------------------------------

// A null container is the user's default container (named after the logon
// user); a null provider is the machine's default provider. Without flags the
// container must exist (else NTE_BAD_KEYSET); CRYPT_NEWKEYSET creates it
// (NTE_EXISTS when it is there); CRYPT_DELETEKEYSET removes it and returns no
// handle; CRYPT_VERIFYCONTEXT opens no container at all.
BOOL CryptAcquireContextA(HCRYPTPROV* phProv, LPCSTR szContainer, LPCSTR szProvider,
                          DWORD dwProvType, DWORD dwFlags);
BOOL CryptReleaseContext(HCRYPTPROV hProv, DWORD dwFlags);

// PP_CONTAINER and PP_NAME give zero-terminated texts, PP_PROVTYPE a DWORD.
BOOL CryptGetProvParam(HCRYPTPROV hProv, DWORD dwParam, BYTE* pbData, DWORD* pdwDataLen,
                       DWORD dwFlags);

// --- Hashes ----------------------------------------------------------------

// CALG_SHA1 and CALG_MD5. Reading HP_HASHVAL, setting it, or deriving a key
// from the hash finishes it: later CryptHashData fails with NTE_BAD_HASH_STATE.
BOOL CryptCreateHash(HCRYPTPROV hProv, ALG_ID Algid, HCRYPTKEY hKey, DWORD dwFlags,
                     HCRYPTHASH* phHash);
BOOL CryptHashData(HCRYPTHASH hHash, const BYTE* pbData, DWORD dwDataLen, DWORD dwFlags);
BOOL CryptGetHashParam(HCRYPTHASH hHash, DWORD dwParam, BYTE* pbData, DWORD* pdwDataLen,
                       DWORD dwFlags);
BOOL CryptSetHashParam(HCRYPTHASH hHash, DWORD dwParam, const BYTE* pbData, DWORD dwFlags);
BOOL CryptDestroyHash(HCRYPTHASH hHash);

// --- Keys ------------------------------------------------------------------

// CALG_RC2 or CALG_RC4 from the first bytes of the hash value, shaped by the
// context's key variant: the default key length, the accepted lengths, the
// salt of 40-bit keys and RC2's effective key length (see CryptKeyVariant).
BOOL CryptDeriveKey(HCRYPTPROV hProv, ALG_ID Algid, HCRYPTHASH hBaseData, DWORD dwFlags,
                    HCRYPTKEY* phKey);

// CALG_RC2/CALG_RC4: a random session key. AT_SIGNATURE/AT_KEYEXCHANGE: a new
// key pair in the context's container, replacing one that was there (kept in
// memory only for a CRYPT_VERIFYCONTEXT context).
BOOL CryptGenKey(HCRYPTPROV hProv, ALG_ID Algid, DWORD dwFlags, HCRYPTKEY* phKey);

// The container's key pair of that kind; NTE_NO_KEY when it has none.
// The suite signs and exchanges nothing with these pairs: enciphering with
// one fails with NTE_BAD_KEY.
BOOL CryptGetUserKey(HCRYPTPROV hProv, DWORD dwKeySpec, HCRYPTKEY* phUserKey);

// PLAINTEXTKEYBLOB only: BLOBHEADER, a DWORD key length, the key bytes
// (RC2 1 to 128 bytes, RC4 1 to 256). No salt.
BOOL CryptImportKey(HCRYPTPROV hProv, const BYTE* pbData, DWORD dwDataLen, HCRYPTKEY hPubKey,
                    DWORD dwFlags, HCRYPTKEY* phKey);

// KP_ALGID, KP_BLOCKLEN (bits; 0 for a stream cipher), KP_KEYLEN (bits, salt
// not counted), KP_SALT (the salt bytes; none is length 0) and, for RC2,
// KP_EFFECTIVE_KEYLEN. Setting KP_EFFECTIVE_KEYLEN (1 to 1024) restarts the key.
BOOL CryptGetKeyParam(HCRYPTKEY hKey, DWORD dwParam, BYTE* pbData, DWORD* pdwDataLen,
                      DWORD dwFlags);
BOOL CryptSetKeyParam(HCRYPTKEY hKey, DWORD dwParam, const BYTE* pbData, DWORD dwFlags);

// hHash, when given, is fed the plain text (before enciphering, after deciphering).
BOOL CryptEncrypt(HCRYPTKEY hKey, HCRYPTHASH hHash, BOOL Final, DWORD dwFlags, BYTE* pbData,
                  DWORD* pdwDataLen, DWORD dwBufLen);
BOOL CryptDecrypt(HCRYPTKEY hKey, HCRYPTHASH hHash, BOOL Final, DWORD dwFlags, BYTE* pbData,
                  DWORD* pdwDataLen);
BOOL CryptDestroyKey(HCRYPTKEY hKey);

// --- Messages --------------------------------------------------------------

// The system message text of a code this layer reports, as FormatMessage gives
// it from the system table (English, ending in "\r\n"); empty for other codes.
std::string CryptMessageText(DWORD dwMessageId);

// --- Key derivation variants -----------------------------------------------

// How CryptDeriveKey turned a password hash into an RC2/RC4 key depended on
// which provider was the Windows default for PROV_RSA_FULL:
//   A  the base provider (40-bit keys): the first 5 hash bytes followed by
//      11 zero salt bytes, a 16-byte key; RC2 effective key length 40.
//   B  the strong provider, later builds (128-bit keys): the first 16 hash
//      bytes, no salt; RC2 effective key length 128 (the key length).
//   C  the strong provider, earlier builds: the first 16 hash bytes; RC2
//      effective key length 40.
// Contexts opened for the default provider derive keys by the configured
// variant; naming the base provider always gives A, naming the enhanced or
// strong provider gives C when the configured variant is A or C, else B.
enum class CryptKeyVariant : char { A = 'A', B = 'B', C = 'C' };

// The configured variant: the value given to SetCryptKeyVariant, else the
// environment variable OSTREL_CRYPT_KEY_VARIANT ("A", "B" or "C", in either
// case), else B. An unreadable environment value counts as unset.
CryptKeyVariant GetCryptKeyVariant();

// Overrides the configured variant for the whole process; nullopt goes back
// to the environment. Contexts already open keep the variant they have.
void SetCryptKeyVariant(std::optional<CryptKeyVariant> variant);

// "A", "B" or "C" in either case, surrounding blanks ignored.
std::optional<CryptKeyVariant> ParseCryptKeyVariant(std::string_view text);

// The order in which to try the variants on data of unknown origin: the
// configured one first, then the others in the order A, B, C.
std::array<CryptKeyVariant, 3> CryptKeyVariantsToTry();

// Extension of this layer: makes the context derive its later keys by the
// given variant, whatever provider it was opened for.
BOOL CryptSetProvKeyVariant(HCRYPTPROV hProv, CryptKeyVariant variant);

} // namespace win
