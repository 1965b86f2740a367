/*
 * Reads a skin description in INI form into one CSkinDescription and answers lookups in it. Load
 * makes one pass over the sections and stores each by its name; a malformed rectangle, colour,
 * font or list is reported and left out, while an unreadable file, a missing [Skin] section or a
 * section button with the wrong entry fails the load. Load keeps only the names of picture files.
 * LoadPictures has to run after it, and again after SetPicture, before Picture can give an image.
 * The Find methods return pointers into the object's own maps, or null.
 */
#include "SkinDescription.h"

#include "Paths.h"
#include "Profile.h"
#include "ReportOnce.h"
#include "SkinParse.h"

#include <QFile>
#include <QImageReader>

#include <cstdio>
#include <vector>

namespace {

// Longest value read from a description; longer ones are cut there.
constexpr win::DWORD kValueRoom = 4096;
// State numbers run from 0 to 63; State64 is reported as malformed.
constexpr int kMaxStates = 64;

// A missing key and an empty value both come back as an empty string, so callers cannot tell them
// apart.
std::string ReadValue(const std::string& section, const std::string& key, const std::string& ini)
{
    std::vector<char> buffer(kValueRoom);
    // The call returns the number of characters without the closing NUL, which is the length the
    // string is built from.
    const win::DWORD n =
        win::GetPrivateProfileStringA(section.c_str(), key.c_str(), "", buffer.data(), kValueRoom, ini.c_str());
    return std::string(buffer.data(), n);
}

// Section names (null section) or the key names of a section (null key).
std::vector<std::string> ListNames(const char* section, const std::string& ini)
{
    std::vector<char> buffer(1 << 16);
    win::DWORD n = 0;
    while (true) {
        n = win::GetPrivateProfileStringA(section, nullptr, "", buffer.data(), static_cast<win::DWORD>(buffer.size()),
                                          ini.c_str());
        // A list that does not fit is cut and the call returns the buffer size less 2, so that
        // result means "try again with twice the room": 65534 from a 65536-byte buffer grows it to
        // 131072. Growth stops at 64 MiB, where the list is taken as it is.
        if (n + 2 < buffer.size() || buffer.size() >= (1u << 26))
            break;
        buffer.resize(buffer.size() * 2);
    }
    std::vector<std::string> names;
    std::size_t pos = 0;
    // The names lie one after another, each ended by a NUL, so every step skips the name and its
    // NUL.
    while (pos < n) {
        std::string name(buffer.data() + pos);
        pos += name.size() + 1;
        if (!name.empty())
            names.push_back(std::move(name));
    }
    return names;
}

// The characters are cast to unsigned char because std::tolower is undefined for negative values,
// which bytes above 127 may have as plain char.
bool EqualNoCase(const std::string& a, const char* b)
{
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    // Both strings must end together, otherwise "Text" would match "Text0".
    return i == a.size() && !b[i];
}

// Programs load their description more than once (a load, then the start-up
// that loads it again): each entry is reported once.
void Warn(const std::string& ini, const std::string& section, const std::string& key, const std::string& value)
{
    win::ReportOnce("skin " + ini + ": [" + section + "] " + key + "=" + value + " is malformed and ignored");
}

// A rectangle that would make a control or a piece larger than anything the
// suite shows counts as missing.
void WarnOutside(const std::string& ini, const std::string& section, const std::string& key, const std::string& value,
                 const char* where, int extent)
{
    win::ReportOnce("skin " + ini + ": [" + section + "] " + key + "=" + value + " lies outside " + where + " (0.." +
                    std::to_string(extent) + ") and is ignored");
}

} // namespace

int CSkinDescription::SectionOfButton(int id)
{
    // Ids 2002 to 2007 give sections 1 to 6, so 2004 gives 3; 2011 stands apart as section 7. The
    // result 0 means the id is not a section button, and Load relies on that.
    if (id >= 2002 && id <= 2007)
        return id - 2001;
    if (id == 2011)
        return 7;
    return 0;
}

