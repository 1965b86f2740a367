/*
 * Keeps the process's one current skin and answers lookups and drawing requests from it. A load
 * parses a description and swaps it in; Vinchar_InitSkin then loads the pictures that the drawing
 * calls copy from. A lookup in the skin holds a shared lock through CReader, finds an item by id
 * and set and, for questions about what the item opens, goes on from the item's entry number to
 * the entry. Set-0 lookups also depend on the page section last chosen through Vinchar_GetItem, so
 * call order matters there. Returned pointers outlive the lock because replaced skins are kept
 * until Vinchar_UnloadSkin.
 */
#include "Vinchar.h"

#include "Gdi.h"
#include "Profile.h"
#include "SkinDescription.h"

#include <QLoggingCategory>
#include <QPainter>
#include <QWidget>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <utility>
#include <vector>

// Missing items make controls vanish silently; QT_LOGGING_RULES=
// "ostrel.skin.debug=true" names each one once.
Q_LOGGING_CATEGORY(lcSkin, "ostrel.skin", QtInfoMsg)

namespace {

// Guards g_pSkin and g_retired: shared for lookups, exclusive for replacing, unloading and loading
// pictures.
std::shared_mutex g_lock;
std::shared_ptr<CSkinDescription> g_pSkin;
// Skins replaced by a later LoadSkin: what they handed out stays valid.
std::vector<std::shared_ptr<CSkinDescription>> g_retired;

// The page section the set-0 items answer for: chosen by Vinchar_GetItem of
// a section item (5001..5009), back to 1 with every new skin.
inline constexpr int kFirstSectionItem = 5001;
inline constexpr int kLastSectionItem = 5009;
// Atomic because Vinchar_GetItem changes it without the exclusive lock. It is one value for the
// whole process, so choosing a section changes what set 0 answers for every caller.
std::atomic<int> g_nSection{1};

// Only set 0 is filtered, and an item without a section list belongs to all sections. With
// sections {2, 3} an item is found while g_nSection is 2 or 3 and hidden while it is 1.
bool InSection(const tagSKINITEM& item, int set)
{
    if (set != VINCHAR_SET_PAGES || item.sections.empty())
        return true;
    // Read once, so that the whole list is compared with the same section even if another thread
    // changes it meanwhile.
    const int section = g_nSection.load();
    for (int s : item.sections)
        if (s == section)
            return true;
    return false;
}

// Needed beside g_lock: NoteMissing runs under the shared lock, which several threads can hold at
// once, and inserting into the set needs exclusive access.
std::mutex g_missingLock;
std::set<std::pair<int, int>> g_missing;

// Shown when the skin itself cannot give these texts (it failed to load).
const char* FallbackText(int id)
{
    switch (id) {
    case 577: return "The login window could not be opened.";
    case 578: return "The user name or the password is not correct.";
    case 588: return "This function is not available.";
    case 589: return "The skin of the settings program could not be loaded. Please reinstall the program.";
    case 828: return "Only an administrator of this computer can change the recorder's settings.";
    // Formats and messages of the setup pages, for skins made before them.
    case 767: return "The text may hold at most %d characters; it has been shortened.";
    case 1901: return "Drive %c: volume %lu could not be added. The volumes added before it are kept.";
    case 1903: return "The recorder's user list could not be read. Users cannot be changed now.";
    case 1904: return "The recorder's camera count is not known. Users cannot be changed now.";
    case 1905: return "The user list could not be saved.";
    case 1906: return "A user name cannot contain a comma.";
    case 1907: return "This password cannot be stored. Please choose another one.";
    case 1908: return "Only an administrator of the recorder can change its users.";
    case 1909: return "The backup program's start-up entry could not be changed.";
    // Null rather than an empty text, so that Vinchar_GetText can tell that there is no built-in
    // text and choose its own default.
    default: return nullptr;
    }
}

void NoteMissing(int id, int set)
{
    // Leaves before locking or remembering anything when debug output is off, so an item missed
    // now is still reported once after logging is turned on.
    if (!lcSkin().isDebugEnabled())
        return;
    std::lock_guard guard(g_missingLock);
    if (g_missing.emplace(set, id).second)
        qCDebug(lcSkin, "skin item %d of set %d is not defined", id, set);
}

// The current skin under a shared lock.
struct CReader {
    // Must stay declared before skin: members are initialised in this order, and g_pSkin may only
    // be read once the lock is held. A thread must not create a second CReader or call an
    // operation that locks g_lock while it has one, since std::shared_mutex does not allow one
    // thread to lock it twice.
    std::shared_lock<std::shared_mutex> lock{g_lock};
    const CSkinDescription* skin = g_pSkin.get();
};

// Null means no skin, an undefined id or an item outside the chosen section; only an undefined id
// is logged. A non-null result also proves that r.skin is set, which Vinchar_DrawItemLabel relies
// on.
const tagSKINITEM* Item(const CReader& r, int id, int set)
{
    if (!r.skin)
        return nullptr;
    const tagSKINITEM* item = r.skin->FindItem(id, set);
    if (!item)
        NoteMissing(id, set);
    else if (!InSection(*item, set))
        item = nullptr;  // defined, only not in the chosen section
    return item;
}

int EntryOfItem(const CReader& r, int id, int set)
{
    if (!r.skin)
        return 0;
    // The single-page entry belongs to the skin and not to an item, so neither the set nor the
    // chosen section matters for it.
    if (id == VINCHAR_SINGLE_ITEM)
        return r.skin->m_nSingleEntry;
    const tagSKINITEM* item = Item(r, id, set);
    return item ? item->nEntry : 0;
}

// On 0 the buffer is left untouched, so a caller must check the result before reading it.
int CopyCommand(const tagSKINENTRY* entry, char* command)
{
    if (!entry || !entry->bHasCommand || !command)
        return 0;
    win::CopyCut(command, win::MAX_PATH, entry->strCommand);
    return 1;
}

// Null is a valid argument and leaves no skin loaded. The old skin is moved to g_retired instead
// of being freed, because callers may still hold its pictures, rectangles and texts; each reload
// therefore adds to memory until Vinchar_UnloadSkin.
void Replace(std::shared_ptr<CSkinDescription> skin)
{
    std::unique_lock guard(g_lock);
    if (g_pSkin)
        g_retired.push_back(std::move(g_pSkin));
    g_pSkin = std::move(skin);
    // Reset under the same lock as the swap: a section chosen in the old skin must not hide items
    // of the new one.
    g_nSection = 1;
}

} // namespace

