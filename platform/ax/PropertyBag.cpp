/*
 * Keeps named property values in memory as "type:value" strings and converts them to and from
 * VARIANTs and a line-based text form. Write encodes a VARIANT into the map, and Read decodes the
 * string again on each call, so the map holds no live objects. Parse runs the same decoder over
 * each property line before accepting it, and replaces the whole map only once the entire text has
 * passed. The file methods are thin layers over Parse and Text.
 */
#include "PropertyBag.h"

#include "FontDisp.h"
#include "internal/Ascii.h"
#include "internal/AtomicFile.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace win {

namespace {

constexpr size_t kMaxLine = 4096;
constexpr size_t kMaxProperties = 1024;

// Control characters, including line breaks, come out as %XX, so a value stays on one line, and a
// quote inside the text cannot be taken for the closing one. The text 50% becomes "50%25", quotes
// included.
std::string Escape(const std::string& bytes)
{
    std::string out = "\"";
    for (unsigned char c : bytes) {
        if (c < 0x20 || c > 0x7E || c == '"' || c == '%') {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// A quoted text from the front of s; s then starts after the closing quote.
bool Unescape(std::string_view& s, std::string* out)
{
    // On failure s has not moved, but out may already hold part of the text.
    if (s.empty() || s[0] != '"')
        return false;
    out->clear();
    size_t i = 1;
    for (; i < s.size() && s[i] != '"'; ++i) {
        if (s[i] == '%') {
            // Both hex digits must lie inside s before they are read.
            if (i + 2 >= s.size())
                return false;
            char hex[3] = {s[i + 1], s[i + 2], 0};
            char* end = nullptr;
            long v = std::strtol(hex, &end, 16);
            if (end != hex + 2)
                return false;
            out->push_back(static_cast<char>(v));
            // Skips the two digits; the loop's own step skips the percent sign. In "%22" with its
            // quotes, i goes from 1 to 3 and then 4, the closing quote, and one byte, 0x22, has
            // been added.
            i += 2;
        } else {
            out->push_back(s[i]);
        }
    }
    if (i >= s.size())
        return false;
    s.remove_prefix(i + 1);
    return true;
}

// The copy gives strtoll the terminator that a string_view lacks. The whole text must be used up,
// so "12x" fails, and errno is cleared first because strtoll sets it on overflow but does not
// reset it. *v changes only on success.
bool ReadInteger(std::string_view s, long long lo, long long hi, long long* v)
{
    std::string t(s);
    if (t.empty() || t.size() > 24)
        return false;
    char* end = nullptr;
    errno = 0;
    long long value = std::strtoll(t.c_str(), &end, 10);
    if (errno || end != t.c_str() + t.size() || value < lo || value > hi)
        return false;
    *v = value;
    return true;
}

bool ReadDouble(std::string_view s, double* v)
{
    std::string t(s);
    if (t.empty() || t.size() > 40)
        return false;
    char* end = nullptr;
    double value = std::strtod(t.c_str(), &end);
    // strtod also accepts "inf" and "nan" and returns infinity on overflow; isfinite turns these
    // down.
    if (end != t.c_str() + t.size() || !std::isfinite(value))
        return false;
    *v = value;
    return true;
}

// Reads a quoted face name and then exactly six integers, each led by a comma, in the order size,
// weight, charset, italic, underline, strike-out. kLo and kHi hold the range for each position, so
// a new field needs an entry in both. The name is written to f before the numbers are checked, so
// f is usable only when this returns true.
bool SplitFont(std::string_view s, tagFONTDESCLITE* f)
{
    if (!Unescape(s, &f->strName) || f->strName.size() > 31)
        return false;
    long long v[6];
    static constexpr long long kLo[6] = {1, 0, 0, 0, 0, 0};
    static constexpr long long kHi[6] = {16380000, 1000, 255, 1, 1, 1};
    for (int i = 0; i < 6; ++i) {
        if (s.empty() || s[0] != ',')
            return false;
        s.remove_prefix(1);
        size_t comma = s.find(',');
        // For the last number find gives npos, and substr then takes the rest of the text.
        std::string_view item = s.substr(0, comma);
        if (!ReadInteger(item, kLo[i], kHi[i], &v[i]))
            return false;
        s.remove_prefix(item.size());
    }
    if (!s.empty())
        return false;
    f->cySize = v[0];
    f->sWeight = static_cast<SHORT>(v[1]);
    f->sCharset = static_cast<SHORT>(v[2]);
    f->bItalic = v[3] != 0;
    f->bUnderline = v[4] != 0;
    f->bStrikethrough = v[5] != 0;
    return true;
}

// "type:value" to a VARIANT; false when it does not read.
bool Decode(const std::string& stored, VARIANT* out)
{
    // Each failing path leaves out as VT_EMPTY, so callers need not clear it after a false return.
    VariantInit(out);
    size_t colon = stored.find(':');
    if (colon == std::string::npos)
        return false;
    std::string_view type = std::string_view(stored).substr(0, colon);
    std::string_view value = std::string_view(stored).substr(colon + 1);
    long long n;
    double d;
    if (type == "empty")
        return value.empty();
    // A known type with a bad number falls through the remaining tests to the final false.
    if (type == "i2" && ReadInteger(value, -32768, 32767, &n)) {
        *out = MakeI2(static_cast<SHORT>(n));
        return true;
    }
    if (type == "i4" && ReadInteger(value, -2147483648LL, 2147483647LL, &n)) {
        *out = MakeI4(static_cast<LONG>(n));
        return true;
    }
    if (type == "bool" && ReadInteger(value, 0, 1, &n)) {
        *out = MakeBool(n != 0);
        return true;
    }
    if (type == "error" && ReadInteger(value, -2147483648LL, 2147483647LL, &n)) {
        out->vt = VT_ERROR;
        out->scode = static_cast<SCODE>(n);
        return true;
    }
    if (type == "cy" && ReadInteger(value, -922337203685477LL * 10000, 922337203685477LL * 10000, &n)) {
        *out = MakeCy(n);
        return true;
    }
    if (type == "date" && ReadDouble(value, &d) && d >= -657434.0 && d < 2958466.0) {
        *out = MakeDate(d);
        return true;
    }
    if (type == "bstr") {
        std::string text;
        if (!Unescape(value, &text) || !value.empty())
            return false;
        *out = MakeBstr(text);
        return true;
    }
    if (type == "font") {
        tagFONTDESCLITE f;
        if (!SplitFont(value, &f))
            return false;
        out->vt = VT_DISPATCH;
        // The object's single reference passes to the VARIANT, and VariantClear releases it.
        out->pdispVal = CreateFontDisp(f);
        return true;
    }
    return false;
}

bool Encode(const VARIANT& v, std::string* stored)
{
    char text[64];
    switch (v.vt) {
    case VT_EMPTY: *stored = "empty:"; return true;
    case VT_I2: *stored = "i2:" + std::to_string(v.iVal); return true;
    case VT_I4: *stored = "i4:" + std::to_string(v.lVal); return true;
    case VT_BOOL: *stored = v.boolVal ? "bool:1" : "bool:0"; return true;
    case VT_ERROR: *stored = "error:" + std::to_string(v.scode); return true;
    case VT_CY: *stored = "cy:" + std::to_string(v.cyVal.int64); return true;
    case VT_DATE:
        // 17 significant digits are enough for a double to read back as the same value.
        std::snprintf(text, sizeof text, "date:%.17g", v.date);
        *stored = text;
        return true;
    case VT_BSTR: *stored = "bstr:" + Escape(BstrToUtf8(v.bstrVal)); return true;
    case VT_DISPATCH: {
        tagFONTDESCLITE f;
        // A font is the one kind of object that can be stored; a null pointer or an object without
        // a readable Name and Size is refused.
        if (!ReadFontDisp(v.pdispVal, &f))
            return false;
        *stored = "font:" + Escape(f.strName) + "," + std::to_string(f.cySize) + "," + std::to_string(f.sWeight) +
                  "," + std::to_string(f.sCharset) + "," + (f.bItalic ? "1" : "0") + "," +
                  (f.bUnderline ? "1" : "0") + "," + (f.bStrikethrough ? "1" : "0");
        return true;
    }
    default:
        return false;
    }
}

// '=' would end the name early when the line is split, and a leading '#' would make the line a
// comment. The cast to unsigned char lets UTF-8 bytes of 0x80 and above pass where char is signed.
bool ValidName(std::string_view name)
{
    if (name.empty() || name.size() > 255)
        return false;
    for (char c : name)
        if (c == '=' || c == '\r' || c == '\n' || c == '#' || static_cast<unsigned char>(c) < 0x20)
            return false;
    return name.front() != ' ' && name.back() != ' ';
}

} // namespace

// The map treats two names as the same key when neither sorts before the other, so "Font" and
// "FONT" share an entry. When one name is a prefix of the other, the shorter sorts first.
bool CPropertyBagLite::NoCase::operator()(const std::string& a, const std::string& b) const
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        char x = internal::AsciiLower(a[i]), y = internal::AsciiLower(b[i]);
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}

CPropertyBagLite::CPropertyBagLite() = default;
CPropertyBagLite::~CPropertyBagLite() = default;

HRESULT CPropertyBagLite::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IPropertyBag) {
        *object = static_cast<IPropertyBag*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CPropertyBagLite::AddRef() { return ++m_nRef; }

ULONG CPropertyBagLite::Release()
{
    ULONG n = --m_nRef;
    if (n == 0)
        delete this;
    return n;
}

HRESULT CPropertyBagLite::Read(LPCOLESTR name, VARIANT* value, IErrorLog*)
{
    if (!name || !value)
        return E_POINTER;
    auto it = m_values.find(Utf16ToUtf8(name));
    if (it == m_values.end())
        return E_INVALIDARG;
    VARIANT stored;
    if (!Decode(it->second, &stored))
        return E_FAIL;
    // The caller's vt is the requested type, with VT_EMPTY meaning whatever is stored, so value
    // must be initialised before the call.
    const VARTYPE wanted = value->vt;
    HRESULT hr = S_OK;
    if (wanted == VT_EMPTY || wanted == stored.vt) {
        // The struct copy hands the stored string or reference to the caller, so stored must not
        // be cleared on this path.
        VariantClear(value);
        *value = stored;
        return S_OK;
    }
    if (wanted == VT_DISPATCH)
        hr = DISP_E_TYPEMISMATCH;
    else
        hr = VariantChangeType(value, &stored, 0, wanted);
    VariantClear(&stored);
    return hr;
}

HRESULT CPropertyBagLite::Write(LPCOLESTR name, VARIANT* value)
{
    if (!name || !value)
        return E_POINTER;
    std::string key = Utf16ToUtf8(name);
    if (!ValidName(key))
        return E_INVALIDARG;
    std::string stored;
    if (!Encode(*value, &stored))
        return DISP_E_TYPEMISMATCH;
    // Replacing an existing property is still allowed when the bag is full.
    if (m_values.size() >= kMaxProperties && !m_values.count(key))
        return E_OUTOFMEMORY;
    // A write that differs only in case changes the value but keeps the first spelling of the
    // name.
    m_values[key] = stored;
    return S_OK;
}

bool CPropertyBagLite::Parse(std::string_view text, std::string* error)
{
    // Lines collect in a separate map, so an error anywhere leaves the current properties as they
    // were.
    std::map<std::string, std::string, NoCase> values;
    int lineNo = 0;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++lineNo;
        auto fail = [&](const char* why) {
            if (error)
                *error = "line " + std::to_string(lineNo) + ": " + why;
            return false;
        };
        // Measured before the '\r' is removed, so that byte counts towards the limit.
        if (line.size() > kMaxLine)
            return fail("longer than 4096 bytes");
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line[0] == '#')
            continue;
        size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            return fail("no '='");
        std::string name(line.substr(0, eq));
        if (!ValidName(name))
            return fail("bad property name");
        std::string stored(line.substr(eq + 1));
        VARIANT probe;
        if (!Decode(stored, &probe))
            return fail("value does not read as its type");
        // Decoding a string or font allocates, even though only the outcome matters here; the
        // original text is what gets stored.
        VariantClear(&probe);
        if (values.size() >= kMaxProperties && !values.count(name))
            return fail("more than 1024 properties");
        // When a name repeats, the last line wins.
        values[name] = stored;
    }
    m_values = std::move(values);
    return true;
}

std::string CPropertyBagLite::Text() const
{
    std::string out = "# property bag 1\n";
    for (auto& [name, stored] : m_values)
        out += name + "=" + stored + "\n";
    return out;
}

bool CPropertyBagLite::LoadFile(const std::string& path, std::string* error)
{
    std::string bytes;
    if (!internal::ReadWholeFile(path, bytes)) {
        if (error)
            *error = "cannot read " + path;
        return false;
    }
    // The largest accepted file is 4096 * 1024 = 4194304 bytes, checked before any parsing.
    if (bytes.size() > kMaxLine * kMaxProperties) {
        if (error)
            *error = "file too large";
        return false;
    }
    return Parse(bytes, error);
}

bool CPropertyBagLite::SaveFile(const std::string& path) const
{
    // Mode 0600 gives read and write access to the file's owner alone.
    return internal::WriteFileAtomic(path, Text(), 0600);
}

bool CPropertyBagLite::Has(const std::string& name) const
{
    return m_values.count(name) != 0;
}

} // namespace win
