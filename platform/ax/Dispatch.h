#pragma once

// The automation layer the embeddable controls and their hosts talk through:
// result codes, GUIDs, BSTR strings, VARIANT values and their conversions, and
// the reference-counted interfaces (IUnknown, IDispatch, connection points,
// property-change notification, property bags, class factories).
//
// A control lives in a shared object of its own that links its own copy of the
// platform layer, so only interface pointers and plain values cross between a
// host and a control: BSTRs live on the C heap (either side frees them with
// SysFreeString), VARIANTs are plain records, interfaces are abstract classes
// whose virtual calls work across the boundary. No C++ exception, RTTI cast
// or container crosses it.

#include "WinTypes.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace win {

using HRESULT = std::int32_t;
using SCODE = std::int32_t;
using DISPID = std::int32_t;
using MEMBERID = DISPID;
using LCID = DWORD;
using VARTYPE = std::uint16_t;
using VARIANT_BOOL = std::int16_t;
using DATE = double;  // days since 1899-12-30; the fraction is the time of day
using OLECHAR = char16_t;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
using BSTR = OLECHAR*;

inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

constexpr HRESULT MakeHResult(std::uint32_t v) { return static_cast<HRESULT>(v); }
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = MakeHResult(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = MakeHResult(0x80004002);
inline constexpr HRESULT E_POINTER = MakeHResult(0x80004003);
inline constexpr HRESULT E_ABORT = MakeHResult(0x80004004);
inline constexpr HRESULT E_FAIL = MakeHResult(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = MakeHResult(0x8000FFFF);
inline constexpr HRESULT E_ACCESSDENIED = MakeHResult(0x80070005);
inline constexpr HRESULT E_OUTOFMEMORY = MakeHResult(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = MakeHResult(0x80070057);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = MakeHResult(0x80040110);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeHResult(0x80040111);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHResult(0x80040154);
inline constexpr HRESULT CO_E_DLLNOTFOUND = MakeHResult(0x8004F012);
inline constexpr HRESULT CO_E_ERRORINDLL = MakeHResult(0x800401F9);
inline constexpr HRESULT CO_E_CLASSSTRING = MakeHResult(0x800401F3);
inline constexpr HRESULT CONNECT_E_NOCONNECTION = MakeHResult(0x80040200);
inline constexpr HRESULT CONNECT_E_CANNOTCONNECT = MakeHResult(0x80040202);
inline constexpr HRESULT SELFREG_E_TYPELIB = MakeHResult(0x80040200);
inline constexpr HRESULT SELFREG_E_CLASS = MakeHResult(0x80040201);
inline constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = MakeHResult(0x8002802B);
inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = MakeHResult(0x80020001);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = MakeHResult(0x80020003);
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = MakeHResult(0x80020004);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = MakeHResult(0x80020005);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = MakeHResult(0x80020006);
inline constexpr HRESULT DISP_E_NONAMEDARGS = MakeHResult(0x80020007);
inline constexpr HRESULT DISP_E_BADVARTYPE = MakeHResult(0x80020008);
inline constexpr HRESULT DISP_E_EXCEPTION = MakeHResult(0x80020009);
inline constexpr HRESULT DISP_E_OVERFLOW = MakeHResult(0x8002000A);
inline constexpr HRESULT DISP_E_BADINDEX = MakeHResult(0x8002000B);
inline constexpr HRESULT DISP_E_UNKNOWNLCID = MakeHResult(0x8002000C);
inline constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = MakeHResult(0x8002000F);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = MakeHResult(0x8002000E);
// The error an automation client shows as "Subscript out of range" (error 9).
inline constexpr HRESULT CTL_E_SUBSCRIPTOUTOFRANGE = MakeHResult(0x800A0009);

// ---- GUIDs -------------------------------------------------------------------

struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
    friend bool operator==(const GUID&, const GUID&) = default;
};
static_assert(sizeof(GUID) == 16);
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
inline constexpr GUID GUID_NULL{};

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in capitals.
std::string GuidToString(const GUID& guid);
// Reads the braced form (either case); false when the text is not one.
bool GuidFromString(std::string_view text, GUID* guid);

// ---- BSTR --------------------------------------------------------------------
// A length-prefixed UTF-16 string on the C heap: the 32-bit byte length sits
// before the first character and a zero follows the last. A null BSTR is the
// empty string.

BSTR SysAllocString(LPCOLESTR text);
BSTR SysAllocStringLen(LPCOLESTR text, UINT length);
void SysFreeString(BSTR text);
UINT SysStringLen(BSTR text);
// UTF-8 in and out at the boundary to our own code.
BSTR SysAllocStringUtf8(std::string_view utf8);
std::string BstrToUtf8(BSTR text);
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view text);

// ---- VARIANT -----------------------------------------------------------------

enum : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_HRESULT = 25,
    VT_VOID = 24,
    VT_USERDEFINED = 29,
};

