// The user family of the settings store (the registry user list) and the
// setting scrambler of the logon account values.

#include "SettingStore.h"

#include "scrambler/ScramblerSettings.h"
#include "UserList.h"

#include <cstdio>
#include <cstring>

// Creates the user block first and fills it in place; the result is the number of users read.
// ChannelRule::Store applies the stored channel mask to each level except admin.
int CSettingStore::LoadUsers(int channelCount)
{
    USERINFO* users = CreateUserBlock();
    return userlist::ReadUsers(m_hRegistryRoot, users, channelCount,
                               userlist::ChannelRule::Store);
}

int CSettingStore::SaveUsers(int userCount, int channelCount)
{
    if (!m_pUsers)
        return 0;
    return userlist::WriteUsers(m_hRegistryRoot, m_pUsers.get(),
                                userCount, channelCount);
}

// XORs each byte with the key, starting at text length modulo key length and wrapping, then writes
// it as three decimal digits. With a 4-character key, a 10-byte text starts at key index 2. An
// empty key gives an empty result.
std::string CSettingStore::EncodeSetting(std::string_view text) const
{
    const std::size_t n = std::strlen(m_szKey);
    std::string code;
    if (n == 0)
        return code;
    const std::size_t offset = text.size() % n;
    code.reserve(text.size() * 3);
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned value = static_cast<unsigned char>(m_szKey[(i + offset) % n]) ^ static_cast<unsigned char>(text[i]);
        char group[4];
        std::snprintf(group, sizeof(group), "%03u", value);
        code += group;
    }
    return code;
}

// Recomputes the start offset from the number of three-digit groups, which equals the encoded
// text's length. One or two leftover characters are ignored; a non-digit inside a group gives an
// empty text.
std::string CSettingStore::DecodeSetting(std::string_view code) const
{
    const std::size_t n = std::strlen(m_szKey);
    std::string text;
    if (n == 0)
        return text;
    const std::size_t length = code.size() / 3;
    const std::size_t offset = length % n;
    for (std::size_t i = 0; i < length; ++i) {
        unsigned value = 0;
        for (std::size_t d = 0; d < 3; ++d) {
            char c = code[3 * i + d];
            if (c < '0' || c > '9')
                return {};
            value = value * 10 + static_cast<unsigned>(c - '0');
        }
        // A group can hold up to 999, so the cast keeps the low byte: 300 acts as 44.
        auto byte = static_cast<unsigned char>(static_cast<unsigned char>(m_szKey[(i + offset) % n]) ^ value);
        if (byte)
            text += static_cast<char>(byte);
    }
    return text;
}
