/*
 * Provides the Windows CryptoAPI calls on top of nettle: RC2 and RC4 session keys, SHA-1 and MD5
 * hashes, and key pairs held in containers. A caller acquires a context, feeds a hash, derives a
 * key from it (or generates or imports one) and then encrypts or decrypts in place. Handles lead
 * through three tables to shared objects, each with its own mutex. The context's variant sets the
 * allowed key lengths and RC2's effective length, which are copied into a key when it is made.
 * Failing calls set the last error and return FALSE; tests can arm such failures by function name.
 */
#include "Crypt.h"

#include "System.h"
#include "internal/CryptFaults.h"
#include "internal/KeyContainer.h"

#include <nettle/arcfour.h>
#include <nettle/arctwo.h>
#include <nettle/cbc.h>
#include <nettle/md5.h>
#include <nettle/sha1.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <strings.h>
#include <sys/random.h>

namespace win {

namespace {

constexpr DWORD kRc2BlockBytes = ARCTWO_BLOCK_SIZE;
constexpr DWORD kSaltBytes = 11;      // what a 40-bit key is padded with to 16 bytes
constexpr DWORD kMaxHashBytes = SHA1_DIGEST_SIZE;

BOOL Fail(DWORD error)
{
    SetLastError(error);
    return FALSE;
}

// ---------------------------------------------------------------------------
// Objects behind the handles

struct Provider {
    std::mutex mutex;
    std::string strName;        // what PP_NAME reports
    std::string strContainer;   // empty for a verify context
    bool bMachine = false;
    bool bVerify = false;
    CryptKeyVariant variant = CryptKeyVariant::B;
    // A verify context has no container; its key pairs live as long as it does.
    std::vector<BYTE> vecSignature;
    std::vector<BYTE> vecExchange;

    // The vectors hold key bytes, so they are overwritten before their memory goes back to the
    // heap. explicit_bzero is used because a plain memset on dying memory may be optimised away.
    ~Provider()
    {
        if (!vecSignature.empty())
            explicit_bzero(vecSignature.data(), vecSignature.size());
        if (!vecExchange.empty())
            explicit_bzero(vecExchange.data(), vecExchange.size());
    }
};

// The running contexts and the finished digest sit in one plain block so that ~Hash can wipe them
// together. Only the context that matches the algorithm is initialised and used.
struct HashState {
    sha1_ctx sha1;
    md5_ctx md5;
    BYTE value[kMaxHashBytes];
};

struct Hash {
    std::mutex mutex;
    ALG_ID alg = 0;
    bool bFinished = false;
    HashState state {};

    DWORD Size() const { return alg == CALG_SHA1 ? SHA1_DIGEST_SIZE : MD5_DIGEST_SIZE; }

    void Update(const BYTE* data, size_t length)
    {
        if (alg == CALG_SHA1)
            sha1_update(&state.sha1, length, data);
        else
            md5_update(&state.md5, length, data);
    }

    // Closes the hash and keeps the digest in state.value. nettle's digest functions reset their
    // context, so a second call would produce the digest of empty input; bFinished prevents that
    // and lets the value be read or used for a key many times. It also leaves a value put in by
    // CryptSetHashParam untouched. The caller holds the hash's mutex.
    void Finish()
    {
        if (bFinished)
            return;
        if (alg == CALG_SHA1)
            sha1_digest(&state.sha1, SHA1_DIGEST_SIZE, state.value);
        else
            md5_digest(&state.md5, MD5_DIGEST_SIZE, state.value);
        bFinished = true;
    }

    ~Hash() { explicit_bzero(&state, sizeof(state)); }
};

// Everything secret about a key, in one plain block so that it can be wiped whole.
struct KeyMaterial {
    // Large enough for the longest RC4 key nettle takes, 256 bytes. For a salted 40-bit key the
    // first 5 bytes are the key and the next 11 the salt, which makes keyLen 16.
    BYTE key[256];          // the bytes the cipher is keyed with: key, then salt
    DWORD keyLen;
    BYTE salt[16];
    DWORD saltLen;
    arctwo_ctx rc2Encrypt;
    arctwo_ctx rc2Decrypt;
    // CBC chaining state. nettle writes the last ciphertext block back here, which is what lets a
    // message be processed over several calls.
    BYTE ivEncrypt[kRc2BlockBytes];
    BYTE ivDecrypt[kRc2BlockBytes];
    arcfour_ctx rc4Encrypt;
    arcfour_ctx rc4Decrypt;
};

struct Key {
    std::mutex mutex;
    ALG_ID alg = 0;       // CALG_RC2, CALG_RC4, CALG_RSA_SIGN or CALG_RSA_KEYX
    DWORD keyBits = 0;    // KP_KEYLEN: the salt is not counted
    DWORD ekb = 0;        // RC2's effective key length
    // True while a message is under way in that direction. Cleared, it makes the next call key the
    // cipher again and start from a zero IV; the cipher state itself is left as it was until then.
    bool bEncryptStarted = false;
    bool bDecryptStarted = false;
    KeyMaterial m {};

    bool IsSymmetric() const { return alg == CALG_RC2 || alg == CALG_RC4; }
    bool IsBlockCipher() const { return alg == CALG_RC2; }

    void Restart()
    {
        bEncryptStarted = false;
        bDecryptStarted = false;
    }

