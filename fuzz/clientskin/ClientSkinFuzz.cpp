// Feeds arbitrary bytes to the client programs' skin readers, each as the
// file it reads: Sarnek's search.ini (the main window's items and a dialog's,
// whose window is its first item), Nestrel's Nestrel.ini (the buttons) and
// Tulvar's Dovrane.ini (through the skin library, as Tulvar loads it). Every
// rectangle a reader keeps must lie inside the window or picture it belongs
// to.

#include "BitmapSkin.h"
#include "Gdi.h"
#include "PopupLogic.h"
#include "Profile.h"
#include "SkinPicture.h"
#include "TempInput.h"
#include "Vinchar.h"

#include <QImage>

#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kPictureWidth = 64;
constexpr int kPictureHeight = 48;

const std::string& Picture()
{
    static const std::string path = [] {
        QImage image(kPictureWidth, kPictureHeight, QImage::Format_RGB888);
        image.fill(0x336699);
        const std::string file = fuzzsupport::TempFolder() + "/skin.bmp";
        if (!image.save(QString::fromStdString(file), "BMP"))
            std::abort();
        return file;
    }();
    return path;
}

// The section names of the text, in order (at most the reader's table).
std::vector<std::string> Sections(std::string_view text)
{
    std::vector<std::string> names;
    std::size_t at = 0;
    while (at < text.size() && names.size() < CBitmapSkin::kMaxItems) {
        const std::size_t end = text.find('\n', at);
        std::string_view line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        at = end == std::string_view::npos ? text.size() : end + 1;
        const std::size_t open = line.find('[');
        const std::size_t close = line.find(']');
        if (open != std::string_view::npos && close != std::string_view::npos && close > open + 1)
            names.emplace_back(line.substr(open + 1, close - open - 1));
    }
    return names;
}

bool Inside(const win::RECT& r, int width, int height)
{
    return r.left >= 0 && r.top >= 0 && r.left <= r.right && r.top <= r.bottom && r.right <= width &&
           r.bottom <= height;
}

// `taken` holds the names the skin has already: a repeated section name adds
// an item that is never found, since lookups by name give the first entry
// (for a dialog, its own rectangle on the main window).
void CheckItems(CBitmapSkin& skin, const std::vector<std::string>& names, std::size_t from, int width, int height,
                const CSkinPicture& picture, std::set<std::string> taken = {})
{
    for (std::size_t i = from; i < names.size(); ++i) {
        const char* name = names[i].c_str();
        if (!taken.insert(names[i]).second || !skin.AddItem(name, 1, 0))
            continue;
        skin.CutItemPicture(name, CBitmapSkin::KIND_MOMENTARY, 1, picture);
        if (!Inside(skin.GetItemRect(name), width, height))
            std::abort();
        const QImage piece = skin.GetItemPicture(name);
        if (piece.width() > kPictureWidth || piece.height() > kPictureHeight)
            std::abort();
        win::RECT section{};
        if (skin.ReadSectionRect(name, section) && !Inside(section, width, height))
            std::abort();
    }
}

void Sarnek(const std::string& ini, const std::vector<std::string>& names)
{
    CSkinPicture picture;
    if (!picture.LoadFromFile(Picture()))
        std::abort();
    // The main window.
    CBitmapSkin main;
    main.Init(ini);
    CheckItems(main, names, 0, CBitmapSkin::kMainWidth, CBitmapSkin::kMainHeight, picture);
    // A dialog: its first item is its own rectangle on the main window.
    if (names.empty())
        return;
    CBitmapSkin dialog;
    dialog.Init(ini);
    dialog.AddItem(names[0].c_str(), 0, 0);
    const win::RECT back = dialog.GetItemRect(names[0].c_str());
    if (!Inside(back, CBitmapSkin::kMainWidth, CBitmapSkin::kMainHeight))
        std::abort();
    const int width = gdi::IsRectEmpty(back) ? 240 : gdi::Width(back);
    const int height = gdi::IsRectEmpty(back) ? 258 : gdi::Height(back);
    dialog.SetWindowSize(width, height);
    CheckItems(dialog, names, 1, width, height, picture, {names[0]});
}

void Nestrel(const std::string& ini)
{
    const SkinValueFn value = [&](const char* section, const char* key) {
        char buffer[256] = {};
        win::GetPrivateProfileStringA(section, key, "0,0,0,0", buffer, sizeof(buffer), ini.c_str());
        return std::string(buffer);
    };
    for (const tagBUTTONSKIN& b : ReadButtonSkins(value, 400, 380, ini)) {
        if (b.Width() == 0)
            continue;
        if (!Inside(b.dest, 400, 380) || b.hot.x < 0 || b.hot.y < 0 || b.hot.x + b.Width() > 400 ||
            b.hot.y + b.Height() > 380)
            std::abort();
    }
}

void Tulvar(const std::string& ini, const std::vector<std::string>& names)
{
    if (Vinchar_LoadSkin(ini.c_str(), Picture().c_str(), VINCHAR_SET_MAIN) == 1 &&
        Vinchar_LoadSkinAux(ini.c_str(), VINCHAR_SET_MAIN))
        Vinchar_InitSkin(ini.c_str(), VINCHAR_SET_MAIN);
    for (const std::string& name : names) {
        // Item sections: S<set>.<id>
        if (name.size() < 4 || (name[0] != 'S' && name[0] != 's') || (name[1] != '0' && name[1] != '1') ||
            name[2] != '.')
            continue;
        const int id = std::atoi(name.c_str() + 3);
        win::RECT r{};
        if (Vinchar_GetItemRect(id, &r, name[1] - '0') && !Inside(r, 4096, 4096))
            std::abort();
    }
    Vinchar_UnloadSkin();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> names = Sections(text);
    Sarnek(fuzzsupport::WriteTempInput("search.ini", data, size), names);
    Nestrel(fuzzsupport::WriteTempInput("Nestrel.ini", data, size));
    Tulvar(fuzzsupport::WriteTempInput("Dovrane.ini", data, size), names);
    return 0;
}
