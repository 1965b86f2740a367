#pragma once

// Connection strings in the OLE DB form the text databases are described by:
// "Key=Value;Key=Value". Keys are matched without regard to case; a value
// holding ";", a quote or outer blanks is quoted with " or ', the quote
// character doubled inside. Building and reading go through these two
// functions only, so what one writes the other reads back.

#include <map>
#include <string>

namespace textdb {

// Keys are stored lower-cased and trimmed; values as given (unquoted).
using ConnectionParts = std::map<std::string, std::string>;

// Parses text; false with a reason for an empty key, an unterminated quote,
// text after a closing quote or a pair without "=". A later key replaces an
// earlier one, as OLE DB does.
bool ParseConnectionString(const std::string& text, ConnectionParts& parts, std::string& error);

// The value as it must stand after "Key=": quoted only when needed.
std::string QuoteConnectionValue(const std::string& value);

// "Key=Value" with the value quoted as needed.
std::string ConnectionPair(const std::string& key, const std::string& value);

// Lower-cased key lookup; empty when absent.
std::string ConnectionValue(const ConnectionParts& parts, const std::string& key);

} // namespace textdb