// Currency: a 64-bit integer of ten-thousandths.
union CY {
    struct {
        DWORD Lo;
        LONG Hi;
    } s;
    LONGLONG int64;
};
static_assert(sizeof(CY) == 8);

struct IUnknown;
struct IDispatch;

struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        SHORT iVal;
        LONG lVal;
        float fltVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        CY cyVal;
        DATE date;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
    };
};
static_assert(sizeof(VARIANT) == 16);
using VARIANTARG = VARIANT;

void VariantInit(VARIANT* v);
// Frees what the variant owns (a BSTR, an interface reference) and empties it.
HRESULT VariantClear(VARIANT* v);
// A deep copy: a new BSTR, an added reference. dest is cleared first.
HRESULT VariantCopy(VARIANT* dest, const VARIANT* src);

inline constexpr WORD VARIANT_NOVALUEPROP = 0x01;
inline constexpr WORD VARIANT_ALPHABOOL = 0x02;

// Converts between the types above by the rules automation uses:
// - numbers round halves to even when they become integers, and a value out of
//   the target's range gives DISP_E_OVERFLOW;
// - a BOOL is -1 or 0 as a number, "-1"/"0" as text ("True"/"False" with
//   VARIANT_ALPHABOOL); any non-zero number is TRUE;
// - text becomes a number when it reads as one (blanks around, a sign, a
//   fraction, an exponent), "True"/"False"/"#TRUE#" and the like become BOOL,
//   and dates read as "YYYY-MM-DD[ hh:mm[:ss]]" or "M/D/YYYY[ ...]";
//   anything else gives DISP_E_TYPEMISMATCH;
// - EMPTY becomes 0, FALSE or ""; nothing becomes EMPTY but EMPTY itself;
// - an object gives its value property (DISPID 0) converted in turn;
// - ERROR converts to nothing but ERROR.
// dest may be src; dest is left unchanged on failure.
HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, WORD flags, VARTYPE vt);

// Small builders for our own code.
VARIANT MakeI2(SHORT v);
VARIANT MakeI4(LONG v);
VARIANT MakeBool(bool v);
VARIANT MakeDate(DATE v);
VARIANT MakeBstr(std::string_view utf8);  // owns a new BSTR
VARIANT MakeDispatch(IDispatch* v);       // adds a reference
VARIANT MakeCy(LONGLONG tenThousandths);

// The name of a type as the type information prints it ("short", "BSTR" ...).
const char* VarTypeName(VARTYPE vt);

// ---- dates -------------------------------------------------------------------

// A whole-day DATE of a proleptic Gregorian date; false outside 100..9999.
bool DateFromYmd(int year, int month, int day, DATE* date);
// The calendar date of a DATE (its time of day ignored); false out of range.
bool YmdFromDate(DATE date, int* year, int* month, int* day);
// Sunday 1 .. Saturday 7.
int WeekdayOfDate(DATE date);
int DaysInMonth(int year, int month);

// ---- dispatch calls ----------------------------------------------------------

inline constexpr WORD DISPATCH_METHOD = 0x1;
inline constexpr WORD DISPATCH_PROPERTYGET = 0x2;
inline constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
inline constexpr WORD DISPATCH_PROPERTYPUTREF = 0x8;

inline constexpr DISPID DISPID_UNKNOWN = -1;
inline constexpr DISPID DISPID_VALUE = 0;
inline constexpr DISPID DISPID_PROPERTYPUT = -3;
inline constexpr DISPID DISPID_AMBIENT_FONT = -703;
inline constexpr DISPID DISPID_AMBIENT_BACKCOLOR = -701;

// Arguments last-first: rgvarg[0] is the last argument. A property put passes
// its value as the one named argument DISPID_PROPERTYPUT.
struct DISPPARAMS {
    VARIANTARG* rgvarg;
    DISPID* rgdispidNamedArgs;
    UINT cArgs;
    UINT cNamedArgs;
};

