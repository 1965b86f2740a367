/*
 * Implements a scriptable font object over a plain font description and moves descriptions in and
 * out of font objects through IDispatch. A property call goes through CheckInvoke, which matches
 * it against kFontMembers and converts its argument, before the object's switch reads or changes
 * its own m_desc. ReadFontDisp and WriteFontDisp use dispatch calls alone, so the font they are
 * given need not be a CFontDisp. QFontOf takes a description to a QFont by way of a LOGFONTA.
 */
#include "FontDisp.h"

#include "Gdi.h"

#include <atomic>
#include <cmath>
#include <cstring>

namespace win {

namespace {

// The types here are a contract with CFontDisp::Invoke: CheckInvoke converts a put argument to the
// listed type, and the switch then reads the matching union field without testing vt. Changing a
// row's type means changing the field read there as well.
const tagMEMBERDESCLITE kFontMembers[] = {
    {DISPID_FONT_NAME, "Name", MemberKind::Property, VT_BSTR, kGet | kPut, nullptr, 0, nullptr},
    {DISPID_FONT_SIZE, "Size", MemberKind::Property, VT_CY, kGet | kPut, nullptr, 0, nullptr},
    {DISPID_FONT_BOLD, "Bold", MemberKind::Property, VT_BOOL, kGet | kPut, nullptr, 0, nullptr},
    {DISPID_FONT_ITALIC, "Italic", MemberKind::Property, VT_BOOL, kGet | kPut, nullptr, 0, nullptr},
    {DISPID_FONT_UNDER, "Underline", MemberKind::Property, VT_BOOL, kGet | kPut, nullptr, 0, nullptr},
    {DISPID_FONT_STRIKE, "Strikethrough", MemberKind::Property, VT_BOOL, kGet | kPut, nullptr, 0, nullptr},
    {DISPID_FONT_WEIGHT, "Weight", MemberKind::Property, VT_I2, kGet | kPut, nullptr, 0, nullptr},
    {DISPID_FONT_CHARSET, "Charset", MemberKind::Property, VT_I2, kGet | kPut, nullptr, 0, nullptr},
};

const tagINTERFACEDESCLITE kFontInterface{
    "IFontDisp", IID_IFontDisp, "Font object", "hidden, oleautomation", true, kFontMembers,
    static_cast<int>(std::size(kFontMembers))};

// Starts with one reference, which belongs to the caller of CreateFontDisp, and deletes itself
// when the last one is released. The private destructor keeps other code from deleting it directly
// or placing it on the stack.
class CFontDisp final : public IDispatch {
public:
    explicit CFontDisp(const tagFONTDESCLITE& d) : m_desc(d) { ++ServerObjectCount(); }

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IFontDisp) {
            *object = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_nRef; }
    ULONG Release() override
    {
        ULONG n = --m_nRef;
        if (n == 0)
            delete this;
        return n;
    }
    HRESULT GetTypeInfoCount(UINT* count) override
    {
        if (count)
            *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override
    {
        if (info)
            *info = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override
    {
        return TableGetIDsOfNames(kFontInterface, names, count, ids);
    }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                   UINT* argErr) override
    {
        CDispArgs a;
        HRESULT hr = CheckInvoke(kFontInterface, id, flags, params, &a, argErr);
        if (FAILED(hr))
            return hr;
        // Tests the accessor CheckInvoke settled on, not the raw flags: a caller offering METHOD
        // and PROPERTYGET together arrives here as a plain get.
        if (a.wFlags == DISPATCH_PROPERTYGET) {
            if (!result)
                return S_OK;
            // Frees what the caller's VARIANT held, so it must be initialised before the call.
            VariantClear(result);
            switch (id) {
            case DISPID_FONT_NAME: *result = MakeBstr(m_desc.strName); break;
            case DISPID_FONT_SIZE: *result = MakeCy(m_desc.cySize); break;
            // Bold is not stored but derived from the weight: 600 and up reads as true. Putting
            // Bold writes 700 or 400, so a weight of 900 becomes 700 when Bold is set to true.
            case DISPID_FONT_BOLD: *result = MakeBool(m_desc.sWeight >= 600); break;
            case DISPID_FONT_ITALIC: *result = MakeBool(m_desc.bItalic); break;
            case DISPID_FONT_UNDER: *result = MakeBool(m_desc.bUnderline); break;
            case DISPID_FONT_STRIKE: *result = MakeBool(m_desc.bStrikethrough); break;
            case DISPID_FONT_WEIGHT: *result = MakeI2(m_desc.sWeight); break;
            case DISPID_FONT_CHARSET: *result = MakeI2(m_desc.sCharset); break;
            }
            return S_OK;
        }
        const VARIANT& v = a.args[0];
        switch (id) {
        case DISPID_FONT_NAME: m_desc.strName = BstrToUtf8(v.bstrVal); break;
        case DISPID_FONT_SIZE:
            if (v.cyVal.int64 <= 0 || v.cyVal.int64 > 16380000)
                return E_INVALIDARG;
            m_desc.cySize = v.cyVal.int64;
            break;
        case DISPID_FONT_BOLD: m_desc.sWeight = v.boolVal ? 700 : 400; break;
        case DISPID_FONT_ITALIC: m_desc.bItalic = v.boolVal != 0; break;
        case DISPID_FONT_UNDER: m_desc.bUnderline = v.boolVal != 0; break;
        case DISPID_FONT_STRIKE: m_desc.bStrikethrough = v.boolVal != 0; break;
        case DISPID_FONT_WEIGHT:
            if (v.iVal < 0 || v.iVal > 1000)
                return E_INVALIDARG;
            m_desc.sWeight = v.iVal;
            break;
        case DISPID_FONT_CHARSET: m_desc.sCharset = v.iVal; break;
        }
        return S_OK;
    }

private:
    ~CFontDisp() { --ServerObjectCount(); }
    tagFONTDESCLITE m_desc;
    std::atomic<ULONG> m_nRef{1};
};

} // namespace

const tagINTERFACEDESCLITE& FontDispInterface()
{
    return kFontInterface;
}

IDispatch* CreateFontDisp(const tagFONTDESCLITE& desc)
{
    return new CFontDisp(desc);
}

// Name and Size are required; the other properties keep the defaults of tagFONTDESCLITE when the
// object does not supply them. Values gather in a local d, so a false return leaves *desc
// untouched.
bool ReadFontDisp(IDispatch* font, tagFONTDESCLITE* desc)
{
    if (!font || !desc)
        return false;
    tagFONTDESCLITE d;
    VARIANT v;
    VariantInit(&v);
    auto get = [&](DISPID id, VARTYPE vt) {
        VariantClear(&v);
        if (FAILED(DispGet(font, id, &v)))
            return false;
        return SUCCEEDED(VariantChangeType(&v, &v, 0, vt));
    };
    if (!get(DISPID_FONT_NAME, VT_BSTR))
        return false;
    d.strName = BstrToUtf8(v.bstrVal);
    if (!get(DISPID_FONT_SIZE, VT_CY))
        return false;
    d.cySize = v.cyVal.int64;
    // Weight is asked for first because Bold can tell only two weights apart; 700 and 400 stand in
    // when Weight cannot be read.
    if (get(DISPID_FONT_WEIGHT, VT_I2))
        d.sWeight = v.iVal;
    else if (get(DISPID_FONT_BOLD, VT_BOOL))
        d.sWeight = v.boolVal ? 700 : 400;
    if (get(DISPID_FONT_ITALIC, VT_BOOL))
        d.bItalic = v.boolVal != 0;
    if (get(DISPID_FONT_UNDER, VT_BOOL))
        d.bUnderline = v.boolVal != 0;
    if (get(DISPID_FONT_STRIKE, VT_BOOL))
        d.bStrikethrough = v.boolVal != 0;
    if (get(DISPID_FONT_CHARSET, VT_I2))
        d.sCharset = v.iVal;
    VariantClear(&v);
    *desc = d;
    return true;
}

// Stops at the first put that fails and returns its error; properties already written stay
// changed. Bold is left out because the weight carries it, and a later Bold put would flatten a
// weight such as 900 to 700.
HRESULT WriteFontDisp(IDispatch* font, const tagFONTDESCLITE& d)
{
    VARIANT name = MakeBstr(d.strName);
    HRESULT hr = DispPut(font, DISPID_FONT_NAME, name);
    // The name owns a string and has to be freed here; the values passed below are plain scalars
    // with nothing to free.
    VariantClear(&name);
    if (SUCCEEDED(hr))
        hr = DispPut(font, DISPID_FONT_SIZE, MakeCy(d.cySize));
    if (SUCCEEDED(hr))
        hr = DispPut(font, DISPID_FONT_WEIGHT, MakeI2(d.sWeight));
    if (SUCCEEDED(hr))
        hr = DispPut(font, DISPID_FONT_ITALIC, MakeBool(d.bItalic));
    if (SUCCEEDED(hr))
        hr = DispPut(font, DISPID_FONT_UNDER, MakeBool(d.bUnderline));
    if (SUCCEEDED(hr))
        hr = DispPut(font, DISPID_FONT_STRIKE, MakeBool(d.bStrikethrough));
    if (SUCCEEDED(hr))
        hr = DispPut(font, DISPID_FONT_CHARSET, MakeI2(d.sCharset));
    return hr;
}

QFont QFontOf(const tagFONTDESCLITE& d)
{
    LOGFONTA lf{};
    // Points to pixels at 96 dpi, as a screen DC measures them.
    const double points = static_cast<double>(d.cySize) / 10000.0;
    // A negative lfHeight asks for character height rather than cell height. For a cySize of
    // 82500, points is 8.25, 8.25 * 96 / 72 is 11, and lfHeight becomes -11.
    lf.lfHeight = -static_cast<LONG>(std::lround(points * 96.0 / 72.0));
    lf.lfWeight = d.sWeight;
    lf.lfItalic = d.bItalic;
    lf.lfUnderline = d.bUnderline;
    lf.lfStrikeOut = d.bStrikethrough;
    lf.lfCharSet = static_cast<BYTE>(d.sCharset);
    // Longer names are cut to 31 bytes; the zeroed structure supplies the terminator that strncpy
    // then leaves out.
    std::strncpy(lf.lfFaceName, d.strName.c_str(), LF_FACESIZE - 1);
    return gdi::FontFromLogFont(lf);
}

} // namespace win
