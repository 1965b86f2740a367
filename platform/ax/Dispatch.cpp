/*
 * Supplies the automation basics for controls and hosts: GUID text, length-prefixed BSTRs, VARIANT
 * ownership and conversion, DATE arithmetic and thin wrappers around IDispatch. VariantChangeType
 * lets Convert build its result in a separate VARIANT; numeric targets first reduce the source to
 * a double through AsDouble, then check the range of the target. Text passes between UTF-8 and the
 * UTF-16 of BSTRs, and malformed input is replaced, not rejected. A VARIANT that owns a string or
 * an interface reference gives it up through VariantClear, while the call wrappers pass borrowed
 * copies of their arguments.
 */
#include "Dispatch.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace win {

const IID IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IDispatch{0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IClassFactory{0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IConnectionPoint{0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
const IID IID_IConnectionPointContainer{0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
const IID IID_IPropertyNotifySink{0x9BFBBC02, 0xEFF1, 0x101A, {0x84, 0xED, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
const IID IID_IPropertyBag{0x55272A00, 0x42CB, 0x11CE, {0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};
const IID IID_IPersistPropertyBag{0x37D84F60, 0x42CB, 0x11CE, {0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};
const IID IID_ITypeInfo{0x00020401, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IFontDisp{0xBEF6E003, 0xA874, 0x101A, {0x8B, 0xBA, 0x00, 0xAA, 0x00, 0x30, 0x0C, 0xAB}};
// Our in-place interface has no Windows counterpart of the same shape.
const IID IID_IOleInPlaceLite{0x6E0A3F51, 0x2C8B, 0x4D17, {0x9A, 0x41, 0x3B, 0x77, 0x0C, 0x15, 0xE2, 0x90}};

std::atomic<long>& ServerObjectCount()
{
    // A function-local static is set up on first use, so objects built during static
    // initialisation can already count themselves.
    static std::atomic<long> count{0};
    return count;
}

// ---- GUIDs -------------------------------------------------------------------

std::string GuidToString(const GUID& g)
{
    // The text takes 38 characters and the terminating zero, which fits in 40. The first two bytes
    // of Data4 form the group before the last hyphen.
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The caller must make sure that pos + digits lies within the text, and at most eight digits fit
// the result. "1F" gives 1, then 1 * 16 + 15 = 31. On a bad digit *value stays as it was.
bool ReadHex(std::string_view text, size_t pos, int digits, std::uint32_t* value)
{
    std::uint32_t v = 0;
    for (int i = 0; i < digits; ++i) {
        int d = HexDigit(text[pos + i]);
        if (d < 0)
            return false;
        v = (v << 4) | static_cast<std::uint32_t>(d);
    }
    *value = v;
    return true;
}

} // namespace

bool GuidFromString(std::string_view t, GUID* guid)
{
    // The length is checked first, so the fixed positions here and in the ReadHex calls stay
    // inside the text. Both letter cases are accepted, and *guid is written only after the whole
    // text has been read.
    if (t.size() != 38 || t[0] != '{' || t[37] != '}' || t[9] != '-' || t[14] != '-' || t[19] != '-' || t[24] != '-')
        return false;
    GUID g{};
    std::uint32_t v;
    if (!ReadHex(t, 1, 8, &v))
        return false;
    g.Data1 = v;
    if (!ReadHex(t, 10, 4, &v))
        return false;
    g.Data2 = static_cast<WORD>(v);
    if (!ReadHex(t, 15, 4, &v))
        return false;
    g.Data3 = static_cast<WORD>(v);
    // The step from 22 to 25 skips the hyphen at position 24.
    static constexpr size_t kPos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i) {
        if (!ReadHex(t, kPos[i], 2, &v))
            return false;
        g.Data4[i] = static_cast<BYTE>(v);
    }
    *guid = g;
    return true;
}

// ---- BSTR --------------------------------------------------------------------

BSTR SysAllocStringLen(LPCOLESTR text, UINT length)
{
    // Keeps the byte count, twice the length, within the 32-bit prefix.
    if (length > (std::numeric_limits<UINT>::max() - 8) / 2)
        return nullptr;
    // The block holds a 4-byte count, the characters and a terminating zero. Three characters take
    // 4 + 4 * 2 = 12 bytes and the count says 6. Callers get the address after the count, so only
    // SysFreeString can release it.
    auto* block = static_cast<unsigned char*>(std::malloc(4 + (static_cast<size_t>(length) + 1) * 2));
    if (!block)
        return nullptr;
    const std::uint32_t bytes = length * 2;
    std::memcpy(block, &bytes, 4);
    auto* chars = reinterpret_cast<OLECHAR*>(block + 4);
    // Without a source text the string is zero-filled at the requested length, ready for the
    // caller to fill in.
    if (text)
        std::memcpy(chars, text, bytes);
    else
        std::memset(chars, 0, bytes);
    chars[length] = 0;
    return chars;
}

// Measures up to the first zero; a null text stays a null BSTR and does not become an empty one.
BSTR SysAllocString(LPCOLESTR text)
{
    if (!text)
        return nullptr;
    UINT n = 0;
    while (text[n])
        ++n;
    return SysAllocStringLen(text, n);
}

void SysFreeString(BSTR text)
{
    // Steps back over the length prefix to the address malloc returned.
    if (text)
        std::free(reinterpret_cast<unsigned char*>(text) - 4);
}

// Reads the length from the prefix, so zeros inside the string count as characters; a null BSTR
// has length 0.
UINT SysStringLen(BSTR text)
{
    if (!text)
        return 0;
    std::uint32_t bytes;
    std::memcpy(&bytes, reinterpret_cast<unsigned char*>(text) - 4, 4);
    return bytes / 2;
}

// Decodes one sequence per pass. A byte that does not start a valid sequence becomes U+FFFD and
// decoding resumes at the very next byte, so one bad byte does not swallow the good text after it.
std::u16string Utf8ToUtf16(std::string_view s)
{
    std::u16string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        std::uint32_t cp = 0xFFFD;
        size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0 || (c & 0xF0) == 0xE0 || (c & 0xF8) == 0xF0) {
            // The lead byte gives the length and the top bits, and each following byte adds six
            // more. E2 82 AC starts with 2, goes to 2 * 64 + 2 = 130, then to 130 * 64 + 44 =
            // 8364, which is U+20AC.
            len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
            std::uint32_t v = c & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
            // A sequence cut off by the end of the text is refused before its missing bytes would
            // be read.
            bool ok = i + len <= s.size();
            for (size_t k = 1; ok && k < len; ++k) {
                unsigned char cc = static_cast<unsigned char>(s[i + k]);
                if ((cc & 0xC0) != 0x80)
                    ok = false;
                else
                    v = (v << 6) | (cc & 0x3F);
            }
            // The smallest code point that needs each length. C0 80 would decode to 0 in two
            // bytes, below 0x80, so it is refused and yields two U+FFFD. Surrogate values and
            // values above 0x10FFFF are refused as well.
            static constexpr std::uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
            if (ok && v >= kMin[len] && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF))
                cp = v;
            else
                len = 1;
        }
        if (cp >= 0x10000) {
            // Code points beyond 16 bits become a surrogate pair: U+1F600 leaves 0xF600, whose
            // upper ten bits give D83D and lower ten DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        std::uint32_t cp = s[i];
        // A high surrogate followed by a low one is joined and both units are consumed; a
        // surrogate without its partner becomes U+FFFD, so the output stays valid UTF-8.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

// Empty text gives an allocated BSTR of length 0, not a null one.
BSTR SysAllocStringUtf8(std::string_view utf8)
{
    std::u16string w = Utf8ToUtf16(utf8);
    return SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
}

std::string BstrToUtf8(BSTR text)
{
    return Utf16ToUtf8(std::u16string_view(text ? text : u"", SysStringLen(text)));
}

// ---- VARIANT -----------------------------------------------------------------

void VariantInit(VARIANT* v)
{
    // Zero bytes mean VT_EMPTY. The old content is not looked at, so a VARIANT that still owns
    // something needs VariantClear instead, or the string or reference leaks.
    std::memset(v, 0, sizeof *v);
}

HRESULT VariantClear(VARIANT* v)
{
    if (!v)
        return E_POINTER;
    switch (v->vt) {
    case VT_BSTR:
        SysFreeString(v->bstrVal);
        break;
    case VT_DISPATCH:
    case VT_UNKNOWN:
        // Both interface types can be released through punkVal, since IDispatch derives from
        // IUnknown and the pointers share storage.
        if (v->punkVal)
            v->punkVal->Release();
        break;
    default:
        break;
    }
    // Back to VT_EMPTY, so clearing a second time does nothing.
    VariantInit(v);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src)
{
    if (!dest || !src)
        return E_POINTER;
    // Copying onto itself must stop here, as the steps below would free the value being copied.
    if (dest == src)
        return S_OK;
    VARIANT copy = *src;
    if (src->vt == VT_BSTR) {
        // Copies by stored length, which keeps zeros inside the string.
        copy.bstrVal = src->bstrVal ? SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal)) : nullptr;
        if (src->bstrVal && !copy.bstrVal)
            return E_OUTOFMEMORY;
    } else if ((src->vt == VT_DISPATCH || src->vt == VT_UNKNOWN) && src->punkVal) {
        src->punkVal->AddRef();
    }
    // The old value goes only once the copy owns its own string or reference. An allocation
    // failure above therefore leaves dest untouched, and releasing the old object cannot take the
    // new one with it.
    VariantClear(dest);
    *dest = copy;
    return S_OK;
}

VARIANT MakeI2(SHORT v)
{
    VARIANT r;
    VariantInit(&r);
    r.vt = VT_I2;
    r.iVal = v;
    return r;
}

VARIANT MakeI4(LONG v)
{
    VARIANT r;
    VariantInit(&r);
    r.vt = VT_I4;
    r.lVal = v;
    return r;
}

VARIANT MakeBool(bool v)
{
    VARIANT r;
    VariantInit(&r);
    r.vt = VT_BOOL;
    r.boolVal = v ? VARIANT_TRUE : VARIANT_FALSE;
    return r;
}

VARIANT MakeDate(DATE v)
{
    VARIANT r;
    VariantInit(&r);
    r.vt = VT_DATE;
    r.date = v;
    return r;
}

// The result owns a new string, so the caller has to pass it to VariantClear.
VARIANT MakeBstr(std::string_view utf8)
{
    VARIANT r;
    VariantInit(&r);
    r.vt = VT_BSTR;
    r.bstrVal = SysAllocStringUtf8(utf8);
    return r;
}

// Takes a reference of its own; the caller keeps the one it had.
VARIANT MakeDispatch(IDispatch* v)
{
    VARIANT r;
    VariantInit(&r);
    r.vt = VT_DISPATCH;
    r.pdispVal = v;
    if (v)
        v->AddRef();
    return r;
}

// Expects the value already scaled by 10000: 12.5 is passed as 125000.
VARIANT MakeCy(LONGLONG v)
{
    VARIANT r;
    VariantInit(&r);
    r.vt = VT_CY;
    r.cyVal.int64 = v;
    return r;
}

const char* VarTypeName(VARTYPE vt)
{
    switch (vt) {
    case VT_EMPTY: return "EMPTY";
    case VT_NULL: return "NULL";
    case VT_I2: return "short";
    case VT_I4: return "long";
    case VT_R4: return "float";
    case VT_R8: return "double";
    case VT_CY: return "CURRENCY";
    case VT_DATE: return "DATE";
    case VT_BSTR: return "BSTR";
    case VT_DISPATCH: return "IDispatch*";
    case VT_ERROR: return "SCODE";
    case VT_BOOL: return "VARIANT_BOOL";
    case VT_VARIANT: return "VARIANT";
    case VT_UNKNOWN: return "IUnknown*";
    case VT_VOID: return "void";
    case VT_HRESULT: return "HRESULT";
    default: return "?";
    }
}

// ---- dates -------------------------------------------------------------------

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date (any month/day in range).
long long DaysFromCivil(long long y, unsigned m, unsigned d)
{
    // Years are counted from March here, so January and February belong to the year before and a
    // leap day falls at the very end.
    y -= m <= 2;
    // The Gregorian calendar repeats every 400 years, or 146097 days. The adjustment for negative
    // years makes the division round down, which keeps yoe between 0 and 399.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // The fraction reproduces the month lengths from March on: March starts at day 0, April at
    // (153 + 2) / 5 = 31.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 1970-01-01 counts as year 1969, era 4, year 369 of the era, day 306: 584388 + 135080 =
    // 719468, and subtracting the offset gives 0.
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// The inverse of DaysFromCivil, with the same years from March and the same offset.
void CivilFromDays(long long z, int* y, int* m, int* d)
{
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // The correction terms take out the leap days of the 4-, 100- and 400-year cycles, so that
    // dividing by 365 does not run into the next year too early.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long yy = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned dd = doy - (153 * mp + 2) / 5 + 1;
    // mp is 0 for March, so 9 is December and 10 becomes January, which belongs to the next
    // calendar year.
    const unsigned mm = mp < 10 ? mp + 3 : mp - 9;
    *y = static_cast<int>(yy + (mm <= 2));
    *m = static_cast<int>(mm);
    *d = static_cast<int>(dd);
}

constexpr long long kDateEpoch = -25569;  // 1899-12-30 in days from 1970-01-01
constexpr double kMinDate = -657434.0;    // 0100-01-01
constexpr double kMaxDate = 2958465.0;    // 9999-12-31

} // namespace

int DaysInMonth(int year, int month)
{
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    // 2000 is a leap year because 400 divides it; 1900 is not.
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0))
        return 29;
    return kDays[month - 1];
}

// Refuses dates that do not exist, such as February 30, and leaves *date alone then. 1970-01-01
// gives 0 + 25569 = 25569.
bool DateFromYmd(int year, int month, int day, DATE* date)
{
    if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return false;
    *date = static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kDateEpoch);
    return true;
}

bool YmdFromDate(DATE date, int* year, int* month, int* day)
{
    // The upper bound is the midnight after the last day, so times during 9999-12-31 pass.
    // Infinity and NaN are turned away before the cast to an integer, which could not represent
    // them.
    if (!std::isfinite(date) || date < kMinDate || date >= kMaxDate + 1.0)
        return false;
    // A negative DATE counts whole days back and its fraction forward.
    const long long days = static_cast<long long>(std::trunc(date));
    CivilFromDays(days + kDateEpoch, year, month, day);
    return true;
}

int WeekdayOfDate(DATE date)
{
    const long long days = static_cast<long long>(std::trunc(date));
    // 1899-12-30 was a Saturday.
    long long w = (days + 6) % 7;
    // The remainder of a negative number is negative in C++. Day -8 gives -2, then 5, and the
    // result 6 is a Friday, counting Sunday as 1 and Saturday as 7.
    if (w < 0)
        w += 7;
    return static_cast<int>(w) + 1;
}

// ---- conversions -------------------------------------------------------------

namespace {

// A tie goes to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2.
double RoundHalfEven(double v)
{
    const double f = std::floor(v);
    const double diff = v - f;
    if (diff > 0.5)
        return f + 1;
    if (diff < 0.5)
        return f;
    return std::fmod(f, 2.0) == 0.0 ? f : f + 1;
}

std::string Trim(std::string s)
{
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A whole text that reads as a number.
bool ParseNumber(const std::string& text, double* value)
{
    std::string t = Trim(text);
    if (t.empty())
        return false;
    // strtod would also take "inf", "nan" and hex such as "0x10"; limiting the characters first
    // keeps those out.
    for (char c : t)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.' || c == 'e' ||
              c == 'E'))
            return false;
    char* end = nullptr;
    double v = std::strtod(t.c_str(), &end);
    // The number must reach the end of the text, so "1-2" fails, and an overflow such as "1e999"
    // fails as infinity.
    if (end != t.c_str() + t.size() || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

bool ParseDateText(const std::string& text, double* value)
{
    std::string t = Trim(text);
    int y = 0, m = 0, d = 0, hh = 0, mi = 0, ss = 0, consumed = 0;
    const char* rest = nullptr;
    // Year first with hyphens, or month first with slashes. %n stores how far the match went, and
    // whatever follows is read as a time.
    if (std::sscanf(t.c_str(), "%4d-%2d-%2d%n", &y, &m, &d, &consumed) == 3) {
        rest = t.c_str() + consumed;
    } else if (std::sscanf(t.c_str(), "%2d/%2d/%4d%n", &m, &d, &y, &consumed) == 3) {
        rest = t.c_str() + consumed;
    } else {
        return false;
    }
    DATE date;
    if (!DateFromYmd(y, m, d, &date))
        return false;
    std::string tail = Trim(rest);
    if (!tail.empty()) {
        int n = 0;
        int got = std::sscanf(tail.c_str(), "%2d:%2d%n:%2d%n", &hh, &mi, &n, &ss, &n);
        // n marks the end of the minutes and, if seconds follow, moves to the end of those.
        // "10:30" gives n = 5 and "10:30:15" gives 8; "10:30:" stays at 5 with a size of 6 and is
        // refused.
        if (got < 2 || static_cast<size_t>(n) != tail.size() || hh > 23 || mi > 59 || ss > 59 || hh < 0 ||
            mi < 0 || ss < 0)
            return false;
    }
    *value = date + (hh * 3600 + mi * 60 + ss) / 86400.0;
    return true;
}

std::string FormatDate(DATE date)
{
    int y, m, d;
    if (!YmdFromDate(date, &y, &m, &d))
        return {};
    // The fraction counts forward from midnight even for negative dates, hence the absolute value.
    // A time of zero is left out: 38352 prints as 12/31/2004, 38352.5 as 12/31/2004 12:00:00.
    double frac = std::fabs(date - std::trunc(date));
    long secs = std::lround(frac * 86400.0);
    char text[48];
    if (secs == 0)
        std::snprintf(text, sizeof text, "%d/%d/%d", m, d, y);
    else
        std::snprintf(text, sizeof text, "%d/%d/%d %ld:%02ld:%02ld", m, d, y, secs / 3600, (secs / 60) % 60,
                      secs % 60);
    return text;
}

std::string FormatDouble(double v)
{
    char text[40];
    // Fifteen digits hide the binary rounding: 0.1 + 0.2 prints as 0.3.
    std::snprintf(text, sizeof text, "%.15g", v);
    return text;
}

// The value of a source as a double, for the numeric targets.
HRESULT AsDouble(const VARIANT& s, double* v)
{
    switch (s.vt) {
    case VT_EMPTY: *v = 0; return S_OK;
    case VT_I2: *v = s.iVal; return S_OK;
    case VT_I4: *v = s.lVal; return S_OK;
    case VT_R4: *v = s.fltVal; return S_OK;
    case VT_R8: *v = s.dblVal; return S_OK;
    case VT_DATE: *v = s.date; return S_OK;
    // True counts as -1 in automation, not 1.
    case VT_BOOL: *v = s.boolVal ? -1 : 0; return S_OK;
    case VT_CY: *v = static_cast<double>(s.cyVal.int64) / 10000.0; return S_OK;
    case VT_BSTR: {
        std::string text = BstrToUtf8(s.bstrVal);
        // Tries number, date, then Boolean words. "2004-12-31" passes the character test of
        // ParseNumber, but strtod stops after 2004, so it goes on to be read as a date.
        if (ParseNumber(text, v))
            return S_OK;
        if (ParseDateText(text, v))
            return S_OK;
        std::string t = Trim(text);
        if (EqualsNoCase(t, "true") || EqualsNoCase(t, "#true#")) {
            *v = -1;
            return S_OK;
        }
        if (EqualsNoCase(t, "false") || EqualsNoCase(t, "#false#")) {
            *v = 0;
            return S_OK;
        }
        return DISP_E_TYPEMISMATCH;
    }
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

HRESULT ToInteger(const VARIANT& s, double lo, double hi, double* out)
{
    double v;
    HRESULT hr = AsDouble(s, &v);
    if (FAILED(hr))
        return hr;
    if (!std::isfinite(v))
        return DISP_E_OVERFLOW;
    v = RoundHalfEven(v);
    // The range is checked after rounding: for a short, 32767.4 becomes 32767 and fits, while
    // 32767.5 rounds to 32768 and overflows.
    if (v < lo || v > hi)
        return DISP_E_OVERFLOW;
    *out = v;
    return S_OK;
}

HRESULT Convert(VARIANT* out, const VARIANT& s, WORD flags, VARTYPE vt)
{
    // out is treated as raw memory and nothing in it is released, so callers pass a VARIANT that
    // owns nothing.
    VariantInit(out);
    if (s.vt == VT_DISPATCH) {
        if (vt == VT_DISPATCH)
            return VariantCopy(out, &s);
        if (vt == VT_UNKNOWN) {
            VariantCopy(out, &s);
            // The copy already holds its reference, and an IDispatch pointer is also an IUnknown
            // pointer, so changing the type tag is enough.
            out->vt = VT_UNKNOWN;
            return S_OK;
        }
        if (!s.pdispVal || (flags & VARIANT_NOVALUEPROP))
            return DISP_E_TYPEMISMATCH;
        VARIANT value;
        VariantInit(&value);
        // For other targets an object stands for its default property, unless the flags forbid it.
        // That value is fetched here and converted in its place.
        HRESULT hr = DispGet(s.pdispVal, DISPID_VALUE, &value);
        if (FAILED(hr))
            return DISP_E_TYPEMISMATCH;
        // A default property that is itself an object is refused, so the call to Convert below
        // goes only one level deep.
        if (value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN) {
            VariantClear(&value);
            return DISP_E_TYPEMISMATCH;
        }
        hr = Convert(out, value, flags, vt);
        VariantClear(&value);
        return hr;
    }
    // Error codes convert only to error codes; they are not read as numbers.
    if (s.vt == VT_ERROR || vt == VT_ERROR) {
        if (s.vt != vt)
            return DISP_E_TYPEMISMATCH;
        *out = s;
        return S_OK;
    }
    switch (vt) {
    case VT_EMPTY:
        return s.vt == VT_EMPTY ? S_OK : DISP_E_TYPEMISMATCH;
    case VT_I2: {
        double v;
        HRESULT hr = ToInteger(s, -32768, 32767, &v);
        if (FAILED(hr))
            return hr;
        *out = MakeI2(static_cast<SHORT>(v));
        return S_OK;
    }
    case VT_I4: {
        double v;
        HRESULT hr = ToInteger(s, -2147483648.0, 2147483647.0, &v);
        if (FAILED(hr))
            return hr;
        *out = MakeI4(static_cast<LONG>(v));
        return S_OK;
    }
    case VT_R4:
    case VT_R8: {
        double v;
        HRESULT hr = AsDouble(s, &v);
        if (FAILED(hr))
            return hr;
        out->vt = vt;
        if (vt == VT_R4) {
            // Tested before the cast, because converting a double beyond the float range is
            // undefined.
            if (std::fabs(v) > std::numeric_limits<float>::max())
                return DISP_E_OVERFLOW;
            out->fltVal = static_cast<float>(v);
        } else {
            out->dblVal = v;
        }
        return S_OK;
    }
    case VT_BOOL: {
        double v;
        HRESULT hr = AsDouble(s, &v);
        if (FAILED(hr))
            return hr;
        *out = MakeBool(v != 0);
        return S_OK;
    }
    case VT_DATE: {
        double v;
        HRESULT hr = AsDouble(s, &v);
        if (FAILED(hr))
            return hr;
        if (v < kMinDate || v >= kMaxDate + 1.0)
            return DISP_E_OVERFLOW;
        *out = MakeDate(v);
        return S_OK;
    }
    case VT_CY: {
        double v;
        HRESULT hr = AsDouble(s, &v);
        if (FAILED(hr))
            return hr;
        // Currency is stored in ten-thousandths: 12.34567 scales to 123456.7 and is kept as
        // 123457.
        double scaled = RoundHalfEven(v * 10000.0);
        // Written as a negated comparison so that NaN fails too; the limit lies just inside the
        // 64-bit range, which keeps the cast defined.
        if (!(std::fabs(scaled) < 9.2e18))
            return DISP_E_OVERFLOW;
        *out = MakeCy(static_cast<LONGLONG>(scaled));
        return S_OK;
    }
    case VT_BSTR: {
        std::string text;
        switch (s.vt) {
        case VT_EMPTY: break;
        case VT_I2: text = std::to_string(s.iVal); break;
        case VT_I4: text = std::to_string(s.lVal); break;
        case VT_R4: text = FormatDouble(s.fltVal); break;
        case VT_R8: text = FormatDouble(s.dblVal); break;
        case VT_DATE: text = FormatDate(s.date); break;
        case VT_BOOL:
            text = (flags & VARIANT_ALPHABOOL) ? (s.boolVal ? "True" : "False") : (s.boolVal ? "-1" : "0");
            break;
        case VT_CY: text = FormatDouble(static_cast<double>(s.cyVal.int64) / 10000.0); break;
        case VT_BSTR: return VariantCopy(out, &s);
        default: return DISP_E_TYPEMISMATCH;
        }
        *out = MakeBstr(text);
        return S_OK;
    }
    default:
        return DISP_E_BADVARTYPE;
    }
}

} // namespace

HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, WORD flags, VARTYPE vt)
{
    if (!dest || !src)
        return E_POINTER;
    // The conversion works on a separate VARIANT, so dest keeps its old value when it fails.
    VARIANT result;
    HRESULT hr = Convert(&result, *src, flags, vt);
    if (FAILED(hr)) {
        VariantClear(&result);
        return hr;
    }
    if (dest == src) {
        // When converting in place, the new value is stored before the old one is released,
        // because a Release can run an object's own code.
        VARIANT old = *dest;
        *dest = result;
        VariantClear(&old);
    } else {
        VariantClear(dest);
        *dest = result;
    }
    return S_OK;
}

// Frees the three strings the structure owns; zeroing it afterwards makes a second call harmless.
void ClearExcepInfo(EXCEPINFO* info)
{
    if (!info)
        return;
    SysFreeString(info->bstrSource);
    SysFreeString(info->bstrDescription);
    SysFreeString(info->bstrHelpFile);
    std::memset(info, 0, sizeof *info);
}

// ---- helpers for callers -----------------------------------------------------

HRESULT DispGet(IDispatch* object, DISPID id, VARIANT* result)
{
    if (!object)
        return E_POINTER;
    // A property read without arguments. What arrives in result belongs to the caller, who has to
    // clear it.
    DISPPARAMS params{nullptr, nullptr, 0, 0};
    return object->Invoke(id, GUID_NULL, 0x409, DISPATCH_PROPERTYGET, &params, result, nullptr, nullptr);
}

HRESULT DispPut(IDispatch* object, DISPID id, const VARIANT& value, WORD kind)
{
    if (!object)
        return E_POINTER;
    // A plain bitwise copy that borrows the value: it is not cleared here, and the caller still
    // owns the original.
    VARIANT arg = value;
    // By the rules of Invoke the new value of a property travels as an argument named
    // DISPID_PROPERTYPUT.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{&arg, &named, 1, 1};
    return object->Invoke(id, GUID_NULL, 0x409, kind, &params, nullptr, nullptr, nullptr);
}

HRESULT DispCall(IDispatch* object, DISPID id, const VARIANT* args, UINT count, VARIANT* result,
                 EXCEPINFO* excepInfo)
{
    if (!object)
        return E_POINTER;
    VARIANT reversed[16];
    if (count > 16)
        return DISP_E_BADPARAMCOUNT;
    // DISPPARAMS lists arguments last to first, so (a, b, c) is passed as c, b, a. The copies only
    // borrow their contents and are not cleared.
    for (UINT i = 0; i < count; ++i)
        reversed[i] = args[count - 1 - i];
    DISPPARAMS params{count ? reversed : nullptr, nullptr, count, 0};
    UINT argErr = 0;
    return object->Invoke(id, GUID_NULL, 0x409, DISPATCH_METHOD, &params, result, excepInfo, &argErr);
}

DISPID DispIdOf(IDispatch* object, std::string_view name)
{
    if (!object)
        return DISPID_UNKNOWN;
    // The converted name has to stay alive during the call, as names points into its buffer.
    std::u16string w = Utf8ToUtf16(name);
    LPOLESTR names[1] = {w.data()};
    DISPID id = DISPID_UNKNOWN;
    if (FAILED(object->GetIDsOfNames(GUID_NULL, names, 1, 0x409, &id)))
        return DISPID_UNKNOWN;
    return id;
}

} // namespace win
