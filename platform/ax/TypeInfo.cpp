/*
 * Drives dispatch calls and a type library listing from constant description tables. Names resolve
 * to ids through TableGetIDsOfNames, and CheckInvoke then turns an id, flags and raw arguments
 * into a CDispArgs whose values have the declared types in declared order, so an Invoke built on
 * it need not deal with argument order or conversion. TypeLibText prints the same tables as
 * IDL-like text, and CTypeInfoLite exposes one interface's table through ITypeInfo. The tables are
 * referred to, not copied.
 */
#include "TypeInfo.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace win {

namespace {

// Compares ASCII letters without regard to case. A character above 0x7F fails at once, and the
// test for 0 stops the loop at the end of a shorter name before anything past its terminator is
// read.
bool NameEquals(const char* ascii, LPCOLESTR name)
{
    if (!name)
        return false;
    size_t i = 0;
    for (; ascii[i]; ++i) {
        char16_t c = name[i];
        if (c == 0 || c > 0x7F)
            return false;
        if (std::tolower(static_cast<unsigned char>(ascii[i])) != std::tolower(static_cast<int>(c)))
            return false;
    }
    return name[i] == 0;
}

} // namespace

// Returns a pointer into the interface's own table, or null when no member has the id.
const tagMEMBERDESCLITE* FindMember(const tagINTERFACEDESCLITE& itf, DISPID id)
{
    for (int i = 0; i < itf.nMembers; ++i)
        if (itf.pMembers[i].id == id)
            return &itf.pMembers[i];
    return nullptr;
}