    ~Key() { explicit_bzero(&m, sizeof(m)); }
};

// nettle's mode functions take a cipher of one fixed shape.
void Rc2EncryptBlocks(const void* ctx, size_t length, uint8_t* dst, const uint8_t* src)
{
    // The context passed in is the key's own arctwo_ctx, which is not a const object, so casting
    // the const away is legal.
    arctwo_encrypt(static_cast<arctwo_ctx*>(const_cast<void*>(ctx)), length, dst, src);
}

void Rc2DecryptBlocks(const void* ctx, size_t length, uint8_t* dst, const uint8_t* src)
{
    arctwo_decrypt(static_cast<arctwo_ctx*>(const_cast<void*>(ctx)), length, dst, src);
}

// Each direction keeps its own cipher state, keyed afresh at a message's first call.
void StartCipher(Key& key, bool& bStarted, arctwo_ctx& rc2, BYTE (&iv)[kRc2BlockBytes], arcfour_ctx& rc4)
{
    // In the middle of a message the cipher must carry on: keying again would restart the RC4
    // stream and throw away the CBC chain. The caller holds the key's mutex.
    if (bStarted)
        return;
    if (key.alg == CALG_RC2) {
        // Key length and effective length are separate: a 128-bit key under variant C is set with
        // 16 key bytes and an ekb of 40.
        arctwo_set_key_ekb(&rc2, key.m.keyLen, key.m.key, key.ekb);
        std::memset(iv, 0, sizeof(iv));
    } else {
        arcfour_set_key(&rc4, key.m.keyLen, key.m.key);
    }
    bStarted = true;
}

void StartEncrypt(Key& key)
{
    StartCipher(key, key.bEncryptStarted, key.m.rc2Encrypt, key.m.ivEncrypt, key.m.rc4Encrypt);
}

void StartDecrypt(Key& key)
{
    StartCipher(key, key.bDecryptStarted, key.m.rc2Decrypt, key.m.ivDecrypt, key.m.rc4Decrypt);
}

// ---------------------------------------------------------------------------
// Handle tables. One counter serves all three, so a handle of one kind is
// never valid as another, and handles are never reused.

std::atomic<ULONG_PTR> g_nNextHandle {0x1000};

// Maps handles to shared objects. The table's mutex protects only the map; the content of an
// object is protected by the object's own mutex, taken after Find has returned.
template <typename T>
class HandleTable {
public:
    ULONG_PTR Add(std::shared_ptr<T> object)
    {
        // The first handle is 0x1000, the next 0x1004, whichever table asks. Zero is therefore
        // free to mean "no handle", as CryptEncrypt and CryptDecrypt use it for the hash.
        ULONG_PTR handle = g_nNextHandle.fetch_add(4);
        std::lock_guard lock(m_mutex);
        m_map.emplace(handle, std::move(object));
        return handle;
    }

    // Returns a shared reference, not a raw pointer, so a call already working on an object keeps
    // it alive when another thread destroys the handle meanwhile.
    std::shared_ptr<T> Find(ULONG_PTR handle)
    {
        std::lock_guard lock(m_mutex);
        auto it = m_map.find(handle);
        return it == m_map.end() ? nullptr : it->second;
    }

