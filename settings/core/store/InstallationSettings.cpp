/*
 * Looks up two installation values in ostrel.ini on each call and returns the built-in default
 * when the stored text fails its check.
 */
#include "InstallationSettings.h"

#include "Paths.h"
#include "Profile.h"

namespace {

std::string ReadSetting(const char* section, const char* key)
{
    char text[256];
    std::string file = win::DataPath("ostrel.ini");
    win::GetPrivateProfileStringA(section, key, "", text, sizeof(text), file.c_str());
    return text;
}

} // namespace

std::string GetDefaultSenderAddress()
{
    std::string sender = ReadSetting("Mail", "DefaultSender");
    // The address goes into a 50-byte field of the system record.
    if (sender.empty() || sender.size() > 49)
        return INSTALLATION_DEFAULT_SENDER;
    return sender;
}

std::string GetBackupPassphrase()
{
    std::string passphrase = ReadSetting("Backup", "Passphrase");
    // The range '!' to '~' excludes the space and control characters; an empty or longer text also
    // falls back.
    if (passphrase.size() != 1 || passphrase[0] < '!' || passphrase[0] > '~')
        return INSTALLATION_DEFAULT_PASSPHRASE;
    return passphrase;
}
