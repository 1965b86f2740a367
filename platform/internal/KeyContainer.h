#pragma once

// Key containers of the crypto provider. Windows keeps a user's containers in
// the profile and they outlive every program; here each container is a small
// text file of its own (mode 0600, folder 0700) under the data root:
//   crypto/user/<name>.key      the logon user's containers
//   crypto/machine/<name>.key   CRYPT_MACHINE_KEYSET containers
// The container name is percent-encoded into the file name, so no name can
// reach outside the folder. Changes are written atomically under the file's
// advisory lock, so two programs creating keys at once lose nothing.

#include "WinTypes.h"

#include <string>
#include <string_view>
#include <vector>

namespace win::internal {

struct KeyContainerData {
    std::string strName;
    std::vector<BYTE> vecSignature;  // empty when the container has no signature pair
    std::vector<BYTE> vecExchange;   // empty when it has no exchange pair

    KeyContainerData() = default;
    KeyContainerData(const KeyContainerData&) = default;
    KeyContainerData& operator=(const KeyContainerData&) = default;
    ~KeyContainerData();
};

// The container a null name means: the logon user's name.
std::string DefaultKeyContainerName();

// ERROR_SUCCESS, or NTE_BAD_KEYSET_PARAM for an empty or overlong name.
DWORD CheckKeyContainerName(std::string_view name);

// Each returns ERROR_SUCCESS or a provider code: NTE_BAD_KEYSET (no such
// container), NTE_KEYSET_ENTRY_BAD (its file is unreadable or damaged),
// NTE_EXISTS (creating one that is there), NTE_PERM or NTE_FAIL (the file
// system refused).
DWORD LoadKeyContainer(bool bMachine, const std::string& name, KeyContainerData& data);
DWORD CreateKeyContainer(bool bMachine, const std::string& name);
DWORD DeleteKeyContainer(bool bMachine, const std::string& name);
DWORD StoreContainerKeyPair(bool bMachine, const std::string& name, DWORD dwKeySpec,
                            const std::vector<BYTE>& material);

// Bytes from the system's random source; false when it fails.
bool FillRandomBytes(BYTE* out, size_t size);

// A container used as a keyed secret of the given size (the data-protection
// key): read, or made from the system's random source and stored in the
// same lock when the container is new or holds no secret yet. Fails with
// NTE_KEYSET_ENTRY_BAD when the stored secret has another size.
DWORD LoadOrCreateContainerSecret(bool bMachine, const std::string& name, size_t size, std::vector<BYTE>& secret);

// The file that holds a container (for tests and diagnostics).
std::string KeyContainerPath(bool bMachine, const std::string& name);

} // namespace win::internal
