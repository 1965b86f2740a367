#pragma once

// Type information as one static table per control: the library, its classes,
// interfaces with their members and DISPIDs, events and enums. The same table
// answers GetIDsOfNames, checks and converts Invoke's arguments, serves
// GetTypeInfo and prints as IDL-like text (axhost --typeinfo), so the control
// cannot disagree with what it publishes.

#include "Dispatch.h"

#include <string>
#include <vector>

namespace win {

enum class MemberKind { Method, Property };

// Property accessors a member answers.
inline constexpr int kGet = 1;
inline constexpr int kPut = 2;
inline constexpr int kPutRef = 4;

struct tagPARAMDESCLITE {
    const char* pszName;
    VARTYPE vt;
};

struct tagMEMBERDESCLITE {
    DISPID id;
    const char* pszName;
    MemberKind kind;
    VARTYPE vt;        // property type, or the method's result (VT_VOID: none)
    int nAccess;       // properties: kGet | kPut | kPutRef
    const tagPARAMDESCLITE* pParams;
    int nParams;
    const char* pszType;  // a named type to print instead of vt ("IFontDisp*"), or null
};

struct tagINTERFACEDESCLITE {
    const char* pszName;
    GUID iid;
    const char* pszHelp;
    const char* pszAttributes;  // as printed: "hidden, dual, nonextensible, oleautomation"
    bool bDispinterface;
    const tagMEMBERDESCLITE* pMembers;
    int nMembers;
};

struct tagENUMVALUELITE {
    const char* pszName;
    LONG nValue;
};

struct tagENUMDESCLITE {
    const char* pszName;
    GUID guid;
    const tagENUMVALUELITE* pValues;
    int nValues;
};

struct tagCOCLASSDESCLITE {
    const char* pszName;
    GUID clsid;
    const char* pszHelp;
    const char* pszProgId;
    const char* pszTypeName;  // the class key's default value
    DWORD dwMiscStatus;
    WORD wMajor;
    WORD wMinor;
    const tagINTERFACEDESCLITE* pDefault;  // null for a property page
    const tagINTERFACEDESCLITE* pSource;
    bool bControl;
};

struct tagTYPELIBDESCLITE {
    const char* pszName;
    GUID libid;
    const char* pszHelp;
    const char* pszHelpFile;  // or null
    WORD wMajor;
    WORD wMinor;
    LCID lcid;
    bool bControl;
    const tagCOCLASSDESCLITE* pClasses;
    int nClasses;
    const tagINTERFACEDESCLITE* const* pInterfaces;
    int nInterfaces;
    const tagENUMDESCLITE* pEnums;
    int nEnums;
};

// Looks a member up by DISPID; null when the interface has none.
const tagMEMBERDESCLITE* FindMember(const tagINTERFACEDESCLITE& itf, DISPID id);

// IDispatch::GetIDsOfNames over a table: the member by name (any case), then
// its parameters by name. Unknown names give DISP_E_UNKNOWNNAME with their
// ids set to DISPID_UNKNOWN.
HRESULT TableGetIDsOfNames(const tagINTERFACEDESCLITE& itf, LPOLESTR* names, UINT count, DISPID* ids);

// The arguments of one call, checked against the table and converted to the
// declared types, first argument first. For a put the value is the last one.
struct CDispArgs {
    const tagMEMBERDESCLITE* pMember = nullptr;
    WORD wFlags = 0;  // the one accessor taken: METHOD, PROPERTYGET, PROPERTYPUT or PROPERTYPUTREF
    std::vector<VARIANT> args;
    CDispArgs() = default;
    CDispArgs(const CDispArgs&) = delete;
    CDispArgs& operator=(const CDispArgs&) = delete;
    ~CDispArgs();
    SHORT I2(size_t i) const { return args[i].iVal; }
    LONG I4(size_t i) const { return args[i].lVal; }
    std::string Utf8(size_t i) const { return BstrToUtf8(args[i].bstrVal); }
};

// Checks a call the way a type-library-driven Invoke does: an unknown DISPID
// or an accessor the member lacks (a put on a method, a get on a write-only
// member) gives DISP_E_MEMBERNOTFOUND; a wrong count DISP_E_BADPARAMCOUNT;
// named arguments other than the put's value must name parameters
// (DISP_E_PARAMNOTFOUND); an argument that does not convert gives
// DISP_E_TYPEMISMATCH (or DISP_E_OVERFLOW) with *argErr its position in
// rgvarg. A result pointer is not needed.
HRESULT CheckInvoke(const tagINTERFACEDESCLITE& itf, DISPID id, WORD flags, const DISPPARAMS* params,
                    CDispArgs* out, UINT* argErr);

// The library as text: every class, interface, member with its DISPID and
// types, event and enum, with versions and LCID.
std::string TypeLibText(const tagTYPELIBDESCLITE& lib);

// Our ITypeInfo: a reference-counted view of one interface of a table.
struct ITypeInfo : IUnknown {
    virtual const tagTYPELIBDESCLITE* GetLibrary() = 0;
    virtual const tagINTERFACEDESCLITE* GetInterface() = 0;
    virtual HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, DISPID* ids) = 0;

protected:
    ~ITypeInfo() = default;
};

// A new type information object (one reference) over static tables.
ITypeInfo* CreateTypeInfo(const tagTYPELIBDESCLITE& lib, const tagINTERFACEDESCLITE& itf);

} // namespace win