std::unique_ptr<CSkinDescription> CSkinDescription::Load(const std::string& ini, std::string* error)
{
    // Profile reads answer a missing file with their defaults, so the file is opened once here to
    // tell an unreadable description from an empty one.
    const std::string native = win::NativePath(ini);
    QFile file(QString::fromStdString(native));
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = "cannot read the skin description " + ini;
        return nullptr;
    }
    file.close();

    auto skin = std::make_unique<CSkinDescription>();
    skin->m_strIni = ini;
    const std::size_t slash = native.find_last_of('/');
    // Relative picture names are resolved against this folder; a path without a slash means the
    // current one.
    skin->m_strFolder = slash == std::string::npos ? std::string(".") : native.substr(0, slash);

    const auto sections = ListNames(nullptr, ini);
    // [Skin] may stand anywhere among the sections, so its absence is known only after the loop.
    bool sawSkin = false;
    for (const std::string& section : sections) {
        if (EqualNoCase(section, "Skin")) {
            sawSkin = true;
            skin->m_nFormat = static_cast<int>(win::GetPrivateProfileIntA("Skin", "Format", 1, ini.c_str()));
            skin->m_nLayout = static_cast<int>(win::GetPrivateProfileIntA("Skin", "Layout", 1, ini.c_str()));
            skin->m_nFramed = static_cast<int>(win::GetPrivateProfileIntA("Skin", "Framed", 0, ini.c_str()));
            skin->m_strPicture[0] = ReadValue("Skin", "Picture0", ini);
            skin->m_strPicture[1] = ReadValue("Skin", "Picture1", ini);
            continue;
        }
        if (EqualNoCase(section, "Single")) {
            skin->m_nSingleEntry = static_cast<int>(win::GetPrivateProfileIntA("Single", "Entry", 0, ini.c_str()));
            continue;
        }
        if (EqualNoCase(section, "Text") || EqualNoCase(section, "Text0") || EqualNoCase(section, "Text1")) {
            // [Text] holds the texts shared by both sets; [Text0] and [Text1] hold those of one
            // set, which FindText prefers.
            auto& table = EqualNoCase(section, "Text")    ? skin->m_texts
                          : EqualNoCase(section, "Text0") ? skin->m_setTexts[0]
                                                          : skin->m_setTexts[1];
            for (const std::string& key : ListNames(section.c_str(), ini)) {
                auto id = skinparse::ParseInt(key);
                if (!id) {
                    Warn(ini, section, key, "");
                    continue;
                }
                // emplace keeps the first text for an id: if the keys 7 and 07 are both listed,
                // the one listed first stays.
                table.emplace(*id, ReadValue(section, key, ini));
            }
            continue;
        }
        if (EqualNoCase(section, "Common")) {
            for (const std::string& key : ListNames(section.c_str(), ini)) {
                const std::string value = ReadValue(section, key, ini);
                // A key without a dot, such as Kind3, names the picture file of that kind;
                // Kind3.Part2 gives the rectangle of part 2 in that picture.
                const std::size_t dot = key.find('.');
                if (dot == std::string::npos) {
                    auto kind = skinparse::NumberBetween(key, "Kind", "");
                    if (!kind || *kind < 0) {
                        Warn(ini, section, key, value);
                        continue;
                    }
                    // The record is created on first use, here or by a part below, so the file and
                    // the parts may come in either order.
                    skin->m_common[*kind].strFile = value;
                    continue;
                }
                auto kind = skinparse::NumberBetween(key.substr(0, dot), "Kind", "");
                auto part = skinparse::NumberBetween(key.substr(dot + 1), "Part", "");
                auto rect = skinparse::ParseRect(value);
                // Kinds count from 0 and parts from 1.
                if (!kind || !part || !rect || *kind < 0 || *part < 1) {
                    Warn(ini, section, key, value);
                    continue;
                }
                // A well-formed rectangle outside the bounds gets its own message and is dropped,
                // so the part looks missing to a caller.
                if (!skinparse::LiesWithin(*rect, skinparse::kMaxPictureExtent)) {
                    WarnOutside(ini, section, key, value, "its picture", skinparse::kMaxPictureExtent);
                    continue;
                }
                skin->m_common[*kind].parts[*part] = *rect;
            }
            continue;
        }
        if (auto entry = skinparse::NumberBetween(section, "Entry", "")) {
            // Entry numbers start at 1, because 0 in an item's nEntry means that it has no entry.
            if (*entry <= 0) {
                Warn(ini, section, "", "");
                continue;
            }
            tagSKINENTRY e;
            // An entry is enabled unless the description says otherwise.
            e.nEnabled = static_cast<int>(win::GetPrivateProfileIntA(section.c_str(), "Enabled", 1, ini.c_str()));
            e.nKind = static_cast<int>(win::GetPrivateProfileIntA(section.c_str(), "Kind", 0, ini.c_str()));
            e.strCommand = ReadValue(section, "Command", ini);
            // An empty Command counts as no command.
            e.bHasCommand = !e.strCommand.empty();
            skin->m_entries[*entry] = std::move(e);
            continue;
        }
        // Item sections: S<set>.<id>
        if (section.size() > 3 && (section[0] == 'S' || section[0] == 's') && (section[1] == '0' || section[1] == '1') &&
            section[2] == '.') {
            // For a section named S1.2003 the set is 1 and the id 2003. The length test above has
            // already ruled out a bare "S1.".
            const int set = section[1] - '0';
            auto id = skinparse::ParseInt(std::string_view(section).substr(3));
            if (!id) {
                Warn(ini, section, "", "");
                continue;
            }
            tagSKINITEM item;
            for (const std::string& key : ListNames(section.c_str(), ini)) {
                const std::string value = ReadValue(section, key, ini);
                // Stays true for a key that no branch below knows, so unknown keys are passed over
                // without a warning. The same goes for Sections in set 1.
                bool ok = true;
                if (EqualNoCase(key, "Rect")) {
                    auto r = skinparse::ParseRect(value);
                    ok = r.has_value();
                    // This continue skips the check at the end of the loop, so a rectangle out of
                    // bounds is not also reported as malformed.
                    if (ok && !skinparse::LiesWithin(*r, skinparse::kMaxWindowExtent)) {
                        WarnOutside(ini, section, key, value, "its window", skinparse::kMaxWindowExtent);
                        continue;
                    }
                    if (ok) {
                        item.rcItem = *r;
                        item.bHasRect = true;
                    }
                } else if (auto state = skinparse::NumberBetween(key, "State", "")) {
                    auto r = skinparse::ParseRect(value);
                    // The parse result is tested first, so the bounds check below never
                    // dereferences an empty optional.
                    ok = r && *state >= 0 && *state < kMaxStates;
                    if (ok && !skinparse::LiesWithin(*r, skinparse::kMaxPictureExtent)) {
                        WarnOutside(ini, section, key, value, "its picture", skinparse::kMaxPictureExtent);
                        continue;
                    }
                    if (ok)
                        item.states[*state] = *r;
                } else if (EqualNoCase(key, "TextColor")) {
                    auto c = skinparse::ParseColor(value);
                    ok = c.has_value();
                    if (ok) {
                        item.crText = *c;
                        item.bHasTextColor = true;
                    }
                } else if (EqualNoCase(key, "BackColor")) {
                    auto c = skinparse::ParseColor(value);
                    ok = c.has_value();
                    if (ok) {
                        item.crBack = *c;
                        item.bHasBackColor = true;
                    }
                } else if (EqualNoCase(key, "Font")) {
                    auto f = skinparse::ParseFont(value);
                    ok = f.has_value();
                    if (ok) {
                        item.font = *f;
                        item.bHasFont = true;
                    }
                } else if (EqualNoCase(key, "Values")) {
                    auto v = skinparse::ParseValues(value);
                    ok = v.has_value();
                    if (ok)
                        item.values = std::move(*v);
                } else if (EqualNoCase(key, "Sections") && set == 0) {
                    auto v = skinparse::ParseValues(value);
                    // A blank value parses as an empty list, which means every section; only a bad
                    // number makes this fail.
                    ok = v.has_value();
                    if (ok)
                        item.sections = std::move(*v);
                } else if (EqualNoCase(key, "Entry")) {
                    auto n = skinparse::ParseInt(value);
                    // Zero is allowed and is the same as leaving Entry out.
                    ok = n && *n >= 0;
                    if (ok)
                        item.nEntry = *n;
                }
                if (!ok)
                    Warn(ini, section, key, value);
            }
            // The framed window passes section numbers where item values are
            // expected, so a section button's entry must be its section.
            if (set == 1) {
                if (const int section1 = SectionOfButton(*id)) {
                    // A missing or zero Entry is filled in below, but a different number fails the
                    // whole load: button 2011 passes with Entry=7 or none, and Entry=3 is refused.
                    if (item.nEntry != 0 && item.nEntry != section1) {
                        if (error)
                            *error = "skin " + ini + ": section button " + std::to_string(*id) + " must use Entry=" +
                                     std::to_string(section1);
                        return nullptr;
                    }
                    item.nEntry = section1;
                }
            }
            // The item is stored even when some of its keys were refused; those fields keep their
            // defaults and their bHas flags stay false.
            skin->m_items[set][*id] = std::move(item);
        }
    }
    if (!sawSkin) {
        if (error)
            *error = "skin " + ini + " has no [Skin] section";
        return nullptr;
    }
    return skin;
}

