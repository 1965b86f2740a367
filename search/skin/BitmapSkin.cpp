/*
 * Keeps a table of named skin items read from a profile file, with their rectangles, colours,
 * tooltips and cut-out pictures, and draws, places and hit-tests them by name. Init comes first,
 * then SetWindowSize if the window is not the main one, then AddItem, then CutItemPicture, which
 * needs the source rectangle AddItem stored. Lookups go through Find over the first m_nCount
 * entries. The section functions bypass the table and read the profile on each call.
 */
#include "BitmapSkin.h"

#include "SkinPicture.h"

#include "Gdi.h"
#include "Profile.h"
#include "ReportOnce.h"

#include <QPainter>
#include <QWidget>

#include <cstdio>
#include <cstring>

namespace {

constexpr std::size_t kNameLimit = 255;
constexpr std::size_t kPathLimit = 256;

// The border itself does not count, so a point on the shared edge of two touching items hits
// neither.
bool StrictlyInside(const win::RECT& r, int x, int y)
{
    return x > r.left && x < r.right && y > r.top && y < r.bottom;
}

} // namespace

// An overlong path becomes empty, which makes Read return nothing and AddItem refuse every item.
// The window size returns to the main one, so SetWindowSize must be called again afterwards.
void CBitmapSkin::Init(const std::string& path, int)
{
    FreeItemPictures();
    m_strPath = path.size() <= kPathLimit ? path : std::string();
    for (tagITEM& item : m_items)
        item = tagITEM{};
    m_nCount = 0;
    m_nWindowWidth = kMainWidth;
    m_nWindowHeight = kMainHeight;
}

void CBitmapSkin::SetWindowSize(int width, int height)
{
    m_nWindowWidth = width;
    m_nWindowHeight = height;
}

// Leaves rect untouched on failure; a missing key fails without a report. The bounds come from the
// current window size: at a width of 800 a right edge of 800 passes and 801 does not. Equal edges
// pass too, so an empty rectangle is possible.
bool CBitmapSkin::ReadDest(const char* section, win::RECT& rect) const
{
    int v[4] = {};
    std::string text = Read(section, "POS_DEST");
    if (text.empty())
        return false;
    // Each window reads its items again as it is made: every report is made once.
    if (win::ScanIntList(text.c_str(), v, 4) < 4) {
        win::ReportOnce("sarnek: " + m_strPath + " gives [" + section + "] POS_DEST=" + text +
                        ", not four numbers; not used");
        return false;
    }
    // Windows and controls are made at these sizes: a number from a damaged
    // file would ask for pictures of gigabytes.
    if (v[0] < 0 || v[1] < 0 || v[0] > v[2] || v[1] > v[3] || v[2] > m_nWindowWidth || v[3] > m_nWindowHeight) {
        char line[160];
        std::snprintf(line, sizeof line, " outside its %dx%d window (POS_DEST=%d,%d,%d,%d); not used", m_nWindowWidth,
                      m_nWindowHeight, v[0], v[1], v[2], v[3]);
        win::ReportOnce("sarnek: " + m_strPath + " places [" + section + "]" + line);
        return false;
    }
    rect = win::RECT{v[0], v[1], v[2], v[3]};
    return true;
}

// A missing key yields the default of one space, and anything shorter than two characters is
// returned as empty. A value of a single character therefore counts as missing too.
std::string CBitmapSkin::Read(const char* section, const char* key) const
{
    if (m_strPath.empty())
        return {};
    char value[260] = {};
    win::GetPrivateProfileStringA(section, key, " ", value, sizeof(value), m_strPath.c_str());
    std::string text(value);
    return text.size() < 2 ? std::string() : text;
}

// The keys are read independently and one usable key is enough for an entry. Returns 0 for a null
// or overlong name, a full table or a section with nothing usable; m_nCount then stays the same.
int CBitmapSkin::AddItem(const char* name, int clickable, int group)
{
    if (!name || m_nCount >= kMaxItems || std::strlen(name) > kNameLimit)
        return 0;
    tagITEM item;
    item.strName = name;
    item.nClickable = clickable;
    item.nGroup = group;
    bool found = false;
    int v[4] = {};
    std::string text = Read(name, "POS_DSRC");
    if (!text.empty() && win::ScanIntList(text.c_str(), v, 4) >= 4) {
        item.source = win::RECT{v[0], v[1], v[2], v[3]};
        item.bSource = found = true;
    }
    if (ReadDest(name, item.dest))
        item.bDest = found = true;
    text = Read(name, "textcolor");
    if (!text.empty() && win::ScanIntList(text.c_str(), v, 3) >= 3) {
        std::memcpy(item.text, v, sizeof(item.text));
        found = true;
    }
    text = Read(name, "backcolor");
    if (!text.empty() && win::ScanIntList(text.c_str(), v, 3) >= 3) {
        std::memcpy(item.back, v, sizeof(item.back));
        found = true;
    }
    text = Read(name, "tooltip");
    if (text.size() > 2) {
        item.strTooltip = text.substr(0, kNameLimit);
        found = true;
    }
    if (!found)
        return 0;
    m_items[static_cast<std::size_t>(m_nCount++)] = std::move(item);
    return 1;
}

