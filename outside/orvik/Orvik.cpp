/*
 * Answers questions about PTZ protocols from the fixed catalogue and keeps the chosen setting
 * values and camera flags in an INI file. The catalogue's counts bound the setting values on
 * reading and on writing. The only state in memory is the folder, guarded by a mutex; the file
 * path is built from it anew for each access, so a new folder applies from the next call.
 */
#include "Orvik.h"

#include "Paths.h"
#include "Profile.h"
#include "PtzProtocolCatalog.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace {

std::mutex g_folderMutex;
std::string g_strFolder;

std::string File()
{
    std::lock_guard<std::mutex> lock(g_folderMutex);
    const std::string file = orvik::CatalogFile(g_strFolder);
    const std::size_t slash = file.rfind('/');
    // A slash at position 0 would leave an empty directory name. Reads come through here as well
    // as writes, so either may prepare the folder.
    if (slash != std::string::npos && slash > 0)
        win::EnsureDirectory(file.substr(0, slash));
    return file;
}

// An unknown protocol, a kind out of range and a missing setting all give 0, so callers need a
// single test.
int ItemCount(int kind, int protocol)
{
    const orvik::tagPROTOCOL* p = orvik::Protocol(protocol);
    if (!p || kind < 0 || kind >= orvik::kItemKinds)
        return 0;
    return p->nItemCounts[static_cast<std::size_t>(kind)];
}

std::string ProtocolSection(int protocol)
{
    return "Protocol" + std::to_string(protocol);
}

std::string ItemKey(int kind)
{
    return "Item" + std::to_string(kind);
}

} // namespace

void Orvik_SetFolder(const char* folder)
{
    std::lock_guard<std::mutex> lock(g_folderMutex);
    g_strFolder = folder ? folder : "";
}

int Orvik_GetProtocolName(int index, char* buffer, int size)
{
    const orvik::tagPROTOCOL* p = orvik::Protocol(index);
    if (!p)
        return 0;
    if (buffer && size > 0)
        win::CopyCut(buffer, static_cast<std::size_t>(size), p->pszName);
    return 1;
}

int Orvik_GetItemCount(int kind, int protocol)
{
    return ItemCount(kind, protocol);
}

int Orvik_GetItemValue(int kind, int protocol)
{
    const int count = ItemCount(kind, protocol);
    if (count <= 0)
        return 0;
    const int value = static_cast<int>(win::GetPrivateProfileIntA(ProtocolSection(protocol).c_str(),
                                                                   ItemKey(kind).c_str(), 1, File().c_str()));
    // A stored value the catalogue does not allow reads as 1, for example 9 where the setting has
    // 4 values.
    return value >= 1 && value <= count ? value : 1;
}

int Orvik_SetItemValue(int kind, int value, int protocol)
{
    const int count = ItemCount(kind, protocol);
    if (count <= 0 || value < 1 || value > count)
        return 0;
    return win::WritePrivateProfileStringA(ProtocolSection(protocol).c_str(), ItemKey(kind).c_str(),
                                           std::to_string(value).c_str(), File().c_str())
               ? 1
               : 0;
}

int Orvik_GetCameraOption(int camera)
{
    if (camera < 0 || camera >= orvik::kCameras)
        return 0;
    // Sections count from 1: camera 0 is kept under "Camera1".
    const std::string section = "Camera" + std::to_string(camera + 1);
    return win::GetPrivateProfileIntA(section.c_str(), "Option", 0, File().c_str()) != 0 ? 1 : 0;
}

int Orvik_SetCameraOption(int camera, int flag)
{
    if (camera < 0 || camera >= orvik::kCameras)
        return 0;
    // Must match the section name built in Orvik_GetCameraOption.
    const std::string section = "Camera" + std::to_string(camera + 1);
    return win::WritePrivateProfileStringA(section.c_str(), "Option", flag ? "1" : "0", File().c_str()) ? 1 : 0;
}

int Orvik_HasPresets(int protocol)
{
    const orvik::tagPROTOCOL* p = orvik::Protocol(protocol);
    return p && p->bPresets ? 1 : 0;
}
