/*
 * Fixed identifiers shared by the calendar control's type tables: the GUIDs of its library, class,
 * interfaces and enums, the name it is created by, and the dispatch numbers of its members and
 * events. ZandrikTypes.cpp pairs each number here with a name, a kind and a type.
 */
#pragma once

// The calendar control's identity. These values are published: hosts store
// them and the registry holds them, so they never change between builds.

#include "Dispatch.h"

namespace zandrik {

// The six GUIDs differ only in the last digit of their first field, 0x5A3C1E20 to 0x5A3C1E25, so a
// copy slip between them is easy to miss.
inline constexpr win::GUID LIBID_Zandrik{0x5A3C1E20, 0x7B41, 0x4C8E, {0x9D, 0x2A, 0x0E, 0x6F, 0x31, 0xB7, 0xC4, 0x01}};
inline constexpr win::GUID CLSID_OstrelCalc{0x5A3C1E21, 0x7B41, 0x4C8E, {0x9D, 0x2A, 0x0E, 0x6F, 0x31, 0xB7, 0xC4, 0x01}};
inline constexpr win::GUID IID__OstrelCalc{0x5A3C1E22, 0x7B41, 0x4C8E, {0x9D, 0x2A, 0x0E, 0x6F, 0x31, 0xB7, 0xC4, 0x01}};
inline constexpr win::GUID DIID___OstrelCalc{0x5A3C1E23, 0x7B41, 0x4C8E, {0x9D, 0x2A, 0x0E, 0x6F, 0x31, 0xB7, 0xC4, 0x01}};
inline constexpr win::GUID GUID_EdgeConstants{0x5A3C1E24, 0x7B41, 0x4C8E, {0x9D, 0x2A, 0x0E, 0x6F, 0x31, 0xB7, 0xC4, 0x01}};
inline constexpr win::GUID GUID_grfFlagsConstants{0x5A3C1E25, 0x7B41, 0x4C8E, {0x9D, 0x2A, 0x0E, 0x6F, 0x31, 0xB7, 0xC4, 0x01}};

inline constexpr char kProgId[] = "Zandrik.OstrelCalc";

// Members of _OstrelCalc.
inline constexpr win::DISPID DISPID_GetExistDay = 0x60030018;
// Method numbers start with 0x6003 and property numbers with 0x6803. The properties count down
// without a gap, from DateValue at 0x6803000E to DayFontSize at 0x68030000.
inline constexpr win::DISPID DISPID_SetExistDay = 0x60030019;
inline constexpr win::DISPID DISPID_DateValue = 0x6803000E;
inline constexpr win::DISPID DISPID_YY = 0x6803000D;
inline constexpr win::DISPID DISPID_MM = 0x6803000C;
inline constexpr win::DISPID DISPID_DD = 0x6803000B;
inline constexpr win::DISPID DISPID_Font = 0x6803000A;
inline constexpr win::DISPID DISPID_DateUpDown = 0x6003001E;
inline constexpr win::DISPID DISPID_DateValue2 = 0x68030009;
inline constexpr win::DISPID DISPID_ParentWnd = 0x68030008;
inline constexpr win::DISPID DISPID_DateColor = 0x68030007;
inline constexpr win::DISPID DISPID_YearColor = 0x68030006;
inline constexpr win::DISPID DISPID_ArrowColor = 0x68030005;
inline constexpr win::DISPID DISPID_SelectedColor = 0x68030004;
inline constexpr win::DISPID DISPID_Redraw = 0x6003001F;
inline constexpr win::DISPID DISPID_BackStyle = 0x68030003;
inline constexpr win::DISPID DISPID_BackColor = 0x68030002;
inline constexpr win::DISPID DISPID_MonthFontSize = 0x68030001;
inline constexpr win::DISPID DISPID_DayFontSize = 0x68030000;

// Events of __OstrelCalc.
inline constexpr win::DISPID DISPID_Click = 1;
// Events are numbered on their own interface, so these small values cannot clash with the member
// numbers above.
inline constexpr win::DISPID DISPID_MonthClick = 2;

} // namespace zandrik