// The first name is a member and the rest are its parameters, whose ids are their zero-based
// positions. A member with id 5 asked for together with its second parameter gives 5 and 1. An
// unknown parameter keeps DISPID_UNKNOWN and makes the result an error, but the other names are
// still resolved.
HRESULT TableGetIDsOfNames(const tagINTERFACEDESCLITE& itf, LPOLESTR* names, UINT count, DISPID* ids)
{
    if (!names || !ids)
        return E_POINTER;
    if (count == 0)
        return E_INVALIDARG;
    for (UINT i = 0; i < count; ++i)
        ids[i] = DISPID_UNKNOWN;
    const tagMEMBERDESCLITE* member = nullptr;
    for (int i = 0; i < itf.nMembers && !member; ++i)
        if (NameEquals(itf.pMembers[i].pszName, names[0]))
            member = &itf.pMembers[i];
    if (!member)
        return DISP_E_UNKNOWNNAME;
    ids[0] = member->id;
    HRESULT hr = S_OK;
    for (UINT n = 1; n < count; ++n) {
        bool found = false;
        for (int p = 0; p < member->nParams; ++p) {
            if (NameEquals(member->pParams[p].pszName, names[n])) {
                ids[n] = p;
                found = true;
                break;
            }
        }
        if (!found)
            hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

// Frees the converted copies; the caller's own arguments are separate and stay as they were.
CDispArgs::~CDispArgs()
{
    for (VARIANT& v : args)
        VariantClear(&v);
}

// Works in stages: find the member, settle on one accessor, check the argument count, map each
// rgvarg slot to a declared position, then convert. Nothing is written to out until the mapping
// has succeeded. If a conversion fails, out->args is left empty, and argErr receives the rgvarg
// index of the argument at fault.
HRESULT CheckInvoke(const tagINTERFACEDESCLITE& itf, DISPID id, WORD flags, const DISPPARAMS* params,
                    CDispArgs* out, UINT* argErr)
{
    static const DISPPARAMS kNoArgs{nullptr, nullptr, 0, 0};
    if (!params)
        params = &kNoArgs;
    if (params->cArgs > 64 || params->cNamedArgs > params->cArgs || (params->cArgs && !params->rgvarg) ||
        (params->cNamedArgs && !params->rgdispidNamedArgs))
        return E_INVALIDARG;
    const tagMEMBERDESCLITE* m = FindMember(itf, id);
    if (!m)
        return DISP_E_MEMBERNOTFOUND;

    // Which accessor the call takes; a caller may offer METHOD and PROPERTYGET together.
    WORD taken = 0;
    std::vector<VARTYPE> types;
    if (m->kind == MemberKind::Method) {
        // For a method METHOD alone counts, and for a property the puts are tested before the get,
        // so each call resolves to a single accessor.
        if (!(flags & DISPATCH_METHOD))
            return DISP_E_MEMBERNOTFOUND;
        taken = DISPATCH_METHOD;
        for (int p = 0; p < m->nParams; ++p)
            types.push_back(m->pParams[p].vt);
    } else if (flags & DISPATCH_PROPERTYPUTREF) {
        if (!(m->nAccess & kPutRef))
            return DISP_E_MEMBERNOTFOUND;
        taken = DISPATCH_PROPERTYPUTREF;
        types.push_back(m->vt);
    } else if (flags & DISPATCH_PROPERTYPUT) {
        if (!(m->nAccess & kPut))
            return DISP_E_MEMBERNOTFOUND;
        taken = DISPATCH_PROPERTYPUT;
        types.push_back(m->vt);
    } else if (flags & DISPATCH_PROPERTYGET) {
        if (!(m->nAccess & kGet))
            return DISP_E_MEMBERNOTFOUND;
        taken = DISPATCH_PROPERTYGET;
    } else {
        return DISP_E_MEMBERNOTFOUND;
    }

    const UINT expected = static_cast<UINT>(types.size());
    // There are no optional arguments: a get takes none, a put exactly one, and a method all of
    // its parameters. With the duplicate checks below, this means each position is filled exactly
    // once.
    if (params->cArgs != expected)
        return DISP_E_BADPARAMCOUNT;

    // Position (first-first) of every rgvarg slot.
    std::vector<int> position(params->cArgs, -1);
    std::vector<bool> filled(expected, false);
    const bool isPut = taken == DISPATCH_PROPERTYPUT || taken == DISPATCH_PROPERTYPUTREF;
    // Named arguments occupy the first slots of rgvarg, in the order of rgdispidNamedArgs. A put
    // accepts just DISPID_PROPERTYPUT, which names the new value; a method takes parameter
    // positions as names. An unusable or repeated name is reported through argErr.
    for (UINT n = 0; n < params->cNamedArgs; ++n) {
        DISPID named = params->rgdispidNamedArgs[n];
        int pos = -1;
        if (isPut && named == DISPID_PROPERTYPUT)
            pos = 0;
        else if (!isPut && named >= 0 && static_cast<UINT>(named) < expected)
            pos = named;
        if (pos < 0 || filled[pos]) {
            if (argErr)
                *argErr = n;
            return DISP_E_PARAMNOTFOUND;
        }
        position[n] = pos;
        filled[pos] = true;
    }
    const UINT positional = params->cArgs - params->cNamedArgs;
    // With three parameters and one argument named 2, slot 0 already has position 2. The two
    // positional arguments then run backwards: k = 0 takes slot 2 and k = 1 takes slot 1. If a
    // name has already claimed position k, the call is refused.
    for (UINT k = 0; k < positional; ++k) {
        // rgvarg[cArgs-1] is the first positional argument.
        UINT slot = params->cArgs - 1 - k;
        if (filled[k]) {
            if (argErr)
                *argErr = slot;
            return DISP_E_PARAMNOTFOUND;
        }
        position[slot] = static_cast<int>(k);
        filled[k] = true;
    }

    out->pMember = m;
    out->wFlags = taken;
    out->args.assign(expected, VARIANT{});
    for (VARIANT& v : out->args)
        VariantInit(&v);
    for (UINT slot = 0; slot < params->cArgs; ++slot) {
        const int pos = position[slot];
        const VARTYPE want = types[pos];
        const VARIANT& given = params->rgvarg[slot];
        HRESULT hr;
        // VT_VARIANT parameters take the value as it is. Objects are matched by type instead of
        // converted, except that a null VT_UNKNOWN passes as a null object.
        if (want == VT_VARIANT)
            hr = VariantCopy(&out->args[pos], &given);
        else if (want == VT_DISPATCH)
            hr = (given.vt == VT_DISPATCH || (given.vt == VT_UNKNOWN && !given.punkVal))
                     ? VariantCopy(&out->args[pos], &given)
                     : DISP_E_TYPEMISMATCH;
        else
            hr = VariantChangeType(&out->args[pos], &given, 0, want);
        // Callers see one error code for an argument of the wrong type, whichever way the
        // conversion failed.
        if (hr == DISP_E_BADVARTYPE)
            hr = DISP_E_TYPEMISMATCH;
        if (FAILED(hr)) {
            if (argErr)
                *argErr = slot;
            for (VARIANT& v : out->args)
                VariantClear(&v);
            out->args.clear();
            return hr;
        }
        // Just the null VT_UNKNOWN let through above gets here, so changing the tag is enough and
        // the callee can rely on VT_DISPATCH.
        if (want == VT_DISPATCH && out->args[pos].vt == VT_UNKNOWN)
            out->args[pos].vt = VT_DISPATCH;
    }
    return S_OK;
}

// ---- text --------------------------------------------------------------------

namespace {

// Negative ids are cast to DWORD by the callers and print in two's complement, so -3 appears as
// 0xFFFFFFFD.
std::string Hex(DWORD v)
{
    char t[16];
    std::snprintf(t, sizeof t, "0x%08X", v);
    return t;
}

std::string TypeOf(const tagMEMBERDESCLITE& m)
{
    // The table's own type name wins over the VARIANT type, which can be less specific.
    if (m.pszType)
        return m.pszType;
    return VarTypeName(m.vt);
}

// A method gives one line, while a property gives one line for each accessor it allows, all with
// the same id. pszAttributes and pszName are used without a null test, so each interface table has
// to set them; pszHelp may be null or empty.
void PrintInterface(std::string& s, const tagINTERFACEDESCLITE& itf)
{
    // Keeps the 36 characters after the first, the length of a GUID's digits and hyphens without
    // the enclosing braces.
    s += "  [uuid(" + GuidToString(itf.iid).substr(1, 36) + ")";
    if (itf.pszHelp && *itf.pszHelp)
        s += std::string(", helpstring(\"") + itf.pszHelp + "\")";
    s += std::string(", ") + itf.pszAttributes + "]\n";
    s += std::string("  ") + (itf.bDispinterface ? "dispinterface " : "interface ") + itf.pszName + " {\n";
    for (int i = 0; i < itf.nMembers; ++i) {
        const tagMEMBERDESCLITE& m = itf.pMembers[i];
        std::string params;
        for (int p = 0; p < m.nParams; ++p) {
            if (p)
                params += ", ";
            params += std::string(VarTypeName(m.pParams[p].vt)) + " " + m.pParams[p].pszName;
        }
        if (m.kind == MemberKind::Method) {
            s += "    [id(" + Hex(static_cast<DWORD>(m.id)) + ")] " + TypeOf(m) + " " + m.pszName + "(" + params +
                 ");\n";
        } else {
            if (m.nAccess & kGet)
                s += "    [id(" + Hex(static_cast<DWORD>(m.id)) + "), propget] " + TypeOf(m) + " " + m.pszName +
                     ";\n";
            if (m.nAccess & kPut)
                s += "    [id(" + Hex(static_cast<DWORD>(m.id)) + "), propput] " + TypeOf(m) + " " + m.pszName +
                     ";\n";
            if (m.nAccess & kPutRef)
                s += "    [id(" + Hex(static_cast<DWORD>(m.id)) + "), propputref] " + TypeOf(m) + " " +
                     m.pszName + ";\n";
        }
    }
    s += "  };\n\n";
}

} // namespace

// Prints the header, then enums, interfaces and classes in table order. The help file, control
// flag, default interface and source interface are optional and add text just when set, but the
// library's pszHelp and pszName must not be null.
std::string TypeLibText(const tagTYPELIBDESCLITE& lib)
{
    char lcid[16];
    std::snprintf(lcid, sizeof lcid, "0x%X", lib.lcid);
    std::string s;
    s += "[uuid(" + GuidToString(lib.libid).substr(1, 36) + "), version(" + std::to_string(lib.wMajor) + "." +
         std::to_string(lib.wMinor) + "), lcid(" + lcid + "), helpstring(\"" + lib.pszHelp + "\")";
    if (lib.pszHelpFile)
        s += std::string(", helpfile(\"") + lib.pszHelpFile + "\")";
    if (lib.bControl)
        s += ", control";
    s += "]\nlibrary " + std::string(lib.pszName) + " {\n  importlib(\"stdole2.tlb\");\n\n";
    for (int e = 0; e < lib.nEnums; ++e) {
        const tagENUMDESCLITE& en = lib.pEnums[e];
        s += "  [uuid(" + GuidToString(en.guid).substr(1, 36) + ")]\n  enum " + en.pszName + " {\n";
        for (int v = 0; v < en.nValues; ++v)
            s += "    " + std::string(en.pValues[v].pszName) + " = " + std::to_string(en.pValues[v].nValue) +
                 (v + 1 < en.nValues ? ",\n" : "\n");
        s += "  };\n\n";
    }
    for (int i = 0; i < lib.nInterfaces; ++i)
        PrintInterface(s, *lib.pInterfaces[i]);
    for (int c = 0; c < lib.nClasses; ++c) {
        const tagCOCLASSDESCLITE& k = lib.pClasses[c];
        s += "  [uuid(" + GuidToString(k.clsid).substr(1, 36) + ")";
        if (k.pszHelp)
            s += std::string(", helpstring(\"") + k.pszHelp + "\")";
        s += ", version(" + std::to_string(k.wMajor) + "." + std::to_string(k.wMinor) + ")";
        if (k.bControl)
            s += ", control";
        s += "]\n  coclass " + std::string(k.pszName) + " {\n";
        if (k.pDefault)
            s += std::string("    [default] interface ") + k.pDefault->pszName + ";\n";
        if (k.pSource)
            s += std::string("    [default, source] dispinterface ") + k.pSource->pszName + ";\n";
        char misc[16];
        std::snprintf(misc, sizeof misc, "0x%X", k.dwMiscStatus);
        s += std::string("    // ProgID \"") + k.pszProgId + "\", MiscStatus " + misc + "\n  };\n\n";
    }
    s += "};\n";
    return s;
}

namespace {

// Holds references to the two tables, so both must outlive the object; constant tables with static
// storage meet this. Its lifetime follows the reference count alone, since the destructor is
// private, and each instance counts towards ServerObjectCount while it exists.
class CTypeInfoLite final : public ITypeInfo {
public:
    CTypeInfoLite(const tagTYPELIBDESCLITE& lib, const tagINTERFACEDESCLITE& itf) : m_lib(lib), m_itf(itf)
    {
        ++ServerObjectCount();
    }

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_ITypeInfo) {
            *object = static_cast<ITypeInfo*>(this);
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
    // The returned table pointer carries no reference of its own and needs no release.
    const tagTYPELIBDESCLITE* GetLibrary() override { return &m_lib; }
    const tagINTERFACEDESCLITE* GetInterface() override { return &m_itf; }
    HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, DISPID* ids) override
    {
        return TableGetIDsOfNames(m_itf, names, count, ids);
    }

private:
    ~CTypeInfoLite() { --ServerObjectCount(); }
    const tagTYPELIBDESCLITE& m_lib;
    const tagINTERFACEDESCLITE& m_itf;
    std::atomic<ULONG> m_nRef{1};
};

} // namespace

// The new object already has one reference, which the caller owns and must release.
ITypeInfo* CreateTypeInfo(const tagTYPELIBDESCLITE& lib, const tagINTERFACEDESCLITE& itf)
{
    return new CTypeInfoLite(lib, itf);
}

} // namespace win
