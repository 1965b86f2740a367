/*
 * Holds the rules of the users page as plain functions: they read and write the records and
 * strings they are given and keep no state between calls. NewUserDefaults and ApplyLevelPreset
 * fill a record, ChannelText and RowCells turn one into display text, and the two checks return 0
 * or the id of the text to show. Channel loops stop at 32 whatever count is passed.
 */
#include "UserModel.h"

#include <cstring>

namespace usermodel {

int CountChars(const char* text, bool doubleByte)
{
    if (!text)
        return 0;
    int count = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        if (doubleByte) {
            // A high byte right before the terminator counts alone, so the pointer can't step over
            // the end of the text.
            p += (*p & 0x80) && p[1] ? 2 : 1;
        } else {
            ++p;
            while ((*p & 0xC0) == 0x80)
                ++p;
        }
        ++count;
    }
    return count;
}

USERINFO NewUserDefaults(int channelCount)
{
    USERINFO user{};
    for (std::int32_t& right : user.nRights)
        right = 1;
    for (int c = 0; c < channelCount && c < 32; ++c)
        user.nChannels[c] = 1;
    return user;
}

void ApplyLevelPreset(USERINFO& user, int level, int channelCount, int keptOption)
{
    const bool admin = level == USER_LEVEL_ADMIN;
    const bool guest = level == USER_LEVEL_GUEST;
    user.nRights[0] = admin ? 1 : 0;
    user.nRights[5] = admin ? 1 : 0;
    user.nRights[1] = user.nRights[4] = user.nRights[6] = guest ? 0 : 1;
    user.nRights[2] = admin ? 1 : 0;
    user.nRights[3] = 1;
    for (int c = 0; c < channelCount && c < 32; ++c)
        user.nChannels[c] = 1;
    // With a kept option of 30, a record holding 5 gets 30 as User and 0 as Admin. Going back to
    // User then leaves 0, because the value is already 0.
    user.nValue5 = admin ? 0 : (user.nValue5 != 0 ? keptOption : 0);
    user.nLevel = level;
}

std::string ChannelText(const USERINFO& user, int channelCount, const std::string& allText)
{
    std::string text;
    bool all = channelCount > 0;
    for (int c = 0; c < channelCount && c < 32; ++c) {
        if (user.nChannels[c] == 1)
            text += std::to_string(c + 1) + ",";
        else
            all = false;
    }
    return all ? allText : text;
}

std::array<std::string, kColumns> RowCells(const USERINFO& user, const std::string& yes, const std::string& no,
                                           const std::string levelTexts[3])
{
    auto mark = [&](bool on) { return on ? yes : no; };
    return {std::string(user.szName, strnlen(user.szName, sizeof(user.szName))),
            user.nLevel >= 0 && user.nLevel <= 2 ? levelTexts[user.nLevel] : std::string(),
            mark(user.nDefault == 1),
            mark(user.nRights[0] == 1),
            mark(user.nRights[5] == 1),
            mark(user.nRights[6] == 1),
            mark(user.nRights[1] == 1),
            mark(user.nRights[4] == 1),
            mark(user.nRights[3] == 1),
            mark(user.nValue5 != 0),
            mark(user.nRights[2] == 1)};
}

int CheckName(const char* name, const USERINFO* users, int count, int self, bool doubleByte)
{
    if (!name || !*name)
        return TEXT_NO_NAME;
    // Both limits are needed: ten UTF-8 characters can take up to 40 bytes.
    if (CountChars(name, doubleByte) > kNameChars || std::strlen(name) > static_cast<std::size_t>(kFieldBytes))
        return TEXT_LONG_NAME;
    for (int i = 0; i < count; ++i)
        if (i != self && std::strncmp(users[i].szName, name, sizeof(users[i].szName)) == 0)
            return TEXT_NAME_USED;
    return 0;
}

int CheckPassword(const std::string& password, const std::string& confirmation)
{
    if (password.empty() || confirmation.empty())
        return TEXT_NO_PASSWORD;
    if (password != confirmation)
        return TEXT_PASSWORD_MISMATCH;
    if (password.size() > static_cast<std::size_t>(kPasswordBytes))
        return TEXT_LONG_PASSWORD;
    return 0;
}

std::string CutToBytes(const std::string& text, std::size_t bytes)
{
    if (text.size() <= bytes)
        return text;
    std::size_t n = bytes;
    // text[n] is the first byte left out; while it continues a sequence, the cut moves back to the
    // sequence's start. "aé" is 3 bytes, so a cut to 2 finds a continuation byte at index 2, stops
    // at 1 and gives "a".
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    return text.substr(0, n);
}

} // namespace usermodel