const char* Vinchar_OrdinalName(int ordinal)
{
    switch (ordinal) {
    case VINCHAR_LOADSKIN: return "Vinchar_LoadSkin";
    case VINCHAR_DRAWITEM: return "Vinchar_DrawItem";
    case VINCHAR_DRAWITEMLABEL: return "Vinchar_DrawItemLabel";
    case VINCHAR_HASITEMFONT: return "Vinchar_HasItemFont";
    case VINCHAR_GETITEMRECT: return "Vinchar_GetItemRect";
    case VINCHAR_REDRAWITEM: return "Vinchar_RedrawItem";
    case VINCHAR_PLACEWINDOW: return "Vinchar_PlaceWindow";
    case VINCHAR_GETITEMCOLORS: return "Vinchar_GetItemColors";
    case VINCHAR_HASITEM: return "Vinchar_HasItem";
    case VINCHAR_INITSKIN: return "Vinchar_InitSkin";
    case VINCHAR_GETITEMFONT: return "Vinchar_GetItemFont";
    case VINCHAR_ISSTANDARDLAYOUT: return "Vinchar_IsStandardLayout";
    case VINCHAR_ISPROGRAMITEM: return "Vinchar_IsProgramItem";
    case VINCHAR_GETPAGEKIND: return "Vinchar_GetPageKind";
    case VINCHAR_GETPROGRAMCOMMAND: return "Vinchar_GetProgramCommand";
    case VINCHAR_ISPROGRAMITEMEX: return "Vinchar_IsProgramItemEx";
    case VINCHAR_GETLAYOUTKIND: return "Vinchar_GetLayoutKind";
    case VINCHAR_GETPROGRAMCOMMANDEX: return "Vinchar_GetProgramCommandEx";
    case VINCHAR_ISITEMENABLED: return "Vinchar_IsItemEnabled";
    case VINCHAR_GETITEM: return "Vinchar_GetItem";
    case VINCHAR_GETCOMMONBITMAP: return "Vinchar_GetCommonBitmap";
    case VINCHAR_GETCOMMONIMAGERECT: return "Vinchar_GetCommonImageRect";
    case VINCHAR_GETBITMAP: return "Vinchar_GetBitmap";
    case VINCHAR_GETITEMIMAGERECT: return "Vinchar_GetItemImageRect";
    case VINCHAR_GETTEXT: return "Vinchar_GetText";
    case VINCHAR_GETITEMVALUE: return "Vinchar_GetItemValue";
    case VINCHAR_GETITEMVALUECOUNT: return "Vinchar_GetItemValueCount";
    case VINCHAR_ISFRAMEDLAYOUT: return "Vinchar_IsFramedLayout";
    case VINCHAR_DRAWBACKGROUND: return "Vinchar_DrawBackground";
    default: return nullptr;
    }
}

