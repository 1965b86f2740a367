/*
 * Describes the calendar control to the type-library code as a set of constant tables. The tables
 * build on each other: parameter lists feed the member rows, the rows feed two interface
 * descriptions, and those feed the class and then the library. The two accessors at the end hand
 * out references into this static data, so the references stay valid as long as the module is
 * loaded. Array lengths are partly counted by hand, so a new row can need a changed count
 * elsewhere.
 */
#include "ZandrikTypes.h"

#include "ZandrikIds.h"

#include <iterator>

namespace zandrik {

using namespace win;

namespace {

const tagPARAMDESCLITE kIndex[] = {{"i", VT_I2}};
// The rows of kMembers and kEvents give the length of these lists as a plain number, so a
// parameter added here needs the count there raised too, such as the 2 after kSetExist.
const tagPARAMDESCLITE kSetExist[] = {{"i", VT_I2}, {"nValue", VT_I2}};
const tagPARAMDESCLITE kUpDown[] = {{"Index", VT_I2}};
const tagPARAMDESCLITE kMonthClick[] = {{"nYear", VT_I2}, {"nMonth", VT_I2}};

// Marks a property that can be both read and assigned by value.
constexpr int kRW = kGet | kPut;

// Font is the one property assigned by reference (kPutRef), and its last column narrows the bare
// VT_DISPATCH to IFontDisp*. For methods the type column is the return type, and VT_VOID means
// that nothing comes back.
const tagMEMBERDESCLITE kMembers[] = {
    {DISPID_GetExistDay, "GetExistDay", MemberKind::Method, VT_I2, 0, kIndex, 1, nullptr},
    {DISPID_SetExistDay, "SetExistDay", MemberKind::Method, VT_VOID, 0, kSetExist, 2, nullptr},
    {DISPID_DateValue, "DateValue", MemberKind::Property, VT_DATE, kRW, nullptr, 0, nullptr},
    {DISPID_YY, "YY", MemberKind::Property, VT_I2, kRW, nullptr, 0, nullptr},
    {DISPID_MM, "MM", MemberKind::Property, VT_I2, kRW, nullptr, 0, nullptr},
    {DISPID_DD, "DD", MemberKind::Property, VT_I2, kRW, nullptr, 0, nullptr},
    {DISPID_Font, "Font", MemberKind::Property, VT_DISPATCH, kGet | kPutRef, nullptr, 0, "IFontDisp*"},
    {DISPID_DateUpDown, "DateUpDown", MemberKind::Method, VT_VARIANT, 0, kUpDown, 1, nullptr},
    {DISPID_DateValue2, "DateValue2", MemberKind::Property, VT_BSTR, kRW, nullptr, 0, nullptr},
    {DISPID_ParentWnd, "ParentWnd", MemberKind::Property, VT_I4, kRW, nullptr, 0, nullptr},
    {DISPID_DateColor, "DateColor", MemberKind::Property, VT_I4, kRW, nullptr, 0, nullptr},
    {DISPID_YearColor, "YearColor", MemberKind::Property, VT_I4, kRW, nullptr, 0, nullptr},
    {DISPID_ArrowColor, "ArrowColor", MemberKind::Property, VT_I4, kRW, nullptr, 0, nullptr},
    {DISPID_SelectedColor, "SelectedColor", MemberKind::Property, VT_I4, kRW, nullptr, 0, nullptr},
    {DISPID_Redraw, "Redraw", MemberKind::Method, VT_VOID, 0, nullptr, 0, nullptr},
    {DISPID_BackStyle, "BackStyle", MemberKind::Property, VT_I2, kRW, nullptr, 0, nullptr},
    {DISPID_BackColor, "BackColor", MemberKind::Property, VT_I4, kRW, nullptr, 0, nullptr},
    {DISPID_MonthFontSize, "MonthFontSize", MemberKind::Property, VT_I2, kRW, nullptr, 0, nullptr},
    {DISPID_DayFontSize, "DayFontSize", MemberKind::Property, VT_I2, kRW, nullptr, 0, nullptr},
};

const tagMEMBERDESCLITE kEvents[] = {
    {DISPID_Click, "Click", MemberKind::Method, VT_VOID, 0, nullptr, 0, nullptr},
    {DISPID_MonthClick, "MonthClick", MemberKind::Method, VT_VOID, 0, kMonthClick, 2, nullptr},
};

const tagINTERFACEDESCLITE kDefault{"_OstrelCalc", IID__OstrelCalc, "",
                                    "hidden, dual, nonextensible, oleautomation, dispatchable", false, kMembers,
                                    static_cast<int>(std::size(kMembers))};
// The event interface carries true where the dual _OstrelCalc above carries false, and its
// attribute text has no "dual": events are reached through dispatch alone.
const tagINTERFACEDESCLITE kSource{"__OstrelCalc", DIID___OstrelCalc, "", "hidden, nonextensible, dispatchable",
                                   true, kEvents, static_cast<int>(std::size(kEvents))};
const tagINTERFACEDESCLITE* const kInterfaces[] = {&kDefault, &kSource};

// The values are bit flags and some rows are combinations: BDR_RAISED 5 is 1 + 4, BDR_SUNKEN 10 is
// 2 + 8.
const tagENUMVALUELITE kEdge[] = {
    {"BDR_RAISEDOUTER", 1}, {"BDR_SUNKENOUTER", 2}, {"BDR_OUTER", 3}, {"BDR_RAISEDINNER", 4},
    {"BDR_SUNKENINNER", 8}, {"BDR_RAISED", 5},      {"BDR_SUNKEN", 10}, {"BDR_INNER", 12},
};
// Combined rows are sums as well: BF_RECT 15 is 1 + 2 + 4 + 8, and BF_DIAGONAL_ENDTOPLEFT 19 is 16
// + 2 + 1. BF_MONO is bit 0x8000 written as a signed 16-bit number, hence -32768.
const tagENUMVALUELITE kFlags[] = {
    {"BF_LEFT", 1},
    {"BF_TOP", 2},
    {"BF_RIGHT", 4},
    {"BF_BOTTOM", 8},
    {"BF_DIAGONAL", 16},
    {"BF_MIDDLE", 2048},
    {"BF_SOFT", 4096},
    {"BF_ADJUST", 8192},
    {"BF_FLAT", 16384},
    {"BF_MONO", -32768},
    {"BF_RECT", 15},
    {"BF_TOPLEFT", 3},
    {"BF_TOPRIGHT", 6},
    {"BF_BOTTOMLEFT", 9},
    {"BF_BOTTOMRIGHT", 12},
    {"BF_DIAGONAL_ENDBOTTOMLEFT", 25},
    {"BF_DIAGONAL_ENDBOTTOMRIGHT", 28},
    {"BF_DIAGONAL_ENDTOPLEFT", 19},
    {"BF_DIAGONAL_ENDTOPRIGHT", 22},
};
const tagENUMDESCLITE kEnums[] = {
    {"EdgeConstants", GUID_EdgeConstants, kEdge, static_cast<int>(std::size(kEdge))},
    {"grfFlagsConstants", GUID_grfFlagsConstants, kFlags, static_cast<int>(std::size(kFlags))},
};

// OLEMISC: recompose on resize, can't link inside, inside-out, activate when
// visible, set client site first.
constexpr DWORD kMiscStatus = 0x20191;

// The class names kDefault as its incoming interface and kSource as the one it fires events
// through.
const tagCOCLASSDESCLITE kClasses[] = {
    {"OstrelCalc", CLSID_OstrelCalc, nullptr, kProgId, "OstrelCalc", kMiscStatus, 1, 0, &kDefault, &kSource, true},
};

// The numbers after kClasses, kInterfaces and kEnums are their lengths, written by hand.
const tagTYPELIBDESCLITE kLibrary{"Zandrik", LIBID_Zandrik, "Zandrik", nullptr, 28, 0, 0x409, true,
                                  kClasses, 1, kInterfaces, 2, kEnums, 2};

} // namespace

const tagTYPELIBDESCLITE& ZandrikLibrary()
{
    return kLibrary;
}

const tagCOCLASSDESCLITE& OstrelCalcClass()
{
    // Relies on the calendar class being the first row of kClasses.
    return kClasses[0];
}

} // namespace zandrik
