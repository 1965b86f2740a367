/*
 * Reads and writes "Key=Value;Key=Value" text. The parser walks the string once with a single
 * index, taking a key up to "=", then a quoted or plain value, and stores each pair in the map
 * under a normalised key. QuoteConnectionValue applies the same quoting rules in reverse, and
 * ConnectionValue lowers its key the same way so that lookups match.
 */
#include "textdb/ConnectionString.h"

#include <algorithm>
#include <cctype>

namespace textdb {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string Trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

std::string Lower(std::string s)
{
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which
    // plain char can give for non-ASCII bytes.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

} // namespace

// On failure parts may already hold the pairs read before the error, so callers must go by the
// result. An empty value is accepted; a string of only blanks and semicolons is not.
bool ParseConnectionString(const std::string& text, ConnectionParts& parts, std::string& error)
{
    parts.clear();
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        while (i < n && (IsBlank(text[i]) || text[i] == ';'))
            ++i;
        if (i >= n)
            break;
        const size_t eq = text.find('=', i);
        const size_t semi = text.find(';', i);
        // A semicolon before the next "=" means the current piece has none: in "abc;x=1" they
        // stand at 3 and 5. Only the first "=" splits, so "a=b=c" gives "b=c" for "a".
        if (eq == std::string::npos || (semi != std::string::npos && semi < eq)) {
            error = "a pair without \"=\"";
            return false;
        }
        const std::string key = Lower(Trim(text.substr(i, eq - i)));
        if (key.empty()) {
            error = "an empty key";
            return false;
        }
        i = eq + 1;
        while (i < n && IsBlank(text[i]))
            ++i;
        std::string value;
        if (i < n && (text[i] == '"' || text[i] == '\'')) {
            const char q = text[i++];
            bool closed = false;
            while (i < n) {
                if (text[i] == q) {
                    // A doubled quote stands for one character and does not end the value: "a""b"
                    // reads as a"b. The other quote character needs no doubling.
                    if (i + 1 < n && text[i + 1] == q) {
                        value += q;
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                value += text[i++];
            }
            if (!closed) {
                error = "a quote without its end in the value of \"" + key + "\"";
                return false;
            }
            while (i < n && IsBlank(text[i]))
                ++i;
            if (i < n && text[i] != ';') {
                error = "text after the quoted value of \"" + key + "\"";
                return false;
            }
        } else {
            const size_t end = text.find(';', i);
            value = Trim(text.substr(i, end == std::string::npos ? std::string::npos : end - i));
            // The index stops on the semicolon, which the skip at the top of the loop consumes.
            i = end == std::string::npos ? n : end;
        }
        parts[key] = value;
    }
    if (parts.empty()) {
        error = "the connection string is empty";
        return false;
    }
    return true;
}

std::string QuoteConnectionValue(const std::string& value)
{
    // Outer blanks need quotes because the parser trims plain values. An empty value stays bare
    // and reads back as empty.
    const bool needs = value.find_first_of(";\"'") != std::string::npos
        || (!value.empty() && (IsBlank(value.front()) || IsBlank(value.back())));
    if (!needs)
        return value;
    // Prefer the quote the value does not hold, so nothing needs doubling.
    const char q = value.find('"') == std::string::npos ? '"'
        : value.find('\'') == std::string::npos        ? '\''
                                                       : '"';
    // A value holding both kinds, such as a"b'c, becomes "a""b'c".
    std::string out(1, q);
    for (char c : value) {
        out += c;
        if (c == q)
            out += q;
    }
    out += q;
    return out;
}

std::string ConnectionPair(const std::string& key, const std::string& value)
{
    // The key is written as it is, so it must hold no "=" or ";" to read back.
    return key + "=" + QuoteConnectionValue(value);
}

std::string ConnectionValue(const ConnectionParts& parts, const std::string& key)
{
    const auto it = parts.find(Lower(key));
    return it == parts.end() ? std::string() : it->second;
}

} // namespace textdb