int Vinchar_LoadSkin(const char* ini, const char* picture, int set)
{
    if (!ini || !*ini) {
        Replace(nullptr);
        return 0;
    }
    std::string error;
    // Parsed without holding g_lock, so other threads go on reading the old skin until Replace
    // swaps it.
    std::unique_ptr<CSkinDescription> skin = CSkinDescription::Load(ini, &error);
    if (!skin) {
        std::fprintf(stderr, "%s\n", error.c_str());
        Replace(nullptr);
        return 0;
    }
    // Set before the skin is published: no other thread can see it yet, so no lock is needed.
    if (picture && *picture)
        skin->SetPicture(set, picture);
    Replace(std::move(skin));
    return 1;
}

int Vinchar_InitSkin(const char* ini, int set)
{
    // Has to come before the lock below, because Vinchar_LoadSkin takes g_lock itself through
    // Replace and would lock it twice.
    if (ini && *ini && !Vinchar_LoadSkin(ini, nullptr, set))
        return 0;
    // Exclusive although the skin is not replaced: loading pictures changes the object that
    // readers look into.
    std::unique_lock guard(g_lock);
    if (!g_pSkin)
        return 0;
    std::string error;
    // A failure here does not unload the skin; its rectangles, colours and texts can still be
    // asked for.
    if (!g_pSkin->LoadPictures(&error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 0;
    }
    return 1;
}

void Vinchar_UnloadSkin()
{
    // The lock only waits for calls in progress. Pointers handed out earlier dangle after this, so
    // callers must have dropped them.
    std::unique_lock guard(g_lock);
    g_pSkin.reset();
    g_retired.clear();
}

int Vinchar_IsStandardLayout()
{
    CReader r;
    return r.skin ? (r.skin->m_nLayout != 0 ? 1 : 0) : 1;
}

int Vinchar_IsFramedLayout()
{
    CReader r;
    return r.skin ? r.skin->m_nFramed : 0;
}

int Vinchar_GetItem(int id, int set)
{
    // The section is switched before the lookup, so the section item itself is already judged by
    // the new section. Id 5003 gives 5003 - 5001 + 1 = 3, and set-0 items listed only for other
    // sections then count as missing. The switch happens even when the item is not defined.
    if (set == VINCHAR_SET_PAGES && id >= kFirstSectionItem && id <= kLastSectionItem)
        g_nSection = id - kFirstSectionItem + 1;
    CReader r;
    return EntryOfItem(r, id, set);
}

// Takes an entry number as returned by Vinchar_GetItem, not an item id; an unknown entry counts as
// disabled.
int Vinchar_IsItemEnabled(int item)
{
    CReader r;
    const tagSKINENTRY* entry = r.skin ? r.skin->FindEntry(item) : nullptr;
    return entry ? entry->nEnabled : 0;
}

int Vinchar_GetPageKind(int item)
{
    CReader r;
    const tagSKINENTRY* entry = r.skin ? r.skin->FindEntry(item) : nullptr;
    return entry ? entry->nKind : 0;
}

int Vinchar_IsProgramItem(int item)
{
    CReader r;
    const tagSKINENTRY* entry = r.skin ? r.skin->FindEntry(item) : nullptr;
    return entry && entry->bHasCommand ? 1 : 0;
}

int Vinchar_GetProgramCommand(int item, char* command)
{
    CReader r;
    return CopyCommand(r.skin ? r.skin->FindEntry(item) : nullptr, command);
}

// Both steps, id to entry number and number to entry, run under one lock and so see the same skin.
// Calling Vinchar_GetItem and then Vinchar_IsProgramItem locks twice, and a reload could fall
// between them.
int Vinchar_IsProgramItemEx(int id, int set)
{
    CReader r;
    const int item = EntryOfItem(r, id, set);
    const tagSKINENTRY* entry = r.skin ? r.skin->FindEntry(item) : nullptr;
    return entry && entry->bHasCommand ? 1 : 0;
}

int Vinchar_GetProgramCommandEx(int id, char* command, int set)
{
    CReader r;
    const int item = EntryOfItem(r, id, set);
    return CopyCommand(r.skin ? r.skin->FindEntry(item) : nullptr, command);
}

int Vinchar_GetLayoutKind(int id, int set)
{
    CReader r;
    const int item = EntryOfItem(r, id, set);
    const tagSKINENTRY* entry = r.skin ? r.skin->FindEntry(item) : nullptr;
    return entry ? entry->nKind : 0;
}

// Also 0 for a set-0 item that is defined but not in the chosen section.
int Vinchar_HasItem(int id, int set)
{
    CReader r;
    return Item(r, id, set) ? 1 : 0;
}

int Vinchar_GetItemRect(int id, win::RECT* rect, int set)
{
    CReader r;
    const tagSKINITEM* item = Item(r, id, set);
    if (rect)
        *rect = item ? item->rcItem : win::RECT{};
    // An item can exist without a rectangle: Vinchar_HasItem then gives 1 while this gives 0, and
    // Vinchar_PlaceWindow and Vinchar_RedrawItem do nothing.
    return item && item->bHasRect ? 1 : 0;
}

int Vinchar_PlaceWindow(int id, QWidget* window, int set)
{
    win::RECT rect{};
    if (!window || !Vinchar_GetItemRect(id, &rect, set))
        return 0;
    // Runs on a copy of the rectangle with the lock already released. setGeometry can deliver move
    // and resize events at once, and their handlers may call this library again.
    window->setGeometry(gdi::ToQRect(rect));
    return 1;
}

const QImage* Vinchar_GetBitmap(int set)
{
    CReader r;
    return r.skin ? r.skin->Picture(set) : nullptr;
}

const win::RECT* Vinchar_GetItemImageRect(int id, int state, int set)
{
    CReader r;
    const tagSKINITEM* item = Item(r, id, set);
    if (!item)
        return nullptr;
    auto it = item->states.find(state);
    // Points into the skin itself and stays usable after the lock ends, because a replaced skin is
    // retired and not freed.
    return it == item->states.end() ? nullptr : &it->second;
}

const QImage* Vinchar_GetCommonBitmap(int kind)
{
    CReader r;
    const tagSKINCOMMON* common = r.skin ? r.skin->FindCommon(kind) : nullptr;
    // A kind may be described while its picture is not loaded; the caller then gets null instead
    // of an empty image.
    return common && !common->image.isNull() ? &common->image : nullptr;
}

const win::RECT* Vinchar_GetCommonImageRect(int kind, int part)
{
    CReader r;
    const tagSKINCOMMON* common = r.skin ? r.skin->FindCommon(kind) : nullptr;
    if (!common)
        return nullptr;
    auto it = common->parts.find(part);
    return it == common->parts.end() ? nullptr : &it->second;
}

int Vinchar_GetItemColors(int id, win::COLORREF* text, win::COLORREF* back, int set)
{
    CReader r;
    const tagSKINITEM* item = Item(r, id, set);
    if (text)
        *text = item ? item->crText : 0x000000;
    if (back)
        *back = item ? item->crBack : 0xFFFFFF;
    return item ? 1 : 0;
}

int Vinchar_HasItemFont(int id, int set)
{
    CReader r;
    const tagSKINITEM* item = Item(r, id, set);
    return item && item->bHasFont ? 1 : 0;
}

int Vinchar_GetItemFont(int id, win::LOGFONTA* font, int set)
{
    CReader r;
    const tagSKINITEM* item = Item(r, id, set);
    // Without a font the caller's structure is zeroed, so it never keeps old contents.
    if (!item || !item->bHasFont) {
        if (font)
            *font = win::LOGFONTA{};
        return 0;
    }
    if (font)
        *font = item->font;
    return 1;
}

int Vinchar_GetItemValueCount(int id, int set)
{
    CReader r;
    const tagSKINITEM* item = Item(r, id, set);
    return item ? static_cast<int>(item->values.size()) : 0;
}

int Vinchar_GetItemValue(int id, int index, int set)
{
    CReader r;
    const tagSKINITEM* item = Item(r, id, set);
    // The result 0 can also be a stored value; Vinchar_GetItemValueCount tells the two apart.
    if (!item || index < 0 || static_cast<std::size_t>(index) >= item->values.size())
        return 0;
    return item->values[static_cast<std::size_t>(index)];
}

const char* Vinchar_GetBuiltInText(int id)
{
    return FallbackText(id);
}

const char* Vinchar_GetText(int id, int set)
{
    CReader r;
    if (r.skin) {
        // Looked up directly and not through Item, so the chosen section does not hide texts and a
        // missing one is not logged here. The skin's own text wins over the built-in one.
        if (const std::string* text = r.skin->FindText(id, set))
            return text->c_str();
    }
    if (const char* fallback = FallbackText(id))
        return fallback;
    return "";
}

int Vinchar_DrawBackground(int id, QPainter* painter, int, int set)
{
    // Passes flags 0, which fixes the target at the painter's origin whatever the caller gave.
    return Vinchar_DrawItem(id, painter, 0, set);
}

int Vinchar_DrawItem(int id, QPainter* painter, int flags, int set)
{
    if (!painter)
        return 0;
    CReader r;
    const tagSKINITEM* item = Item(r, id, set);
    const QImage* picture = r.skin ? r.skin->Picture(set) : nullptr;
    if (!item || !picture)
        return 0;
    auto it = item->states.find(1);
    if (it == item->states.end())
        return 0;
    // With flags 1 and an item at left 40, top 25 the piece lands at (40, 25); with flags 0 at (0,
    // 0). It is copied at its own size, so the item's width and height do not scale it.
    const QPoint at = flags ? QPoint(item->rcItem.left, item->rcItem.top) : QPoint(0, 0);
    painter->drawImage(at, *picture, gdi::ToQRect(it->second));
    return 1;
}

int Vinchar_DrawItemLabel(int id, QPainter* painter, const char* text, int set)
{
    if (!painter)
        return 0;
    CReader r;
    const tagSKINITEM* item = Item(r, id, set);
    if (!item)
        return 0;
    const QImage* picture = r.skin->Picture(set);
    auto it = item->states.find(1);
    // Unlike in Vinchar_DrawItem, a missing picture or piece is no failure: the text is still
    // drawn, and the result is 1 whenever the item exists.
    if (picture && it != item->states.end())
        painter->drawImage(QPoint(item->rcItem.left, item->rcItem.top), *picture, gdi::ToQRect(it->second));
    if (text && *text) {
        // Saved and restored so that the item's font and colour do not leak into the caller's
        // later drawing.
        painter->save();
        if (item->bHasFont)
            painter->setFont(gdi::FontFromLogFont(item->font));
        painter->setPen(gdi::ToQColor(item->crText));
        win::RECT rect = item->rcItem;
        gdi::DrawText(*painter, gdi::FromAnsi(text), &rect, gdi::DT_CENTER | gdi::DT_VCENTER | gdi::DT_SINGLELINE);
        painter->restore();
    }
    return 1;
}

int Vinchar_RedrawItem(int id, QWidget* window, int, int set)
{
    win::RECT rect{};
    if (!window || !Vinchar_GetItemRect(id, &rect, set))
        return 0;
    // Only schedules a repaint; the drawing happens later in the window's own paint event.
    window->update(gdi::ToQRect(rect));
    return 1;
}
