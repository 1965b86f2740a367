#include "ClipInfo.h"

#include "Profile.h"

#include <cstdio>

namespace {

// Names in the information file are cut to this many bytes, as the recorder
// writes them into fixed fields.
constexpr win::DWORD INFO_VALUE_MAX = 259;

std::string ReadInfoValue(const std::string& path, const char* key)
{
    char value[INFO_VALUE_MAX + 1] = {};
    win::GetPrivateProfileStringA("INFO", key, "", value, sizeof(value), path.c_str());
    return value;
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
    std::string path = InfoPathFor(clipPath);
    // A bare name means the file beside a clip in the current folder, not a
    // file in the Windows folder as a private-profile name would.
    if (path.find_first_of("\\/") == std::string::npos)
        path = "./" + path;
    char key[32];
    std::snprintf(key, sizeof(key), "CAMERA_NAME%02d", channel + 1);
    m_strCamera = ReadInfoValue(path, key);
    m_strSite = ReadInfoValue(path, "SITENAME");
}

std::string CClipInfo::GetTitle() const
{
    if (m_strSite.empty() && m_strCamera.empty())
        return {};
    return m_strSite + " : " + m_strCamera;
}