void CSkinDescription::SetPicture(int set, const std::string& file)
{
    if (set == 0 || set == 1) {
        m_strPicture[set] = file;
        // Dropping the old image makes Picture return null until LoadPictures has read the new
        // file, so the old picture is not shown under the new name. Other set numbers are ignored.
        m_imgPicture[set] = QImage();
    }
}

std::string CSkinDescription::Resolve(const std::string& file) const
{
    if (file.empty())
        return file;
    // A leading slash or backslash, or a colon as second character as in C:\skins\a.bmp, marks a
    // path that is not relative to the skin folder.
    if (file[0] == '/' || file[0] == '\\' || (file.size() > 1 && file[1] == ':'))
        return win::NativePath(file);
    return win::NativePath(m_strFolder + "/" + file);
}

bool CSkinDescription::LoadPictures(std::string* error)
{
    int loaded = 0;
    // Keyed by resolved path and kept for this call only: a file named by several sets or kinds is
    // decoded once, and a later call reads the files anew.
    std::map<std::string, QImage> cache;
    auto load = [&](const std::string& name, QImage& target) {
        const std::string path = Resolve(name);
        auto it = cache.find(path);
        if (it == cache.end()) {
            QImageReader reader(QString::fromStdString(path));
            QImage image = reader.read();
            if (image.isNull()) {
                if (error)
                    *error = "cannot load the skin picture " + path + ": " + reader.errorString().toStdString();
                return false;
            }
            // Every picture is brought to one 32-bit format, so users of the images need not
            // handle others.
            it = cache.emplace(path, image.convertToFormat(QImage::Format_RGB32)).first;
        }
        // QImage shares its pixels between copies until one is changed, so a cache hit costs no
        // second pixel buffer.
        target = it->second;
        ++loaded;
        return true;
    };
    // Sets or kinds without a file name are skipped. The first failure ends the call, and images
    // assigned before it stay in place.
    for (int set = 0; set < 2; ++set)
        if (!m_strPicture[set].empty() && !load(m_strPicture[set], m_imgPicture[set]))
            return false;
    for (auto& [kind, common] : m_common)
        if (!common.strFile.empty() && !load(common.strFile, common.image))
            return false;
    // Cache hits count too, so zero means that no file was named at all.
    if (loaded == 0) {
        if (error)
            *error = "skin " + m_strIni + " names no picture";
        return false;
    }
    return true;
}

