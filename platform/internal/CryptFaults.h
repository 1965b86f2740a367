#pragma once

// Fault injection for the crypto provider. The provider's rarer failures
// (a full disk while a key pair is stored, a hash the provider refuses) cannot
// be brought about from outside on demand, yet their callers must report them
// correctly; tests arm a failure here and the named call then fails as the
// provider would, with the given code.

#include "WinTypes.h"

#include <string_view>

namespace win::internal {

// The named call ("CryptGenKey", "CryptHashData", ...) fails with `error`
// once, after `skip` calls of it that go through normally.
void FailCryptCall(std::string_view function, DWORD error, unsigned skip = 0);

// Disarms every armed failure.
void ClearCryptFailures();

// Used by the provider at the start of each call: true (and the code) when
// an armed failure fires now.
bool TakeCryptFailure(std::string_view function, DWORD& error);

} // namespace win::internal