struct EXCEPINFO {
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    void* pvReserved;
    void* pfnDeferredFillIn;
    SCODE scode;
};
// Frees the strings of an exception record and zeroes it.
void ClearExcepInfo(EXCEPINFO* info);

// ---- interfaces --------------------------------------------------------------

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

struct ITypeInfo;

struct IDispatch : IUnknown {
    virtual HRESULT GetTypeInfoCount(UINT* count) = 0;
    virtual HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) = 0;
    // Names compare without regard to case; names[1..] are parameter names of
    // the member names[0], answered with their positions.
    virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) = 0;
    virtual HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                           EXCEPINFO* excepInfo, UINT* argErr) = 0;

protected:
    ~IDispatch() = default;
};

struct IClassFactory : IUnknown {
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;
    virtual HRESULT LockServer(BOOL lock) = 0;

protected:
    ~IClassFactory() = default;
};

struct IConnectionPoint : IUnknown {
    virtual HRESULT GetConnectionInterface(IID* iid) = 0;
    // The sink is asked for the connection's interface (an event interface
    // answers IDispatch too); the cookie is never 0.
    virtual HRESULT Advise(IUnknown* sink, DWORD* cookie) = 0;
    virtual HRESULT Unadvise(DWORD cookie) = 0;

protected:
    ~IConnectionPoint() = default;
};

struct IConnectionPointContainer : IUnknown {
    virtual HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) = 0;

protected:
    ~IConnectionPointContainer() = default;
};

struct IPropertyNotifySink : IUnknown {
    virtual HRESULT OnChanged(DISPID id) = 0;
    virtual HRESULT OnRequestEdit(DISPID id) = 0;

protected:
    ~IPropertyNotifySink() = default;
};

struct IErrorLog;

struct IPropertyBag : IUnknown {
    // *value's vt on entry is the type wanted (VT_EMPTY: as stored).
    virtual HRESULT Read(LPCOLESTR name, VARIANT* value, IErrorLog* log) = 0;
    virtual HRESULT Write(LPCOLESTR name, VARIANT* value) = 0;

protected:
    ~IPropertyBag() = default;
};

struct IPersistPropertyBag : IUnknown {
    virtual HRESULT GetClassID(CLSID* clsid) = 0;
    virtual HRESULT InitNew() = 0;
    virtual HRESULT Load(IPropertyBag* bag, IErrorLog* log) = 0;
    virtual HRESULT Save(IPropertyBag* bag, BOOL clearDirty, BOOL saveAll) = 0;
    // S_OK when changed since the last load or save, else S_FALSE.
    virtual HRESULT IsDirty() = 0;

protected:
    ~IPersistPropertyBag() = default;
};

// Well-known interface ids (the values the platform gives them).
extern const IID IID_IUnknown;
extern const IID IID_IDispatch;
extern const IID IID_IClassFactory;
extern const IID IID_IConnectionPoint;
extern const IID IID_IConnectionPointContainer;
extern const IID IID_IPropertyNotifySink;
extern const IID IID_IPropertyBag;
extern const IID IID_IPersistPropertyBag;
extern const IID IID_ITypeInfo;
extern const IID IID_IFontDisp;
extern const IID IID_IOleInPlaceLite;

// The objects alive in this module (each shared object has its own count):
// every object a module hands out counts, so DllCanUnloadNow never lets the
// module go while a host still holds one.
std::atomic<long>& ServerObjectCount();

// ---- helpers for callers -----------------------------------------------------

// Releases an interface pointer and nulls it.
template <class T>
void SafeRelease(T*& p)
{
    if (p) {
        p->Release();
        p = nullptr;
    }
}

// Reads a property, calls a method or puts a value through IDispatch with
// plain arguments in their natural (first-first) order.
HRESULT DispGet(IDispatch* object, DISPID id, VARIANT* result);
HRESULT DispPut(IDispatch* object, DISPID id, const VARIANT& value, WORD kind = DISPATCH_PROPERTYPUT);
HRESULT DispCall(IDispatch* object, DISPID id, const VARIANT* args, UINT count, VARIANT* result,
                 EXCEPINFO* excepInfo = nullptr);
// The DISPID of a member name; DISPID_UNKNOWN when the object has none.
DISPID DispIdOf(IDispatch* object, std::string_view name);

} // namespace win
