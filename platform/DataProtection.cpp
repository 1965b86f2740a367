/*
 * Seals small secrets with ChaCha20-Poly1305 and opens them again. ProtectData lays out marker,
 * nonce, cipher text and tag in one buffer; UnprotectData checks marker and size, deciphers, and
 * returns the text only if the recomputed tag matches. Both take their key from LoadKey and prime
 * the cipher through Start, which keeps the two directions in step. CryptProtectData and
 * CryptUnprotectData wrap them for DATA_BLOB callers and copy the result into malloc memory, which
 * LocalFree wipes and frees.
 */
#include "DataProtection.h"

#include "Crypt.h"
#include "System.h"
#include "internal/KeyContainer.h"

#include <nettle/chacha-poly1305.h>
#include <nettle/memops.h>

#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <new>
#include <string.h>

namespace win {

namespace {

// Stored at the front of a blob and also authenticated in Start, so changing these bytes makes
// existing blobs unreadable.
constexpr BYTE kMarker[4] = {'O', 'P', 'D', '1'};
constexpr size_t kNonce = CHACHA_POLY1305_NONCE_SIZE;
constexpr size_t kTag = CHACHA_POLY1305_DIGEST_SIZE;
// 4 + 12 + 16 = 32 bytes. A 10-byte secret gives a 42-byte blob: nonce at offset 4, cipher text at
// 16, tag at 26.
constexpr size_t kOverhead = sizeof kMarker + kNonce + kTag;
// Far above any secret a program protects; keeps a damaged length harmless.
constexpr size_t kMaxData = 1 << 20;
constexpr char kContainer[] = "OstrelDataProtection";

void Wipe(std::vector<BYTE>& bytes)
{
    // The wipe must come before clear(), which sets the size to 0 but leaves the old bytes in the
    // buffer; explicit_bzero is not optimised away as a plain memset could be.
    if (!bytes.empty())
        explicit_bzero(bytes.data(), bytes.size());
    bytes.clear();
}

// The key for the flags' scope; false with the last error set.
bool LoadKey(DWORD dwFlags, std::vector<BYTE>& key)
{
    // The blob does not record its scope, so unprotecting needs the same
    // CRYPTPROTECT_LOCAL_MACHINE choice as protecting; otherwise the other container's key is used
    // and the tag check fails.
    const bool machine = (dwFlags & CRYPTPROTECT_LOCAL_MACHINE) != 0;
    if (DWORD err = internal::LoadOrCreateContainerSecret(machine, kContainer, CHACHA_POLY1305_KEY_SIZE, key)) {
        SetLastError(err);
        return false;
    }
    return true;
}

// The marker and the caller's entropy are bound to the cipher text.
void Start(chacha_poly1305_ctx& ctx, const std::vector<BYTE>& key, const BYTE* nonce, std::span<const BYTE> entropy)
{
    chacha_poly1305_set_key(&ctx, key.data());
    chacha_poly1305_set_nonce(&ctx, nonce);
    // Associated data has to go in before any text is processed, and in the same order on both
    // sides, or the tags differ.
    chacha_poly1305_update(&ctx, sizeof kMarker, kMarker);
    if (!entropy.empty())
        chacha_poly1305_update(&ctx, entropy.size(), entropy.data());
}

bool HandOut(const std::vector<BYTE>& bytes, DATA_BLOB* out)
{
    // At least one byte is requested because malloc(0) may return null, which would look like lack
    // of memory for an empty secret.
    auto* buffer = static_cast<BYTE*>(std::malloc(bytes.empty() ? 1 : bytes.size()));
    if (!buffer) {
        SetLastError(static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
        return false;
    }
    if (!bytes.empty())
        std::memcpy(buffer, bytes.data(), bytes.size());
    // The caller's blob is written only on success. The cast cannot truncate, as kMaxData bounds
    // both plain texts and blobs far below 4 GiB.
    out->pbData = buffer;
    out->cbData = static_cast<DWORD>(bytes.size());
    return true;
}

std::span<const BYTE> View(const DATA_BLOB* blob)
{
    // A null pointer counts as empty whatever cbData says. For entropy that means none was given;
    // for input data the callers have already rejected a null pointer with a length.
    if (!blob || !blob->pbData)
        return {};
    return {blob->pbData, blob->cbData};
}

} // namespace

bool IsProtectedBlob(std::span<const BYTE> bytes)
{
    // The size test comes first so that memcmp never reads past a short input. A match proves only
    // the form; the tag check in UnprotectData decides whether the content is genuine.
    return bytes.size() >= kOverhead && std::memcmp(bytes.data(), kMarker, sizeof kMarker) == 0;
}

std::optional<std::vector<BYTE>> ProtectData(std::span<const BYTE> data, DWORD dwFlags, std::span<const BYTE> entropy)
{
    if (data.size() > kMaxData) {
        SetLastError(static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        return std::nullopt;
    }
    std::vector<BYTE> key;
    if (!LoadKey(dwFlags, key))
        return std::nullopt;
    std::vector<BYTE> blob(kOverhead + data.size());
    std::memcpy(blob.data(), kMarker, sizeof kMarker);
    BYTE* nonce = blob.data() + sizeof kMarker;
    // Each blob needs a fresh nonce: using one twice under the same key would expose the relation
    // between the two texts and weaken the tag.
    if (!internal::FillRandomBytes(nonce, kNonce)) {
        Wipe(key);
        SetLastError(NTE_FAIL);
        return std::nullopt;
    }
    chacha_poly1305_ctx ctx;
    Start(ctx, key, nonce, entropy);
    if (!data.empty())
        chacha_poly1305_encrypt(&ctx, data.size(), nonce + kNonce, data.data());
    // The digest closes the message, so it comes after all text; it lands directly behind the
    // cipher text.
    chacha_poly1305_digest(&ctx, kTag, nonce + kNonce + data.size());
    explicit_bzero(&ctx, sizeof ctx);
    Wipe(key);
    return blob;
}

std::optional<std::vector<BYTE>> UnprotectData(std::span<const BYTE> blob, DWORD dwFlags,
                                               std::span<const BYTE> entropy)
{
    // IsProtectedBlob guarantees at least kOverhead bytes, so the subtraction on its right cannot
    // wrap around.
    if (!IsProtectedBlob(blob) || blob.size() - kOverhead > kMaxData) {
        SetLastError(static_cast<DWORD>(ERROR_INVALID_DATA));
        return std::nullopt;
    }
    std::vector<BYTE> key;
    if (!LoadKey(dwFlags, key))
        return std::nullopt;
    const BYTE* nonce = blob.data() + sizeof kMarker;
    const size_t length = blob.size() - kOverhead;
    std::vector<BYTE> plain(length);
    chacha_poly1305_ctx ctx;
    Start(ctx, key, nonce, entropy);
    if (length > 0)
        chacha_poly1305_decrypt(&ctx, length, plain.data(), nonce + kNonce);
    BYTE tag[kTag];
    chacha_poly1305_digest(&ctx, kTag, tag);
    explicit_bzero(&ctx, sizeof ctx);
    Wipe(key);
    // Compares in constant time, so the duration does not tell how many leading tag bytes matched.
    const bool ok = memeql_sec(tag, nonce + kNonce + length, kTag) != 0;
    explicit_bzero(tag, sizeof tag);
    if (!ok) {
        // Nothing of an unauthenticated text leaves here.
        Wipe(plain);
        SetLastError(static_cast<DWORD>(ERROR_INVALID_DATA));
        return std::nullopt;
    }
    return plain;
}

BOOL CryptProtectData(const DATA_BLOB* pDataIn, LPCSTR /*szDataDescr*/, const DATA_BLOB* pOptionalEntropy,
                      void* /*pvReserved*/, void* /*pPromptStruct*/, DWORD dwFlags, DATA_BLOB* pDataOut)
{
    if (!pDataIn || !pDataOut || (pDataIn->cbData > 0 && !pDataIn->pbData)) {
        SetLastError(static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        return FALSE;
    }
    std::optional<std::vector<BYTE>> blob = ProtectData(View(pDataIn), dwFlags, View(pOptionalEntropy));
    return blob && HandOut(*blob, pDataOut) ? TRUE : FALSE;
}

BOOL CryptUnprotectData(const DATA_BLOB* pDataIn, LPSTR* ppszDataDescr, const DATA_BLOB* pOptionalEntropy,
                        void* /*pvReserved*/, void* /*pPromptStruct*/, DWORD dwFlags, DATA_BLOB* pDataOut)
{
    if (ppszDataDescr)
        *ppszDataDescr = nullptr; // descriptions are not kept
    if (!pDataIn || !pDataOut || (pDataIn->cbData > 0 && !pDataIn->pbData)) {
        SetLastError(static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        return FALSE;
    }
    std::optional<std::vector<BYTE>> plain = UnprotectData(View(pDataIn), dwFlags, View(pOptionalEntropy));
    if (!plain)
        return FALSE;
    const bool ok = HandOut(*plain, pDataOut);
    // HandOut made its own copy, so the clear text held here is wiped whether or not that
    // succeeded.
    Wipe(*plain);
    return ok ? TRUE : FALSE;
}

void* LocalFree(void* hMem)
{
    // The length is not passed in, so the allocator is asked for it; hMem must therefore be null
    // or a pointer from malloc, as HandOut returns.
    if (hMem)
        explicit_bzero(hMem, malloc_usable_size(hMem));
    std::free(hMem);
    return nullptr;
}

} // namespace win