const tagSKINITEM* CSkinDescription::FindItem(int id, int set) const
{
    if (set != 0 && set != 1)
        return nullptr;
    // The pointer stays good for the life of the object, since only Load fills the item maps.
    auto it = m_items[set].find(id);
    return it == m_items[set].end() ? nullptr : &it->second;
}

const tagSKINENTRY* CSkinDescription::FindEntry(int entry) const
{
    auto it = m_entries.find(entry);
    return it == m_entries.end() ? nullptr : &it->second;
}

const std::string* CSkinDescription::FindText(int id, int set) const
{
    // The set's own text wins and the shared table is the fallback. Any other set number goes
    // straight to the shared table.
    if (set == 0 || set == 1) {
        auto it = m_setTexts[set].find(id);
        if (it != m_setTexts[set].end())
            return &it->second;
    }
    auto it = m_texts.find(id);
    return it == m_texts.end() ? nullptr : &it->second;
}

const tagSKINCOMMON* CSkinDescription::FindCommon(int kind) const
{
    auto it = m_common.find(kind);
    return it == m_common.end() ? nullptr : &it->second;
}

const QImage* CSkinDescription::Picture(int set) const
{
    // The image is null before LoadPictures has run, after SetPicture, and for a set without a
    // picture name.
    if ((set != 0 && set != 1) || m_imgPicture[set].isNull())
        return nullptr;
    return &m_imgPicture[set];
}
