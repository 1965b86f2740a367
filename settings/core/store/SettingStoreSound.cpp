// The sound switches of section System and the audio-input values, which
// live in "AudioCtrl.ini" beside the settings file.

#include "SettingStore.h"

#include "Paths.h"
#include "StoreText.h"

namespace {

const char* const kSoundIn = "SOUND_IN";
// The audio keys are read as text of up to 49 characters.
constexpr std::size_t kAudioTextRoom = 50;

} // namespace

// Missing keys give sound off, channel 1 and volume 255. The channel count plays no part.
void CSettingStore::LoadSound(int /*channelCount*/)
{
    tagSOUNDSETUP& sound = *CreateSoundBlock();
    sound.nUse = ReadInt("System", "SoundUse", 0, m_strFile);
    sound.nChannel = ReadInt("System", "SoundChannel", 1, m_strFile);
    sound.nVolume = ReadInt("System", "SoundVolume", 255, m_strFile);
}

// Returns 0 without opening a save when no sound block has been created, so defaults are not
// written over the file by accident.
int CSettingStore::SaveSound(int /*channelCount*/)
{
    if (!m_pSound)
        return 0;
    CSaveScope scope(*this, "SaveSound");
    WriteValue("System", "SoundUse", m_pSound->nUse);
    WriteValue("System", "SoundChannel", m_pSound->nChannel);
    WriteValue("System", "SoundVolume", m_pSound->nVolume);
    return scope.Commit() ? 1 : 0;
}

// Swaps the file name and keeps the folder: "D:\Data\Setup.ini" gives "D:\Data\AudioCtrl.ini".
// _splitpath leaves the trailing backslash in dir, so none is added. With no settings file the
// result is empty, and both audio methods then do nothing.
std::string CSettingStore::GetAudioInputFile() const
{
    if (m_strFile.empty())
        return {};
    char drive[win::_MAX_DRIVE];
    char dir[win::_MAX_DIR];
    win::_splitpath(m_strFile.c_str(), drive, dir, nullptr, nullptr);
    return std::string(drive) + dir + "AudioCtrl.ini";
}

void CSettingStore::LoadAudioInput(tagAUDIOINPUT* record)
{
    const std::string file = GetAudioInputFile();
    if (!record || file.empty())
        return;
    // Reads the key as text and converts it afterwards. A missing key hands an empty text to the
    // conversion.
    auto readNumber = [&](const char* key) {
        char text[kAudioTextRoom];
        ReadString(kSoundIn, key, "", text, sizeof(text), file);
        return storetext::ToInt(text);
    };
    record->nDeviceCount = readNumber("NUMOFDEVICE");
    record->nMode = readNumber("IDS_00");
    record->nLevel = readNumber("IDS_01");
}

int CSettingStore::SaveAudioInput(const tagAUDIOINPUT* record)
{
    const std::string file = GetAudioInputFile();
    if (!record || file.empty())
        return 0;
    // The scope is given the audio file, since the writes below name that file and not the
    // settings file.
    CSaveScope scope(*this, "SaveAudioInput", file);
    WriteInt(kSoundIn, "NUMOFDEVICE", record->nDeviceCount, file);
    WriteInt(kSoundIn, "IDS_00", record->nMode, file);
    WriteInt(kSoundIn, "IDS_01", record->nLevel, file);
    return scope.Commit() ? 1 : 0;
}
