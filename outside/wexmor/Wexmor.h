#pragma once

// The text-overlay library: draws one line of text with a font, a colour and
// a position into a 24-bit picture (B,G,R bytes, rows without padding), in
// place. The picture's height tells the row order: positive for rows stored
// bottom-up, negative for top-down; either way the position is measured from
// the picture's top-left corner as it is seen, and the text is upright.
// Whatever falls outside the picture is clipped.
//
// Safe on any thread (it paints into memory only); one object is used by one
// thread at a time.

#include "WinTypes.h"

#include <memory>
#include <string>

class CWexmor {
public:
    CWexmor();
    virtual ~CWexmor();
    CWexmor(const CWexmor&) = delete;
    CWexmor& operator=(const CWexmor&) = delete;

    // Left and top edge of the next text, picture pixels.
    virtual void SetPosition(win::WORD wX, win::WORD wY);
    virtual void SetFont(const win::LOGFONTA* pFont);
    // 0x00BBGGRR.
    virtual void SetColor(win::COLORREF crColor);

    // Draws nTextLength bytes of pText (the system's code page; no
    // terminating zero needed) into the nWidth x |nHeight| picture at pBuffer.
    // The window, the two reserved pointers and the last argument are kept
    // for the callers' sake and not used. 1 when something was drawn.
    virtual int InsertText(win::HWND hWnd, win::BYTE* pBuffer, int nReserved, int nWidth, int nHeight,
                           const char* pText, int nTextLength, void* pReserved1, void* pReserved2, int nMode);

private:
    struct tagFONTCACHE;
    // The font made from the last LOGFONT, kept while it stays the same:
    // callers draw many pictures with one font.
    std::unique_ptr<tagFONTCACHE> m_pFontCache;
    win::WORD m_wX = 0;
    win::WORD m_wY = 0;
    win::LOGFONTA m_font{};
    win::COLORREF m_crColor = 0;
};
