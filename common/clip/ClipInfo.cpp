#include "ClipInfo.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <string_view>

namespace {

constexpr std::size_t INFO_VALUE_MAX = 259;

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// One value of a private-profile file: names without regard to case, the
// first match wins, the value trimmed and stripped of one pair of quotes.
std::string ReadProfileValue(const std::string& path, std::string_view section, std::string_view key)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        std::string_view l = Trim(line);
        if (l.empty() || l.front() == ';')
            continue;
        if (l.front() == '[') {
            std::size_t close = l.find(']');
            inSection = close != std::string_view::npos && SameName(Trim(l.substr(1, close - 1)), section);
            continue;
        }
        if (!inSection)
            continue;
        std::size_t eq = l.find('=');
        if (eq == std::string_view::npos || !SameName(Trim(l.substr(0, eq)), key))
            continue;
        std::string_view value = Trim(l.substr(eq + 1));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return std::string(value.substr(0, INFO_VALUE_MAX));
    }
    return {};
}

} // namespace

std::string CClipInfo::InfoPathFor(const std::string& clipPath)
{
    std::size_t sep = clipPath.find_last_of("\\/");
    if (sep != std::string::npos && sep > 0)
        return clipPath.substr(0, sep + 1) + "mp4info.txt";
    if (sep == 0 && clipPath[0] == '/')
        return "/mp4info.txt";
    return "mp4info.txt";
}

void CClipInfo::Load(const std::string& clipPath, int channel)
{
    const std::string path = InfoPathFor(clipPath);
    char key[32];
    std::snprintf(key, sizeof(key), "CAMERA_NAME%02d", channel + 1);
    m_strCamera = ReadProfileValue(path, "INFO", key);
    m_strSite = ReadProfileValue(path, "INFO", "SITENAME");
}

std::string CClipInfo::GetTitle() const
{
    if (m_strSite.empty() && m_strCamera.empty())
        return {};
    return m_strSite + " : " + m_strCamera;
}
