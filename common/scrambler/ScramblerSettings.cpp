/*
 * Builds the scrambler values from defaults and the settings file, and keeps one result per data
 * root. Each entry is read as text, checked, and put over its default only when it passes, so one
 * bad entry leaves the other two untouched. Callers receive a copy of the cached result, which a
 * mutex guards.
 */
#include "scrambler/ScramblerSettings.h"

#include "Paths.h"
#include "Profile.h"

#include <cstring>
#include <mutex>

namespace {

const char* const kSection = "Scrambler";

// A decimal number 0..255 with nothing else around it; -1 otherwise.
int ParseByte(const char* text)
{
    if (!*text)
        return -1;
    int value = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9')
            return -1;
        value = value * 10 + (*p - '0');
        // Tested after each digit, so value never exceeds 2559 (255 * 10 + 9) and a long run of
        // digits cannot overflow.
        if (value > 255)
            return -1;
    }
    return value;
}

tagSCRAMBLERSETTINGS ReadSettings(const std::string& file)
{
    tagSCRAMBLERSETTINGS settings{};
    settings.nKey = SCRAMBLER_DEFAULT_KEY;
    settings.nConstant = SCRAMBLER_DEFAULT_CONSTANT;
    std::memcpy(settings.szSettingKey, SCRAMBLER_DEFAULT_SETTING_KEY, sizeof(settings.szSettingKey));

    char text[256];
    win::GetPrivateProfileStringA(kSection, "Key", "", text, sizeof(text), file.c_str());
    if (int value = ParseByte(text); value >= 0)
        settings.nKey = value;
    win::GetPrivateProfileStringA(kSection, "Constant", "", text, sizeof(text), file.c_str());
    if (int value = ParseByte(text); value >= 0)
        settings.nConstant = value;
    win::GetPrivateProfileStringA(kSection, "SettingKey", "", text, sizeof(text), file.c_str());
    // The check guarantees 39 characters, so the 40 bytes copied are the key and its terminating
    // zero.
    if (IsValidSettingKey(text))
        std::memcpy(settings.szSettingKey, text, sizeof(settings.szSettingKey));
    return settings;
}

} // namespace

bool IsValidSettingKey(std::string_view text)
{
    if (text.size() != SCRAMBLER_SETTING_KEY_LENGTH)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        bool ok = i < 7 ? (c >= 'A' && c <= 'Z') : ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'));
        if (!ok)
            return false;
    }
    return true;
}

tagSCRAMBLERSETTINGS GetScramblerSettings()
{
    static std::mutex mutex;
    static std::string cachedRoot;
    static tagSCRAMBLERSETTINGS cached{};
    static bool haveCached = false;

    std::string root = win::DataRoot();
    std::lock_guard lock(mutex);
    // The file is read under the lock, so threads that arrive together cause one read. Edits to
    // the file stay unseen until the root changes.
    if (!haveCached || root != cachedRoot) {
        cached = ReadSettings(win::DataPath("ostrel.ini"));
        cachedRoot = root;
        haveCached = true;
    }
    return cached;
}
