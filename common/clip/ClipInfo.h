#pragma once

// "mp4info.txt": an INI file beside the clips that names the site and the
// cameras. The player titles its window with it.
//
//   [INFO]
//   SITENAME=...
//   CAMERA_NAME01=...      channel 0 ... CAMERA_NAME32 for channel 31

#include <string>

class CClipInfo {
public:
    // The info file that belongs to a clip: "mp4info.txt" in the clip's
    // folder (the path before its last separator), or in the current
    // directory when the path has no separator after its first character.
    static std::string InfoPathFor(const std::string& clipPath);

    // Reads the site and the channel's camera name (0-based channel). A
    // missing file or key leaves the value empty. Values are cut to 259
    // characters, as the file has always been read.
    void Load(const std::string& clipPath, int channel);

    const std::string& GetSiteName() const { return m_strSite; }
    const std::string& GetCameraName() const { return m_strCamera; }

    // site + " : " + camera when either is set; empty otherwise (the title
    // is then left alone).
    std::string GetTitle() const;

private:
    std::string m_strSite;
    std::string m_strCamera;
};
