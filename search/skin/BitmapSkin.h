#pragma once

// The items of one skinned window, read from a skin description (an INI file
// with one section per item name): where each item's picture lies in the
// skin picture (POS_DSRC), where the item sits on its window (POS_DEST), its
// colours and tooltip. The window draws items, hit-tests the mouse against
// them and writes texts into them through this class.
//
// Names are compared exactly (case matters); the first item of a name in
// load order wins. The first item is the window's face and is never hit.

#include "WinTypes.h"

#include <QImage>

#include <array>
#include <string>

class QPainter;
class QWidget;
class CSkinPicture;

class CBitmapSkin {
public:
    static constexpr int kMaxItems = 300;
    // Kinds of item pictures.
    enum { KIND_PICTURE = 0, KIND_MOMENTARY = 1, KIND_TOGGLE = 2 };

    // The main window's size: no window of the program is larger.
    static constexpr int kMainWidth = 1024;
    static constexpr int kMainHeight = 768;

    // Remembers the description's path (Windows or native) and forgets all
    // items. count is not used: the table always has kMaxItems places. The
    // window is the main window until SetWindowSize says otherwise.
    void Init(const std::string& path, int count = kMaxItems);
    // The window the next items are placed on: a POS_DEST that does not lie
    // inside it (0..width, 0..height, not turned inside out) counts as
    // missing, with one line on standard error naming the item.
    void SetWindowSize(int width, int height);
    // 1 when the section gives a rectangle, a colour or a tooltip of 3 or
    // more characters; the item then takes the next place.
    int AddItem(const char* name, int clickable, int group);
    // The item's picture becomes the POS_DSRC part of the skin picture (an
    // empty one when that part lies outside it); 0 for an unknown name.
    int CutItemPicture(const char* name, int kind, int state, const CSkinPicture& picture);
    // Draws the item's picture stretched into its destination while its
    // state is 1; 0 otherwise.
    int DrawItem(QPainter& painter, const char* name) const;
    int DrawItemPictureAt(QPainter& painter, const char* name, int x, int y, int width, int height) const;
    QImage GetItemPicture(const char* name) const;
    int MoveToItem(QWidget* window, const char* name) const;
    int GetItemRect(const char* name, int& x1, int& y1, int& x2, int& y2) const;
    win::RECT GetItemRect(const char* name) const;
    int GetItemTextColour(const char* name, int& r, int& g, int& b) const;
    int GetItemBackColour(const char* name, int& r, int& g, int& b) const;
    int SetItemState(const char* name, int state);
    int GetItemState(const char* name) const;
    // The first clickable item of the group (from the second on) whose
    // destination strictly contains the point: its index, its name in out
    // (256 bytes); a momentary item goes to state 1, a toggle flips. -1 when
    // none.
    int HitTestPress(int x, int y, char* nameOut, int group);
    int HitTest(int x, int y, char* nameOut, int group) const;
    void DrawItemText(QPainter& painter, const char* name, const char* text, int dx, int dy, int height,
                      win::COLORREF colour) const;
    void DrawSectionText(QPainter& painter, const char* section, const char* text) const;
    // A section's POS_DEST; 0 (and an empty rectangle) when missing or not
    // inside the window.
    int ReadSectionRect(const char* section, win::RECT& rect) const;
    // The area DrawSectionText paints for a section: its rectangle; 0 when
    // it has none or its text format lets the text run outside it.
    int ReadSectionTextRect(const char* section, win::RECT& rect) const;
    void FreeItemPictures();

    int Count() const { return m_nCount; }
    bool Has(const char* name) const { return Find(name) >= 0; }
    const std::string& Path() const { return m_strPath; }

private:
    struct tagITEM {
        std::string strName;
        int nClickable = 0;
        int nGroup = 0;
        int nKind = 0;
        int nState = 0;
        bool bSource = false;
        win::RECT source{};
        bool bDest = false;
        win::RECT dest{};
        int text[3] = {-1, -1, -1};
        int back[3] = {-1, -1, -1};
        std::string strTooltip;
        QImage picture;
    };

    int Find(const char* name) const;
    // The key's value, or empty when missing or shorter than 2 characters.
    std::string Read(const char* section, const char* key) const;
    int HitIndex(int x, int y, int group) const;
    // The section's POS_DEST when it gives four numbers; a rectangle outside
    // the window is reported and left out.
    bool ReadDest(const char* section, win::RECT& rect) const;

    std::string m_strPath;
    std::array<tagITEM, kMaxItems> m_items;
    int m_nCount = 0;
    int m_nWindowWidth = kMainWidth;
    int m_nWindowHeight = kMainHeight;
};
