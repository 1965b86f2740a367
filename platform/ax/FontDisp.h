#pragma once

// The standard font object: an IDispatch with the stock font properties
// (Name, Size in points as CURRENCY, Bold, Italic, Underline, Strikethrough,
// Weight, Charset). Hosts hand one to a control as its ambient or assigned
// font; controls copy it rather than keep the caller's object.

#include "TypeInfo.h"

#include <QFont>

namespace win {

inline constexpr DISPID DISPID_FONT_NAME = 0;
inline constexpr DISPID DISPID_FONT_SIZE = 2;
inline constexpr DISPID DISPID_FONT_BOLD = 3;
inline constexpr DISPID DISPID_FONT_ITALIC = 4;
inline constexpr DISPID DISPID_FONT_UNDER = 5;
inline constexpr DISPID DISPID_FONT_STRIKE = 6;
inline constexpr DISPID DISPID_FONT_WEIGHT = 7;
inline constexpr DISPID DISPID_FONT_CHARSET = 8;

struct tagFONTDESCLITE {
    std::string strName = "MS Sans Serif";
    LONGLONG cySize = 82500;  // 8.25 points in ten-thousandths
    SHORT sWeight = 400;
    SHORT sCharset = 0;
    bool bItalic = false;
    bool bUnderline = false;
    bool bStrikethrough = false;
};

const tagINTERFACEDESCLITE& FontDispInterface();

// A new font object with one reference.
IDispatch* CreateFontDisp(const tagFONTDESCLITE& desc);

// Reads the stock properties of any font object; false when one is missing.
bool ReadFontDisp(IDispatch* font, tagFONTDESCLITE* desc);
// Writes the stock properties into a font object.
HRESULT WriteFontDisp(IDispatch* font, const tagFONTDESCLITE& desc);

// The Qt font of a description, at a point size; pixel metrics assume 96 dpi.
QFont QFontOf(const tagFONTDESCLITE& desc);

} // namespace win