// Exact match, first entry wins: of two items with the same name, only the earlier can be reached
// by name.
int CBitmapSkin::Find(const char* name) const
{
    if (!name)
        return -1;
    for (int i = 0; i < m_nCount; ++i)
        if (m_items[static_cast<std::size_t>(i)].strName == name)
            return i;
    return -1;
}

// Returns 1 for any known item, even when the cut fails: kind and state are stored regardless and
// the old picture is replaced by an empty one.
int CBitmapSkin::CutItemPicture(const char* name, int kind, int state, const CSkinPicture& picture)
{
    int i = Find(name);
    if (i < 0)
        return 0;
    tagITEM& item = m_items[static_cast<std::size_t>(i)];
    // A part that does not lie wholly inside the picture gives no picture.
    const QImage& image = picture.Image();
    const win::RECT& s = item.source;
    const bool inside = item.bSource && s.left >= 0 && s.top >= 0 && s.right <= image.width()
        && s.bottom <= image.height() && s.right > s.left && s.bottom > s.top;
    item.picture = inside ? gdi::CopyPart(image, s) : QImage();
    item.nKind = kind;
    item.nState = state;
    return 1;
}

// Only state 1 is drawn; in any other state the painter is left untouched and 0 comes back.
// DrawItemPictureAt ignores the state.
int CBitmapSkin::DrawItem(QPainter& painter, const char* name) const
{
    int i = Find(name);
    if (i < 0)
        return 0;
    const tagITEM& item = m_items[static_cast<std::size_t>(i)];
    if (item.picture.isNull() || item.nState != 1)
        return 0;
    gdi::Blit(painter, item.picture, gdi::ToQRect(item.dest), true);
    return 1;
}

int CBitmapSkin::DrawItemPictureAt(QPainter& painter, const char* name, int x, int y, int width, int height) const
{
    int i = Find(name);
    if (i < 0 || m_items[static_cast<std::size_t>(i)].picture.isNull())
        return 0;
    gdi::Blit(painter, m_items[static_cast<std::size_t>(i)].picture, QRect(x, y, width, height), true);
    return 1;
}

QImage CBitmapSkin::GetItemPicture(const char* name) const
{
    int i = Find(name);
    return i < 0 ? QImage() : m_items[static_cast<std::size_t>(i)].picture;
}

// Without the bDest test, an item that has no usable POS_DEST would move the window to a rectangle
// never read from the file.
int CBitmapSkin::MoveToItem(QWidget* window, const char* name) const
{
    int i = Find(name);
    if (!window || i < 0 || !m_items[static_cast<std::size_t>(i)].bDest)
        return 0;
    window->setGeometry(gdi::ToQRect(m_items[static_cast<std::size_t>(i)].dest));
    return 1;
}

// Returns 1 for a known item even if it has no destination of its own; for an unknown name the
// outputs keep their values.
int CBitmapSkin::GetItemRect(const char* name, int& x1, int& y1, int& x2, int& y2) const
{
    int i = Find(name);
    if (i < 0)
        return 0;
    const win::RECT& r = m_items[static_cast<std::size_t>(i)].dest;
    x1 = r.left;
    y1 = r.top;
    x2 = r.right;
    y2 = r.bottom;
    return 1;
}

win::RECT CBitmapSkin::GetItemRect(const char* name) const
{
    win::RECT r{};
    GetItemRect(name, r.left, r.top, r.right, r.bottom);
    return r;
}

// For a known item the outputs are written even when a negative component makes the result -1, so
// callers must test the result before using them.
int CBitmapSkin::GetItemTextColour(const char* name, int& r, int& g, int& b) const
{
    int i = Find(name);
    if (i < 0)
        return -1;
    const int* c = m_items[static_cast<std::size_t>(i)].text;
    r = c[0];
    g = c[1];
    b = c[2];
    return c[0] >= 0 && c[1] >= 0 && c[2] >= 0 ? 1 : -1;
}

int CBitmapSkin::GetItemBackColour(const char* name, int& r, int& g, int& b) const
{
    int i = Find(name);
    if (i < 0)
        return -1;
    const int* c = m_items[static_cast<std::size_t>(i)].back;
    r = c[0];
    g = c[1];
    b = c[2];
    return c[0] >= 0 && c[1] >= 0 && c[2] >= 0 ? 1 : -1;
}

int CBitmapSkin::SetItemState(const char* name, int state)
{
    int i = Find(name);
    if (i < 0)
        return -1;
    m_items[static_cast<std::size_t>(i)].nState = state;
    return state;
}

int CBitmapSkin::GetItemState(const char* name) const
{
    int i = Find(name);
    return i < 0 ? -1 : m_items[static_cast<std::size_t>(i)].nState;
}

