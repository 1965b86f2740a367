// Feeds arbitrary bytes to the connection-string reader. What it accepts,
// written back pair by pair with the quoting function, must read back as the
// same pairs: a value can never add, drop or change a key.

#include "textdb/ConnectionString.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    textdb::ConnectionParts parts;
    std::string error;
    if (!textdb::ParseConnectionString(text, parts, error))
        return 0;
    std::string rebuilt;
    for (const auto& [key, value] : parts) {
        // Keys that hold the separators cannot be written back as keys.
        if (key.find_first_of(";=\"'") != std::string::npos)
            return 0;
        rebuilt += textdb::ConnectionPair(key, value) + ";";
    }
    textdb::ConnectionParts again;
    if (!textdb::ParseConnectionString(rebuilt, again, error) || again != parts)
        std::abort();
    return 0;
}