    std::shared_ptr<T> Remove(ULONG_PTR handle)
    {
        std::lock_guard lock(m_mutex);
        auto it = m_map.find(handle);
        if (it == m_map.end())
            return nullptr;
        // The object is moved out and returned, so its destructor, which wipes the secrets, runs
        // in the caller after the table's mutex is released, or later if another call still holds
        // a reference.
        auto object = std::move(it->second);
        m_map.erase(it);
        return object;
    }

private:
    std::mutex m_mutex;
    std::unordered_map<ULONG_PTR, std::shared_ptr<T>> m_map;
};

HandleTable<Provider>& Providers()
{
    static HandleTable<Provider> table;
    return table;
}

HandleTable<Hash>& Hashes()
{
    static HandleTable<Hash> table;
    return table;
}

HandleTable<Key>& Keys()
{
    static HandleTable<Key> table;
    return table;
}

// ---------------------------------------------------------------------------
// Fault injection

struct ArmedFailure {
    // Compared with the name given to CRYPT_FAULT_POINT, which has no A suffix:
    // "CryptAcquireContext", not "CryptAcquireContextA".
    std::string strFunction;
    DWORD dwError;
    unsigned nSkip;
};

std::mutex g_faultMutex;
std::vector<ArmedFailure> g_vecFailures;
std::atomic<bool> g_bFailuresArmed {false};

// Returns from the enclosing function, so it fits only functions returning BOOL. It stands first
// in the calls that use it, before arguments are looked at or anything is changed, so an injected
// failure leaves no half-done work.
#define CRYPT_FAULT_POINT(name)                                     \
    do {                                                            \
        DWORD injected_ = 0;                                        \
        if (internal::TakeCryptFailure(name, injected_))            \
            return Fail(injected_);                                 \
    } while (0)

// ---------------------------------------------------------------------------
// Small helpers

bool RandomBytes(BYTE* out, size_t length)
{
    return internal::FillRandomBytes(out, length);
}

// Windows' rule for handing out a variable-length value.
BOOL CopyOut(const void* value, DWORD length, BYTE* pbData, DWORD* pdwDataLen)
{
    // A null buffer asks for the length only and succeeds. A buffer that is too small fails but
    // still reports the need: for a 20-byte SHA-1 value and a 16-byte buffer, *pdwDataLen becomes
    // 20 and nothing is copied. On success *pdwDataLen is set to the length really used.
    if (!pbData) {
        *pdwDataLen = length;
        return TRUE;
    }
    if (*pdwDataLen < length) {
        *pdwDataLen = length;
        return Fail(static_cast<DWORD>(ERROR_MORE_DATA));
    }
    if (length)
        std::memcpy(pbData, value, length);
    *pdwDataLen = length;
    return TRUE;
}

BOOL CopyOutDword(DWORD value, BYTE* pbData, DWORD* pdwDataLen)
{
    return CopyOut(&value, sizeof(value), pbData, pdwDataLen);
}

// Zero means that no override is set, so no variant may have the value 0.
std::atomic<char> g_cVariantOverride {0};

// What a variant allows and gives for RC2/RC4 session keys.
struct KeyRule {
    DWORD defaultBits;
    DWORD minBits;
    DWORD maxBits;
};

KeyRule RuleFor(CryptKeyVariant variant)
{
    // Variant A takes 40 to 56 bits and gives 40 when no length is asked for; B and C take 40 to
    // 128 and give 128.
    if (variant == CryptKeyVariant::A)
        return {40, 40, 56};
    return {128, 40, 128};
}

// RC2's effective key length as the provider of that variant sets it.
DWORD EffectiveBitsFor(CryptKeyVariant variant, DWORD keyBits)
{
    // Only variant B lets RC2's effective length follow the key; A and C hold it at 40 bits
    // whatever the key's length. The cap of 1024 is the largest effective length RC2 has.
    if (variant == CryptKeyVariant::B)
        return std::min<DWORD>(keyBits, 1024);
    return 40;
}

// The key length asked for in the upper 16 bits of the flags, checked against the rule.
bool SessionKeyBits(CryptKeyVariant variant, DWORD dwFlags, DWORD& bits)
{
    KeyRule rule = RuleFor(variant);
    // For example, flags of 0x00380000 ask for 56 bits, which variant A accepts; 0x00800000 asks
    // for 128, which A refuses and B and C accept; 0x003C0000 asks for 60, refused because it is
    // not whole bytes. With zero in the upper half the rule's default is used.
    bits = dwFlags >> 16;
    if (bits == 0)
        bits = rule.defaultBits;
    return bits >= rule.minBits && bits <= rule.maxBits && bits % 8 == 0;
}

bool SameText(const char* a, const char* b)
{
    return ::strcasecmp(a, b) == 0;
}

CryptKeyVariant VariantOf(Provider& provider)
{
    // Copied under the lock because CryptSetProvKeyVariant may change it from another thread.
    // Callers work with this one copy, so key length and effective length come from the same
    // variant.
    std::lock_guard lock(provider.mutex);
    return provider.variant;
}

// The checks every Crypt*Param call starts with, in Windows' order; null (with
// the error set) when one fails.
template <typename T>
std::shared_ptr<T> FindForParam(HandleTable<T>& table, ULONG_PTR handle, DWORD badHandle, DWORD dwFlags)
{
    // The handle is checked before the flags, so a call with both wrong reports the bad handle.
    auto object = table.Find(handle);
    if (!object) {
        Fail(badHandle);
        return nullptr;
    }
    if (dwFlags != 0) {
        Fail(NTE_BAD_FLAGS);
        return nullptr;
    }
    return object;
}

// The checks CryptEncrypt and CryptDecrypt start with; FALSE (with the error
// set) when one fails.
BOOL FindCipherObjects(HCRYPTKEY hKey, HCRYPTHASH hHash, DWORD dwFlags, const DWORD* pdwDataLen,
                       std::shared_ptr<Key>& key, std::shared_ptr<Hash>& hash)
{
    if (!pdwDataLen)
        return Fail(static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    key = Keys().Find(hKey);
    if (!key)
        return Fail(NTE_BAD_KEY);
    // The hash is optional: with a zero handle the pointer stays null and the callers skip
    // hashing. A handle that is given but unknown is an error.
    if (hHash && !(hash = Hashes().Find(hHash)))
        return Fail(NTE_BAD_HASH);
    if (dwFlags != 0)
        return Fail(NTE_BAD_FLAGS);
    return TRUE;
}

} // namespace

// ---------------------------------------------------------------------------
// Fault injection

namespace internal {

void FailCryptCall(std::string_view function, DWORD error, unsigned skip)
{
    std::lock_guard lock(g_faultMutex);
    // Entries add up, even for the same function, and are used in the order they were armed.
    g_vecFailures.push_back({std::string(function), error, skip});
    g_bFailuresArmed = true;
}

void ClearCryptFailures()
{
    std::lock_guard lock(g_faultMutex);
    g_vecFailures.clear();
    g_bFailuresArmed = false;
}

bool TakeCryptFailure(std::string_view function, DWORD& error)
{
    // Keeps ordinary calls from taking the global mutex when no failure is armed.
    if (!g_bFailuresArmed.load(std::memory_order_relaxed))
        return false;
    std::lock_guard lock(g_faultMutex);
    for (auto it = g_vecFailures.begin(); it != g_vecFailures.end(); ++it) {
        if (it->strFunction != function)
            continue;
        // The first entry for the function decides alone. With skip 2, two calls pass and count it
        // down, the third fails and removes the entry; a later entry for the same function starts
        // counting only then.
        if (it->nSkip > 0) {
            --it->nSkip;
            return false;
        }
        error = it->dwError;
        g_vecFailures.erase(it);
        // Once the last entry is used up the flag drops, and later calls take the quick way out
        // again.
        g_bFailuresArmed = !g_vecFailures.empty();
        return true;
    }
    return false;
}

} // namespace internal

// ---------------------------------------------------------------------------
// Key derivation variants

std::optional<CryptKeyVariant> ParseCryptKeyVariant(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    // Exactly one letter must be left after trimming, so " b " gives B, while "AB" and an empty
    // text give no value.
    if (text.size() != 1)
        return std::nullopt;
    switch (text[0]) {
    case 'A': case 'a': return CryptKeyVariant::A;
    case 'B': case 'b': return CryptKeyVariant::B;
    case 'C': case 'c': return CryptKeyVariant::C;
    default: return std::nullopt;
    }
}

CryptKeyVariant GetCryptKeyVariant()
{
    // The override comes first, then the environment, then B. The environment is read again at
    // each call that gets this far, and a value that can't be parsed counts as not set.
    if (char c = g_cVariantOverride.load())
        return static_cast<CryptKeyVariant>(c);
    if (const char* env = std::getenv("OSTREL_CRYPT_KEY_VARIANT"))
        if (auto variant = ParseCryptKeyVariant(env))
            return *variant;
    return CryptKeyVariant::B;
}

void SetCryptKeyVariant(std::optional<CryptKeyVariant> variant)
{
    // Passing no value removes the override, so the environment or the default applies again.
    g_cVariantOverride = variant ? static_cast<char>(*variant) : 0;
}

std::array<CryptKeyVariant, 3> CryptKeyVariantsToTry()
{
    CryptKeyVariant first = GetCryptKeyVariant();
    // The configured variant goes first and the others follow in alphabetical order: with C
    // configured the result is C, A, B.
    std::array<CryptKeyVariant, 3> order {first, first, first};
    size_t n = 1;
    for (CryptKeyVariant v : {CryptKeyVariant::A, CryptKeyVariant::B, CryptKeyVariant::C})
        if (v != first)
            order[n++] = v;
    return order;
}

BOOL CryptSetProvKeyVariant(HCRYPTPROV hProv, CryptKeyVariant variant)
{
    auto provider = Providers().Find(hProv);
    if (!provider)
        return Fail(NTE_BAD_UID);
    if (variant != CryptKeyVariant::A && variant != CryptKeyVariant::B && variant != CryptKeyVariant::C)
        return Fail(static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    std::lock_guard lock(provider->mutex);
    // Affects only keys made through this context from now on; existing keys keep the effective
    // length they were given.
    provider->variant = variant;
    return TRUE;
}

// ---------------------------------------------------------------------------
// Contexts

BOOL CryptAcquireContextA(HCRYPTPROV* phProv, LPCSTR szContainer, LPCSTR szProvider, DWORD dwProvType,
                          DWORD dwFlags)
{
    CRYPT_FAULT_POINT("CryptAcquireContext");
    if (!phProv)
        return Fail(static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    if (dwProvType != PROV_RSA_FULL)
        return Fail(NTE_BAD_PROV_TYPE);
    constexpr DWORD known = CRYPT_VERIFYCONTEXT | CRYPT_NEWKEYSET | CRYPT_DELETEKEYSET | CRYPT_MACHINE_KEYSET |
                            CRYPT_SILENT;
    // Compared with the whole mask, not just tested for nonzero, because in the Windows API this
    // flag is made of several bits.
    const bool bVerify = (dwFlags & CRYPT_VERIFYCONTEXT) == CRYPT_VERIFYCONTEXT;
    const bool bNew = dwFlags & CRYPT_NEWKEYSET;
    const bool bDelete = dwFlags & CRYPT_DELETEKEYSET;
    // A verify context has no container, so creating or deleting one along with it is
    // contradictory, as is asking for both at once.
    if ((dwFlags & ~known) || (bNew && bDelete) || (bVerify && (bNew || bDelete)))
        return Fail(NTE_BAD_FLAGS);
    const bool bNamedContainer = szContainer && *szContainer;
    if (bVerify && bNamedContainer)
        return Fail(NTE_BAD_FLAGS);

    CryptKeyVariant configured = GetCryptKeyVariant();
    auto provider = std::make_shared<Provider>();
    // Without a provider name the configured variant is taken as it is, and only the reported name
    // follows from it.
    if (!szProvider || !*szProvider) {
        provider->variant = configured;
        provider->strName = configured == CryptKeyVariant::A ? MS_DEF_PROV_A : MS_STRONG_PROV_A;
    } else if (SameText(szProvider, MS_DEF_PROV_A)) {
        provider->variant = CryptKeyVariant::A;
        provider->strName = MS_DEF_PROV_A;
    } else if (SameText(szProvider, MS_ENHANCED_PROV_A) || SameText(szProvider, MS_STRONG_PROV_A)) {
        // The stronger providers never run as variant A: a configured A or C becomes C here, and B
        // stays B. The base provider above is A whatever is configured.
        provider->variant = configured == CryptKeyVariant::B ? CryptKeyVariant::B : CryptKeyVariant::C;
        provider->strName = SameText(szProvider, MS_STRONG_PROV_A) ? MS_STRONG_PROV_A : MS_ENHANCED_PROV_A;
    } else {
        return Fail(NTE_KEYSET_NOT_DEF);
    }

    provider->bVerify = bVerify;
    provider->bMachine = dwFlags & CRYPT_MACHINE_KEYSET;
    if (!bVerify) {
        provider->strContainer = bNamedContainer ? std::string(szContainer) : internal::DefaultKeyContainerName();
        DWORD err = ERROR_SUCCESS;
        if (bDelete) {
            // Deleting yields no context. The Provider object made above only carried the flag and
            // the name; it is never entered in the table, and the caller's handle is set to 0.
            err = internal::DeleteKeyContainer(provider->bMachine, provider->strContainer);
            *phProv = 0;
            return err ? Fail(err) : TRUE;
        }
        if (bNew) {
            err = internal::CreateKeyContainer(provider->bMachine, provider->strContainer);
        } else {
            // The loaded data is dropped: this only proves that the container can be read.
            // CryptGetUserKey loads it again when a key is wanted.
            internal::KeyContainerData data;
            err = internal::LoadKeyContainer(provider->bMachine, provider->strContainer, data);
        }
        if (err)
            return Fail(err);
    }
    *phProv = Providers().Add(std::move(provider));
    return TRUE;
}

BOOL CryptReleaseContext(HCRYPTPROV hProv, DWORD dwFlags)
{
    CRYPT_FAULT_POINT("CryptReleaseContext");
    if (dwFlags != 0)
        return Fail(NTE_BAD_FLAGS);
    // Keys and hashes made by the context stay usable: they hold what they need.
    if (!Providers().Remove(hProv))
        return Fail(NTE_BAD_UID);
    return TRUE;
}

BOOL CryptGetProvParam(HCRYPTPROV hProv, DWORD dwParam, BYTE* pbData, DWORD* pdwDataLen, DWORD dwFlags)
{
    CRYPT_FAULT_POINT("CryptGetProvParam");
    if (!pdwDataLen)
        return Fail(static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    auto provider = FindForParam(Providers(), hProv, NTE_BAD_UID, dwFlags);
    if (!provider)
        return FALSE;
    std::lock_guard lock(provider->mutex);
    switch (dwParam) {
    case PP_CONTAINER:
        // The terminating zero is counted, so a verify context, whose name is empty, reports a
        // length of 1.
        return CopyOut(provider->strContainer.c_str(), static_cast<DWORD>(provider->strContainer.size() + 1), pbData,
                       pdwDataLen);
    case PP_NAME:
        return CopyOut(provider->strName.c_str(), static_cast<DWORD>(provider->strName.size() + 1), pbData,
                       pdwDataLen);
    case PP_PROVTYPE:
        return CopyOutDword(PROV_RSA_FULL, pbData, pdwDataLen);
    default:
        return Fail(NTE_BAD_TYPE);
    }
}

// ---------------------------------------------------------------------------
// Hashes

BOOL CryptCreateHash(HCRYPTPROV hProv, ALG_ID Algid, HCRYPTKEY hKey, DWORD dwFlags, HCRYPTHASH* phHash)
{
    CRYPT_FAULT_POINT("CryptCreateHash");
    if (!phHash)
        return Fail(static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // The context is only checked for existence. The hash keeps no link to it.
    if (!Providers().Find(hProv))
        return Fail(NTE_BAD_UID);
    if (hKey != 0)
        return Fail(NTE_BAD_KEY);  // no keyed hashes here
    if (dwFlags != 0)
        return Fail(NTE_BAD_FLAGS);
    if (Algid != CALG_SHA1 && Algid != CALG_MD5)
        return Fail(NTE_BAD_ALGID);
    auto hash = std::make_shared<Hash>();
    hash->alg = Algid;
    if (Algid == CALG_SHA1)
        sha1_init(&hash->state.sha1);
    else
        md5_init(&hash->state.md5);
    *phHash = Hashes().Add(std::move(hash));
    return TRUE;
}

BOOL CryptHashData(HCRYPTHASH hHash, const BYTE* pbData, DWORD dwDataLen, DWORD dwFlags)
{
    CRYPT_FAULT_POINT("CryptHashData");
    auto hash = Hashes().Find(hHash);
    if (!hash)
        return Fail(NTE_BAD_HASH);
    if (dwFlags != 0)
        return Fail(NTE_BAD_FLAGS);
    if (!pbData && dwDataLen > 0)
        return Fail(static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    std::lock_guard lock(hash->mutex);
    // Once the value has been read, set or used to derive a key, the hash takes no more data.
    if (hash->bFinished)
        return Fail(NTE_BAD_HASH_STATE);
    if (dwDataLen)
        hash->Update(pbData, dwDataLen);
    return TRUE;
}

BOOL CryptGetHashParam(HCRYPTHASH hHash, DWORD dwParam, BYTE* pbData, DWORD* pdwDataLen, DWORD dwFlags)
{
    CRYPT_FAULT_POINT("CryptGetHashParam");
    if (!pdwDataLen)
        return Fail(static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    auto hash = FindForParam(Hashes(), hHash, NTE_BAD_HASH, dwFlags);
    if (!hash)
        return FALSE;
    std::lock_guard lock(hash->mutex);
    switch (dwParam) {
    case HP_ALGID:
        return CopyOutDword(hash->alg, pbData, pdwDataLen);
    case HP_HASHSIZE:
        return CopyOutDword(hash->Size(), pbData, pdwDataLen);
    case HP_HASHVAL:
        // The hash is closed only when the value will really be handed out. Asking for the length,
        // or passing a buffer that is too small, leaves it open for more data; CopyOut copies
        // nothing in those cases, so the unfinished value never gets out.
        if (pbData && *pdwDataLen >= hash->Size())
            hash->Finish();
        return CopyOut(hash->state.value, hash->Size(), pbData, pdwDataLen);
    default:
        return Fail(NTE_BAD_TYPE);
    }
}

BOOL CryptSetHashParam(HCRYPTHASH hHash, DWORD dwParam, const BYTE* pbData, DWORD dwFlags)
{
    CRYPT_FAULT_POINT("CryptSetHashParam");
    auto hash = FindForParam(Hashes(), hHash, NTE_BAD_HASH, dwFlags);
    if (!hash)
        return FALSE;
    if (dwParam != HP_HASHVAL)
        return Fail(NTE_BAD_TYPE);
    if (!pbData)
        return Fail(static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    std::lock_guard lock(hash->mutex);
    // No length is passed in, so the caller's buffer must hold the full digest: 20 bytes for
    // SHA-1, 16 for MD5. Marking the hash finished makes later reads and CryptDeriveKey use this
    // value instead of the data hashed so far.
    std::memcpy(hash->state.value, pbData, hash->Size());
    hash->bFinished = true;
    return TRUE;
}

BOOL CryptDestroyHash(HCRYPTHASH hHash)
{
    CRYPT_FAULT_POINT("CryptDestroyHash");
    // Drops the table's reference only. A call still using the hash finishes normally, and the
    // state is wiped when the last reference goes.
    if (!Hashes().Remove(hHash))
        return Fail(NTE_BAD_HASH);
    return TRUE;
}

// ---------------------------------------------------------------------------
// Keys

namespace {

// Builds an RC2 or RC4 key whose cipher bytes are the key followed by the salt. keyBits stays the
// length without salt, so a salted 40-bit key reports 40 while the cipher is keyed with 16 bytes.
// No cipher is set up here; StartCipher does that at the first encryption or decryption. ekb is
// filled in for RC4 as well, but only RC2 uses it.
std::shared_ptr<Key> MakeSessionKey(ALG_ID alg, CryptKeyVariant variant, DWORD keyBits, const BYTE* keyBytes,
                                    const BYTE* salt, DWORD saltLen)
{
    auto key = std::make_shared<Key>();
    key->alg = alg;
    key->keyBits = keyBits;
    DWORD keyLen = keyBits / 8;
    std::memcpy(key->m.key, keyBytes, keyLen);
    std::memcpy(key->m.key + keyLen, salt, saltLen);
    std::memcpy(key->m.salt, salt, saltLen);
    key->m.keyLen = keyLen + saltLen;
    key->m.saltLen = saltLen;
    key->ekb = EffectiveBitsFor(variant, keyBits);
    return key;
}

BOOL CheckSessionFlags(DWORD dwFlags)
{
    constexpr DWORD known = CRYPT_EXPORTABLE | CRYPT_CREATE_SALT | CRYPT_NO_SALT;
    // The upper 16 bits are left out of the check because they carry the key length, which
    // SessionKeyBits judges.
    return (dwFlags & 0xFFFFu & ~known) == 0;
}

// Only 40-bit keys are salted; the salt fills them up to 16 bytes.
DWORD SaltLengthFor(DWORD keyBits, DWORD dwFlags)
{
    // 5 key bytes and 11 salt bytes make 16. A 56-bit key gets no salt and keys the cipher with
    // its 7 bytes alone.
    return (keyBits == 40 && !(dwFlags & CRYPT_NO_SALT)) ? kSaltBytes : 0;
}

std::shared_ptr<Key> MakeKeyPair(DWORD dwKeySpec, const std::vector<BYTE>& material)
{
    auto key = std::make_shared<Key>();
    key->alg = dwKeySpec == AT_SIGNATURE ? CALG_RSA_SIGN : CALG_RSA_KEYX;
    key->keyBits = static_cast<DWORD>(material.size() * 8);
    // The copy is bounded by the key buffer, while keyBits keeps the full length: 4096 bits are
    // 512 bytes, of which the first 256 are held here.
    size_t n = std::min(material.size(), sizeof(key->m.key));
    std::memcpy(key->m.key, material.data(), n);
    key->m.keyLen = static_cast<DWORD>(n);
    return key;
}

} // namespace

BOOL CryptDeriveKey(HCRYPTPROV hProv, ALG_ID Algid, HCRYPTHASH hBaseData, DWORD dwFlags, HCRYPTKEY* phKey)
{
    CRYPT_FAULT_POINT("CryptDeriveKey");
    if (!phKey)
        return Fail(static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    auto provider = Providers().Find(hProv);
    if (!provider)
        return Fail(NTE_BAD_UID);
    auto hash = Hashes().Find(hBaseData);
    if (!hash)
        return Fail(NTE_BAD_HASH);
    if (Algid != CALG_RC2 && Algid != CALG_RC4)
        return Fail(NTE_BAD_ALGID);
    if (!CheckSessionFlags(dwFlags))
        return Fail(NTE_BAD_FLAGS);
    const CryptKeyVariant variant = VariantOf(*provider);
    DWORD keyBits = 0;
    if (!SessionKeyBits(variant, dwFlags, keyBits))
        return Fail(NTE_BAD_FLAGS);

    // The lock is held until the key is built, because value points into the hash's own state.
    std::lock_guard lock(hash->mutex);
    // Deriving closes the hash, so no more data can be added afterwards, but further keys can be
    // derived from the same value.
    hash->Finish();
    const BYTE* value = hash->state.value;
    // The need is at most 16 bytes, either 128 / 8 or 5 + 11, which even an MD5 value covers.
    DWORD keyLen = keyBits / 8;
    DWORD saltLen = SaltLengthFor(keyBits, dwFlags);
    if (keyLen + saltLen > hash->Size())
        return Fail(NTE_BAD_LEN);
    // Without CRYPT_CREATE_SALT the salt of a 40-bit key is 11 zero bytes, and those still go into
    // the cipher key. With the flag it is the part of the digest right after the key, bytes 5 to
    // 15.
    BYTE salt[kSaltBytes] = {};
    if (saltLen && (dwFlags & CRYPT_CREATE_SALT))
        std::memcpy(salt, value + keyLen, saltLen);
    *phKey = Keys().Add(MakeSessionKey(Algid, variant, keyBits, value, salt, saltLen));
    return TRUE;
}

BOOL CryptGenKey(HCRYPTPROV hProv, ALG_ID Algid, DWORD dwFlags, HCRYPTKEY* phKey)
{
    CRYPT_FAULT_POINT("CryptGenKey");
    if (!phKey)
        return Fail(static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    auto provider = Providers().Find(hProv);
    if (!provider)
        return Fail(NTE_BAD_UID);
    const CryptKeyVariant variant = VariantOf(*provider);

    // A key pair can be named by its use or by its algorithm; both forms come down to one of two
    // slots, signature or exchange. A new pair takes the place of the one in its slot.
    if (Algid == AT_SIGNATURE || Algid == AT_KEYEXCHANGE || Algid == CALG_RSA_SIGN || Algid == CALG_RSA_KEYX) {
        DWORD keySpec = (Algid == AT_SIGNATURE || Algid == CALG_RSA_SIGN) ? AT_SIGNATURE : AT_KEYEXCHANGE;
        if (dwFlags & 0xFFFFu & ~CRYPT_EXPORTABLE)
            return Fail(NTE_BAD_FLAGS);
        DWORD bits = dwFlags >> 16;
        if (bits == 0)
            bits = variant == CryptKeyVariant::A ? 512 : 1024;
        if (bits < 384 || bits > 4096 || bits % 8 != 0)
            return Fail(NTE_BAD_FLAGS);
        // The suite signs and exchanges nothing with these pairs; what must
        // hold is that a container has them, across runs, as on Windows.
        std::vector<BYTE> material(bits / 8);
        if (!RandomBytes(material.data(), material.size()))
            return Fail(NTE_FAIL);
        // Held while the pair is stored, so that CryptGetUserKey on the same context can't read in
        // the middle of the change.
        std::lock_guard lock(provider->mutex);
        if (provider->bVerify) {
            (keySpec == AT_SIGNATURE ? provider->vecSignature : provider->vecExchange) = material;
        } else if (DWORD err = internal::StoreContainerKeyPair(provider->bMachine, provider->strContainer, keySpec,
                                                               material)) {
            // The pair could not be stored, so no handle is given out and the local copy is wiped
            // before leaving.
            explicit_bzero(material.data(), material.size());
            return Fail(err);
        }
        *phKey = Keys().Add(MakeKeyPair(keySpec, material));
        explicit_bzero(material.data(), material.size());
        return TRUE;
    }

    if (Algid != CALG_RC2 && Algid != CALG_RC4)
        return Fail(NTE_BAD_ALGID);
    if (!CheckSessionFlags(dwFlags))
        return Fail(NTE_BAD_FLAGS);
    DWORD keyBits = 0;
    if (!SessionKeyBits(variant, dwFlags, keyBits))
        return Fail(NTE_BAD_FLAGS);
    // The first 16 bytes are for the key, enough for 128 bits, and the next 11 for a salt. All 27
    // are drawn at once, even when fewer are needed.
    BYTE random[16 + kSaltBytes] = {};
    DWORD saltLen = SaltLengthFor(keyBits, dwFlags);
    if (!RandomBytes(random, sizeof(random)))
        return Fail(NTE_FAIL);
    BYTE salt[kSaltBytes] = {};
    if (saltLen && (dwFlags & CRYPT_CREATE_SALT))
        std::memcpy(salt, random + 16, saltLen);
    *phKey = Keys().Add(MakeSessionKey(Algid, variant, keyBits, random, salt, saltLen));
    explicit_bzero(random, sizeof(random));
    explicit_bzero(salt, sizeof(salt));
    return TRUE;
}

BOOL CryptGetUserKey(HCRYPTPROV hProv, DWORD dwKeySpec, HCRYPTKEY* phUserKey)
{
    CRYPT_FAULT_POINT("CryptGetUserKey");
    if (!phUserKey)
        return Fail(static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    auto provider = Providers().Find(hProv);
    if (!provider)
        return Fail(NTE_BAD_UID);
    if (dwKeySpec != AT_SIGNATURE && dwKeySpec != AT_KEYEXCHANGE)
        return Fail(NTE_BAD_KEY);
    std::lock_guard lock(provider->mutex);
    if (provider->bVerify) {
        const auto& material = dwKeySpec == AT_SIGNATURE ? provider->vecSignature : provider->vecExchange;
        if (material.empty())
            return Fail(NTE_NO_KEY);
        *phUserKey = Keys().Add(MakeKeyPair(dwKeySpec, material));
        return TRUE;
    }
    // Loaded at each call, not cached in the context, so the key reflects what the container holds
    // at that moment.
    internal::KeyContainerData data;
    if (DWORD err = internal::LoadKeyContainer(provider->bMachine, provider->strContainer, data))
        return Fail(err);
    const auto& material = dwKeySpec == AT_SIGNATURE ? data.vecSignature : data.vecExchange;
    if (material.empty())
        return Fail(NTE_NO_KEY);
    *phUserKey = Keys().Add(MakeKeyPair(dwKeySpec, material));
    return TRUE;
}

BOOL CryptImportKey(HCRYPTPROV hProv, const BYTE* pbData, DWORD dwDataLen, HCRYPTKEY hPubKey, DWORD dwFlags,
                    HCRYPTKEY* phKey)
{
    CRYPT_FAULT_POINT("CryptImportKey");
    if (!phKey || !pbData)
        return Fail(static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    auto provider = Providers().Find(hProv);
    if (!provider)
        return Fail(NTE_BAD_UID);
    if (hPubKey != 0)
        return Fail(NTE_BAD_KEY);  // plain-text blobs only
    if (dwFlags & ~CRYPT_EXPORTABLE)
        return Fail(NTE_BAD_FLAGS);
    BLOBHEADER header;
    DWORD keyLen = 0;
    // This must come before the subtraction further down, which would otherwise wrap around on a
    // short blob. The header and length are then copied out rather than read through a cast, since
    // pbData need not be aligned.
    if (dwDataLen < sizeof(header) + sizeof(keyLen))
        return Fail(NTE_BAD_DATA);
    std::memcpy(&header, pbData, sizeof(header));
    std::memcpy(&keyLen, pbData + sizeof(header), sizeof(keyLen));
    if (header.bType != PLAINTEXTKEYBLOB)
        return Fail(NTE_BAD_TYPE);
    if (header.bVersion != CUR_BLOB_VERSION)
        return Fail(NTE_BAD_VER);
    if (header.aiKeyAlg != CALG_RC2 && header.aiKeyAlg != CALG_RC4)
        return Fail(NTE_BAD_ALGID);
    // The limit is the cipher's own, 128 bytes for RC2 and 256 for RC4, not the variant's range. A
    // 16-byte key can thus be imported into a variant A context, which would refuse to derive or
    // generate one.
    const DWORD maxLen = header.aiKeyAlg == CALG_RC2 ? ARCTWO_MAX_KEY_SIZE : ARCFOUR_MAX_KEY_SIZE;
    if (keyLen < 1 || keyLen > maxLen)
        return Fail(NTE_BAD_LEN);
    // Bytes after the key are accepted and ignored; only too few are an error.
    if (dwDataLen - sizeof(header) - sizeof(keyLen) < keyLen)
        return Fail(NTE_BAD_DATA);
    const CryptKeyVariant variant = VariantOf(*provider);
    auto key = std::make_shared<Key>();
    key->alg = header.aiKeyAlg;
    key->keyBits = keyLen * 8;
    std::memcpy(key->m.key, pbData + sizeof(header) + sizeof(keyLen), keyLen);
    // Imported keys get no salt, even at 40 bits, so a 5-byte key is used as 5 bytes and KP_SALT
    // reports length 0.
    key->m.keyLen = keyLen;
    key->ekb = EffectiveBitsFor(variant, key->keyBits);
    *phKey = Keys().Add(std::move(key));
    return TRUE;
}

BOOL CryptGetKeyParam(HCRYPTKEY hKey, DWORD dwParam, BYTE* pbData, DWORD* pdwDataLen, DWORD dwFlags)
{
    CRYPT_FAULT_POINT("CryptGetKeyParam");
    if (!pdwDataLen)
        return Fail(static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    auto key = FindForParam(Keys(), hKey, NTE_BAD_KEY, dwFlags);
    if (!key)
        return FALSE;
    std::lock_guard lock(key->mutex);
    switch (dwParam) {
    case KP_ALGID:
        return CopyOutDword(key->alg, pbData, pdwDataLen);
    case KP_KEYLEN:
        return CopyOutDword(key->keyBits, pbData, pdwDataLen);
    case KP_BLOCKLEN:
        if (!key->IsSymmetric())
            return Fail(NTE_BAD_TYPE);
        // Given in bits: 64 for RC2, and 0 for RC4, which has no blocks.
        return CopyOutDword(key->IsBlockCipher() ? kRc2BlockBytes * 8 : 0, pbData, pdwDataLen);
    case KP_SALT:
        if (!key->IsSymmetric())
            return Fail(NTE_BAD_TYPE);
        return CopyOut(key->m.salt, key->m.saltLen, pbData, pdwDataLen);
    case KP_EFFECTIVE_KEYLEN:
        if (key->alg != CALG_RC2)
            return Fail(NTE_BAD_TYPE);
        return CopyOutDword(key->ekb, pbData, pdwDataLen);
    default:
        return Fail(NTE_BAD_TYPE);
    }
}

BOOL CryptSetKeyParam(HCRYPTKEY hKey, DWORD dwParam, const BYTE* pbData, DWORD dwFlags)
{
    CRYPT_FAULT_POINT("CryptSetKeyParam");
    auto key = FindForParam(Keys(), hKey, NTE_BAD_KEY, dwFlags);
    if (!key)
        return FALSE;
    if (!pbData)
        return Fail(static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    std::lock_guard lock(key->mutex);
    if (dwParam != KP_EFFECTIVE_KEYLEN || key->alg != CALG_RC2)
        return Fail(NTE_BAD_TYPE);
    DWORD ekb = 0;
    std::memcpy(&ekb, pbData, sizeof(ekb));
    if (ekb < 1 || ekb > 1024)
        return Fail(NTE_BAD_DATA);
    key->ekb = ekb;
    // Both directions may already be keyed with the old length. Restarting makes the new one take
    // effect at the next call, which then begins a new message with a zero IV.
    key->Restart();
    return TRUE;
}

BOOL CryptEncrypt(HCRYPTKEY hKey, HCRYPTHASH hHash, BOOL Final, DWORD dwFlags, BYTE* pbData, DWORD* pdwDataLen,
                  DWORD dwBufLen)
{
    CRYPT_FAULT_POINT("CryptEncrypt");
    std::shared_ptr<Key> key;
    std::shared_ptr<Hash> hash;
    if (!FindCipherObjects(hKey, hHash, dwFlags, pdwDataLen, key, hash))
        return FALSE;
    std::lock_guard lock(key->mutex);
    if (!key->IsSymmetric())
        return Fail(NTE_BAD_KEY);

    const DWORD length = *pdwDataLen;
    DWORD outLength = length;
    if (key->IsBlockCipher()) {
        // Only the final call may pad, so every earlier piece must consist of whole 8-byte blocks.
        if (!Final && length % kRc2BlockBytes != 0)
            return Fail(NTE_BAD_DATA);
        if (Final) {
            // Rounding up would overflow 32 bits: for 0xFFFFFFF8 the sum below would come out as
            // 0. The largest accepted length, 0xFFFFFFF7, gives 0xFFFFFFF8.
            if (length > 0xFFFFFFFFu - kRc2BlockBytes)
                return Fail(NTE_BAD_LEN);
            // Padding always adds 1 to 8 bytes: 10 becomes 16, 16 becomes 24, and an empty message
            // becomes 8.
            outLength = (length / kRc2BlockBytes + 1) * kRc2BlockBytes;
        }
    }
    // A null buffer asks for the output size only. Neither the hash nor the cipher state moves, so
    // the real call can follow.
    if (!pbData) {
        *pdwDataLen = outLength;
        return TRUE;
    }
    if (length > dwBufLen) {
        if (Final)
            key->bEncryptStarted = false;
        return Fail(NTE_BAD_LEN);
    }
    // The data fits but its padding does not, as with a final 16 bytes in a 16-byte buffer, which
    // needs 24. Nothing has been touched yet and the message stays open, so the caller can repeat
    // the call with a larger buffer.
    if (outLength > dwBufLen) {
        *pdwDataLen = outLength;
        return Fail(static_cast<DWORD>(ERROR_MORE_DATA));
    }

    // The plaintext is hashed before it is overwritten in place, and without the padding. The
    // hash's mutex is taken while the key's is held; taking the two in the opposite order
    // elsewhere could deadlock.
    if (hash) {
        std::lock_guard hashLock(hash->mutex);
        if (hash->bFinished)
            return Fail(NTE_BAD_HASH_STATE);
        hash->Update(pbData, length);
    }

    StartEncrypt(*key);
    if (key->IsBlockCipher()) {
        // PKCS #5: n bytes of value n, always at least one.
        std::memset(pbData + length, static_cast<int>(outLength - length), outLength - length);
        cbc_encrypt(&key->m.rc2Encrypt, Rc2EncryptBlocks, kRc2BlockBytes, key->m.ivEncrypt, outLength, pbData,
                    pbData);
    } else {
        arcfour_crypt(&key->m.rc4Encrypt, length, pbData, pbData);
    }
    // The next call starts a new message, keyed afresh.
    if (Final)
        key->bEncryptStarted = false;
    *pdwDataLen = outLength;
    return TRUE;
}

BOOL CryptDecrypt(HCRYPTKEY hKey, HCRYPTHASH hHash, BOOL Final, DWORD dwFlags, BYTE* pbData, DWORD* pdwDataLen)
{
    CRYPT_FAULT_POINT("CryptDecrypt");
    std::shared_ptr<Key> key;
    std::shared_ptr<Hash> hash;
    if (!FindCipherObjects(hKey, hHash, dwFlags, pdwDataLen, key, hash))
        return FALSE;
    const DWORD length = *pdwDataLen;
    if (!pbData && length > 0)
        return Fail(static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    std::lock_guard lock(key->mutex);
    if (!key->IsSymmetric())
        return Fail(NTE_BAD_KEY);
    // The second condition also protects the padding check below, which reads the last byte and
    // would have none in an empty final piece.
    if (key->IsBlockCipher() && (length % kRc2BlockBytes != 0 || (Final && length == 0))) {
        // A final call ends the message even when it fails: the next one starts afresh.
        if (Final)
            key->bDecryptStarted = false;
        return Fail(NTE_BAD_DATA);
    }
    // Checked before the data is decrypted, so that a closed hash fails the call with the buffer
    // and the cipher state untouched.
    if (hash) {
        std::lock_guard hashLock(hash->mutex);
        if (hash->bFinished)
            return Fail(NTE_BAD_HASH_STATE);
    }

    StartDecrypt(*key);
    DWORD outLength = length;
    if (key->IsBlockCipher()) {
        cbc_decrypt(&key->m.rc2Decrypt, Rc2DecryptBlocks, kRc2BlockBytes, key->m.ivDecrypt, length, pbData, pbData);
        if (Final) {
            key->bDecryptStarted = false;
            // Every padding byte is checked: a wrong key is caught far more
            // often than by looking at the last byte alone.
            BYTE pad = pbData[length - 1];
            bool ok = pad >= 1 && pad <= kRc2BlockBytes;
            for (DWORD i = 0; ok && i < pad; ++i)
                ok = pbData[length - 1 - i] == pad;
            // By now the buffer has been overwritten with the decrypted bytes, though *pdwDataLen
            // still holds the input length. The message has ended, so a retry needs the original
            // ciphertext again.
            if (!ok)
                return Fail(NTE_BAD_DATA);
            // For 16 decrypted bytes ending in six bytes of value 6, the result is 10. A pad of 8
            // on a single block gives an empty message.
            outLength = length - pad;
        }
    } else {
        if (length)
            arcfour_crypt(&key->m.rc4Decrypt, length, pbData, pbData);
        if (Final)
            key->bDecryptStarted = false;
    }
    // The decrypted text is hashed without its padding, the same bytes CryptEncrypt hashes, so
    // both sides reach the same value.
    if (hash && outLength) {
        std::lock_guard hashLock(hash->mutex);
        hash->Update(pbData, outLength);
    }
    *pdwDataLen = outLength;
    return TRUE;
}

BOOL CryptDestroyKey(HCRYPTKEY hKey)
{
    CRYPT_FAULT_POINT("CryptDestroyKey");
    // The key's secrets are wiped by ~Key once no running call holds it any longer.
    if (!Keys().Remove(hKey))
        return Fail(NTE_BAD_KEY);
    return TRUE;
}

// ---------------------------------------------------------------------------
// Messages

std::string CryptMessageText(DWORD dwMessageId)
{
    struct Entry {
        DWORD code;
        const char* text;
    };
    static const Entry table[] = {
        {static_cast<DWORD>(ERROR_SUCCESS), "The operation completed successfully."},
        {static_cast<DWORD>(ERROR_FILE_NOT_FOUND), "The system cannot find the file specified."},
        {static_cast<DWORD>(ERROR_ACCESS_DENIED), "Access is denied."},
        {static_cast<DWORD>(ERROR_INVALID_HANDLE), "The handle is invalid."},
        {static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY), "Not enough storage is available to process this command."},
        {static_cast<DWORD>(ERROR_INVALID_PARAMETER), "The parameter is incorrect."},
        {static_cast<DWORD>(ERROR_MORE_DATA), "More data is available."},
        {NTE_BAD_UID, "Bad UID."},
        {NTE_BAD_HASH, "Bad Hash."},
        {NTE_BAD_KEY, "Bad Key."},
        {NTE_BAD_LEN, "Bad Length."},
        {NTE_BAD_DATA, "Bad Data."},
        {NTE_BAD_SIGNATURE, "Invalid Signature."},
        {NTE_BAD_VER, "Bad Version of provider."},
        {NTE_BAD_ALGID, "Invalid algorithm specified."},
        {NTE_BAD_FLAGS, "Invalid flags specified."},
        {NTE_BAD_TYPE, "Invalid type specified."},
        {NTE_BAD_KEY_STATE, "Key not valid for use in specified state."},
        {NTE_BAD_HASH_STATE, "Hash not valid for use in specified state."},
        {NTE_NO_KEY, "Key does not exist."},
        {NTE_NO_MEMORY, "Insufficient memory available for the operation."},
        {NTE_EXISTS, "Object already exists."},
        {NTE_PERM, "Access denied."},
        {NTE_NOT_FOUND, "Object was not found."},
        {NTE_DOUBLE_ENCRYPT, "Data already encrypted."},
        {NTE_BAD_PROVIDER, "Invalid provider specified."},
        {NTE_BAD_PROV_TYPE, "Invalid provider type specified."},
        {NTE_BAD_PUBLIC_KEY, "Provider's public key is invalid."},
        {NTE_BAD_KEYSET, "Keyset does not exist"},
        {NTE_PROV_TYPE_NOT_DEF, "Provider type not defined."},
        {NTE_PROV_TYPE_ENTRY_BAD, "Provider type as registered is invalid."},
        {NTE_KEYSET_NOT_DEF, "The keyset is not defined."},
        {NTE_KEYSET_ENTRY_BAD, "Keyset as registered is invalid."},
        {NTE_BAD_KEYSET_PARAM, "The Keyset parameter is invalid."},
        {NTE_FAIL, "An internal error occurred."},
    };
    // Each text gets a line break at its end, as Windows' own system messages have; a code not in
    // the table gives an empty string.
    for (const Entry& e : table)
        if (e.code == dwMessageId)
            return std::string(e.text) + "\r\n";
    return {};
}

} // namespace win