// The search starts at 1, so the first item added is never hit. Where items overlap, the one added
// earlier wins, which makes the order of the AddItem calls matter.
int CBitmapSkin::HitIndex(int x, int y, int group) const
{
    for (int i = 1; i < m_nCount; ++i) {
        const tagITEM& item = m_items[static_cast<std::size_t>(i)];
        if (item.nClickable && item.nGroup == group && item.bDest && StrictlyInside(item.dest, x, y))
            return i;
    }
    return -1;
}

// Changes state as well as finding the item: a momentary one goes to 1 and stays there until
// something sets it back, a toggle flips, other kinds keep theirs. nameOut must hold 256 bytes.
// HitTest does the same search without the state change.
int CBitmapSkin::HitTestPress(int x, int y, char* nameOut, int group)
{
    int i = HitIndex(x, y, group);
    if (i < 0)
        return -1;
    tagITEM& item = m_items[static_cast<std::size_t>(i)];
    if (nameOut)
        win::CopyCut(nameOut, kNameLimit + 1, item.strName);
    if (item.nKind == KIND_MOMENTARY)
        item.nState = 1;
    else if (item.nKind == KIND_TOGGLE)
        item.nState = item.nState ? 0 : 1;
    return i;
}

int CBitmapSkin::HitTest(int x, int y, char* nameOut, int group) const
{
    int i = HitIndex(x, y, group);
    if (i >= 0 && nameOut)
        win::CopyCut(nameOut, kNameLimit + 1, m_items[static_cast<std::size_t>(i)].strName);
    return i;
}

void CBitmapSkin::DrawItemText(QPainter& painter, const char* name, const char* text, int dx, int dy, int height,
                               win::COLORREF colour) const
{
    int i = Find(name);
    if (i < 0 || !text)
        return;
    // Only the left and top edges move, so centred text shifts by half the offset: dx of 10 moves
    // it 5 to the right.
    win::RECT r = m_items[static_cast<std::size_t>(i)].dest;
    r.left += dx;
    r.top += dy;
    painter.save();
    painter.setFont(gdi::FontFromLogFont(gdi::MakeLogFont("MS Sans Serif", height, win::FW_BOLD)));
    painter.setPen(gdi::ToQColor(colour));
    gdi::DrawText(painter, gdi::FromAnsi(text), &r, gdi::DT_CENTER | gdi::DT_VCENTER | gdi::DT_SINGLELINE);
    painter.restore();
}

void CBitmapSkin::DrawSectionText(QPainter& painter, const char* section, const char* text) const
{
    win::RECT r{};
    if (!text || !ReadSectionRect(section, r))
        return;
    // These reads skip the empty-path check in Read; ReadSectionRect has already succeeded, which
    // it cannot do without a path.
    auto readInt = [&](const char* key, int fallback) {
        return static_cast<int>(win::GetPrivateProfileIntA(section, key, fallback, m_strPath.c_str()));
    };
    char face[64] = {};
    win::GetPrivateProfileStringA(section, "FONT_NAME", "Arial", face, sizeof(face), m_strPath.c_str());
    win::LOGFONTA lf = gdi::MakeLogFont(face, readInt("FONT_HEIGHT", 17), readInt("FONT_WEIGHT", 400));
    lf.lfWidth = readInt("FONT_WIDTH", 7);
    const bool transparent = readInt("FONT_TRANSPARENT", 1) != 0;
    const auto fore = static_cast<win::COLORREF>(readInt("FONT_FCOLOR", 16777215));
    const auto back = static_cast<win::COLORREF>(readInt("FONT_BCOLOR", 0));
    // ReadSectionTextRect uses the same default of 37; the two must agree, or it would judge a
    // format other than the one drawn.
    const auto format = static_cast<win::UINT>(readInt("FONT_FORMAT", 37));
    painter.save();
    if (!transparent)
        painter.fillRect(gdi::ToQRect(r), gdi::ToQColor(back));
    painter.setFont(gdi::FontFromLogFont(lf));
    painter.setPen(gdi::ToQColor(fore));
    gdi::DrawText(painter, gdi::FromAnsi(text), &r, format);
    painter.restore();
}

int CBitmapSkin::ReadSectionRect(const char* section, win::RECT& rect) const
{
    rect = win::RECT{};
    return ReadDest(section, rect) ? 1 : 0;
}

// Gives the rectangle that bounds the section's text. With DT_NOCLIP the text may run outside it,
// so the rectangle is emptied and 0 returned.
int CBitmapSkin::ReadSectionTextRect(const char* section, win::RECT& rect) const
{
    if (!ReadSectionRect(section, rect))
        return 0;
    const auto format = win::GetPrivateProfileIntA(section, "FONT_FORMAT", 37, m_strPath.c_str());
    if (format & gdi::DT_NOCLIP) {
        rect = win::RECT{};
        return 0;
    }
    return 1;
}

// Entries keep their names, rectangles and states; until the next CutItemPicture the draw calls
// return 0 for them.
void CBitmapSkin::FreeItemPictures()
{
    for (tagITEM& item : m_items)
        item.picture = QImage();
}
