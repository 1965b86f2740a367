/*
 * Keeps the user list as registry values: TotalUser, DefaultUser and one comma-separated text per
 * user, named by its index from 0. A text holds the name, the encoded password, the rights with a
 * hexadecimal channel mask, and two numbers; the format and parse functions must agree on that
 * order. InspectUsers judges strictly whether a list is present, empty or unreadable, while
 * ReadUsers fills in defaults for what is missing. WriteUsers checks the whole list before it
 * opens a batch, and reports a failed write through storelog.
 */
#include "UserList.h"

#include "Registry.h"
#include "scrambler/RegString.h"
#include "StoreLog.h"
#include "StoreText.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace userlist {

namespace {

// The upper limit keeps channel indexes inside nChannels and mask shifts below 32 bits.
int ClampChannels(int channelCount)
{
    return channelCount < 0 ? 0 : (channelCount > 32 ? 32 : channelCount);
}

// The bounded length keeps a field that is full and has no terminator from being read past its
// end.
std::string_view Field(const char* text, std::size_t size)
{
    return std::string_view(text, strnlen(text, size));
}

// Bit j stands for channel j: flags on channels 0 and 2 give 5. An admin gets all 32 bits,
// whatever the flags or the channel count say.
std::uint32_t ChannelMask(const USERINFO& user, int channelCount)
{
    if (user.nLevel == USER_LEVEL_ADMIN)
        return 0xFFFFFFFFu;
    std::uint32_t mask = 0;
    for (int j = 0; j < ClampChannels(channelCount); ++j) {
        if (user.nChannels[j])
            mask |= 1u << j;
    }
    return mask;
}

// Hexadecimal digits from the start, saturating as a 32-bit strtoul does.
std::uint32_t ParseHex(std::string_view text)
{
    std::uint64_t value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else
            break;
        value = value * 16 + static_cast<std::uint64_t>(digit);
        // Checked after each digit, so the value is at most 32 bits wide before the next
        // multiplication and cannot overflow 64 bits.
        if (value > 0xFFFFFFFFu)
            return 0xFFFFFFFFu;
    }
    return static_cast<std::uint32_t>(value);
}

// The result has at least one field, even for empty text, so callers may use the first without a
// check. Empty fields are kept: "a,,b" gives three. The views point into the text, which must
// outlive them.
std::vector<std::string_view> SplitCommas(std::string_view text)
{
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) {
            fields.push_back(text.substr(start));
            return fields;
        }
        fields.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
}

// A value's text up to its first zero: 0 read, 1 absent, -1 unreadable
// (damaged line or hive, not a string, longer than any user text).
int QueryText(win::HKEY key, const char* name, std::string& text)
{
    char buffer[512];
    win::DWORD size = sizeof(buffer);
    win::DWORD type = 0;
    const win::LONG result =
        win::RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<win::BYTE*>(buffer), &size);
    if (result == win::ERROR_FILE_NOT_FOUND)
        return 1;
    if (result != win::ERROR_SUCCESS || type != win::REG_SZ)
        return -1;
    // A registry string may be stored without its NUL, so the search is limited to the bytes
    // returned.
    text.assign(buffer, strnlen(buffer, size));
    return 0;
}

bool IsDecimal(std::string_view text)
{
    return !text.empty() && text.size() <= 4 &&
           text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Name, password and a rights text of at least eight digits.
bool IsUserText(std::string_view text)
{
    std::vector<std::string_view> fields = SplitCommas(text);
    if (fields.size() < 3 || fields[2].size() < 8)
        return false;
    return fields[2].substr(0, 8).find_first_not_of("0123456789") == std::string_view::npos;
}

} // namespace

// A missing key means an empty list, but any other failure to open it means unreadable. With a
// count present, it must be a plain decimal below MAX_USER, and zero means empty without a look at
// the user values.
ListState InspectUsers(win::HKEY root)
{
    win::HKEY key = 0;
    const win::LONG opened = win::RegOpenKeyExA(root, USER_REGISTRY_KEY, 0, win::KEY_READ, &key);
    if (opened == win::ERROR_FILE_NOT_FOUND)
        return ListState::Empty;
    if (opened != win::ERROR_SUCCESS)
        return ListState::Unreadable;
    ListState state = ListState::Listed;
    std::string text;
    const int total = QueryText(key, "TotalUser", text);
    if (total < 0) {
        state = ListState::Unreadable;
    } else if (total > 0) {
        // No count: empty only while no user value is left either.
        state = QueryText(key, "0", text) == 1 ? ListState::Empty : ListState::Unreadable;
    } else if (!IsDecimal(text) || storetext::ToInt(text) >= MAX_USER) {
        state = ListState::Unreadable;
    } else if (storetext::ToInt(text) == 0) {
        state = ListState::Empty;
    } else {
        const int count = storetext::ToInt(text);
        // Each index below the count must hold a well-formed user text; the first that does not
        // ends the loop and makes the whole list unreadable.
        for (int i = 0; i < count && state == ListState::Listed; ++i) {
            if (QueryText(key, std::to_string(i).c_str(), text) != 0 || !IsUserText(text))
                state = ListState::Unreadable;
        }
    }
    win::RegCloseKey(key);
    return state;
}

std::string FormatRightsText(const USERINFO& user, int channelCount)
{
    char text[160];
    // Seven rights digits and the level come first, so the mask starts at character 8. It has at
    // least four hexadecimal digits and grows to eight when needed: all rights set, level 1 and
    // channels 0 and 1 give "111111110003".
    std::snprintf(text, sizeof(text), "%d%d%d%d%d%d%d%d%04X", user.nRights[0], user.nRights[1], user.nRights[2],
                  user.nRights[3], user.nRights[4], user.nRights[5], user.nRights[6], user.nLevel,
                  ChannelMask(user, channelCount));
    return text;
}

std::string FormatUserValue(const USERINFO& user, int channelCount, int key)
{
    std::string value(Field(user.szName, sizeof(user.szName)));
    value += ',';
    value += CRegString::Encode(key, Field(user.szPassword, sizeof(user.szPassword)));
    value += ',';
    value += FormatRightsText(user, channelCount);
    value += ',' + std::to_string(user.nValue4) + ',' + std::to_string(user.nValue5);
    return value;
}

// Rights, level and channels are overwritten in full, but a missing password or trailing number
// leaves the record's old value, so callers should pass a cleared record.
void ParseUserValue(std::string_view text, int channelCount, ChannelRule rule, int key, USERINFO& user)
{
    std::vector<std::string_view> fields = SplitCommas(text);
    storetext::CopyText(user.szName, sizeof(user.szName), fields[0]);
    if (fields.size() > 1) {
        std::string password = CRegString::Decode(key, fields[1]);
        storetext::CopyText(user.szPassword, sizeof(user.szPassword), password.c_str());
    }

    std::string_view rights = fields.size() > 2 ? fields[2] : std::string_view();
    auto digit = [&](std::size_t i) {
        return i < rights.size() && rights[i] >= '0' && rights[i] <= '9' ? rights[i] - '0' : 0;
    };
    for (int i = 0; i < 7; ++i)
        user.nRights[i] = digit(static_cast<std::size_t>(i));
    user.nLevel = digit(7);

    if (user.nLevel == USER_LEVEL_ADMIN) {
        for (std::int32_t& channel : user.nChannels)
            channel = 1;
    } else {
        for (std::int32_t& channel : user.nChannels)
            channel = 0;
        // Under a rule other than Store, levels 3 to 9 keep all channels off, even if the text
        // carries a mask.
        bool takesMask = rule == ChannelRule::Store || user.nLevel == USER_LEVEL_USER ||
                         user.nLevel == USER_LEVEL_GUEST;
        if (takesMask && rights.size() > 8) {
            // For "111111110003" the mask is 3, which turns on channels 0 and 1; channels at or
            // above channelCount stay off.
            std::uint32_t mask = ParseHex(rights.substr(8));
            for (int j = 0; j < ClampChannels(channelCount); ++j)
                user.nChannels[j] = (mask >> j) & 1u;
        }
    }

    if (fields.size() > 3)
        user.nValue4 = storetext::ToInt(fields[3]);
    if (fields.size() > 4)
        user.nValue5 = storetext::ToInt(fields[4]);
}

// A comma in the name would shift the later fields when the text is split again. The password is
// judged in its encoded form, since that is what gets written.
bool CanStoreUser(const USERINFO& user, int key)
{
    if (Field(user.szName, sizeof(user.szName)).find(',') != std::string_view::npos)
        return false;
    return CRegString::IsStorable(CRegString::Encode(key, Field(user.szPassword, sizeof(user.szPassword))));
}

int ReadUsers(win::HKEY root, USERINFO* users, int channelCount, ChannelRule rule)
{
    if (!users)
        return 0;
    int total = storetext::ToInt(CRegString::ReadString(root, USER_REGISTRY_KEY, "TotalUser", "0"));
    int defaultUser = storetext::ToInt(CRegString::ReadString(root, USER_REGISTRY_KEY, "DefaultUser", "-1"));
    // Larger stored totals are cut to MAX_USER, so the caller's array needs room for that many
    // records.
    if (total > MAX_USER - 1)
        total = MAX_USER;
    if (total < 0)
        total = 0;
    const int key = CRegString::DefaultKey();
    for (int i = 0; i < total; ++i) {
        std::string text = CRegString::ReadString(root, USER_REGISTRY_KEY, std::to_string(i).c_str(), "");
        // Clears what the caller's array held before, because parsing leaves the fields of a short
        // text untouched.
        users[i] = USERINFO{};
        ParseUserValue(text, channelCount, rule, key, users[i]);
        // The fallback of -1 matches no index, so without a DefaultUser value no user is marked.
        users[i].nDefault = i == defaultUser ? 1 : 0;
    }
    return total;
}

int WriteUsers(win::HKEY root, const USERINFO* users, int count, int channelCount)
{
    // A count of 0 is accepted: it writes only the two summary values, both as 0.
    if (!users || count < 0 || count >= MAX_USER)
        return 0;
    const int key = CRegString::DefaultKey();
    // The whole list is checked before the batch opens, so one user that cannot be stored rejects
    // the save before any write.
    for (int i = 0; i < count; ++i) {
        if (!CanStoreUser(users[i], key))
            return 0;
    }
    // All or nothing: the values reach the hive's file in one replacement,
    // so a full disk leaves the stored list as it was instead of a list whose
    // count and users disagree.
    win::CRegWriteBatch batch(root);
    bool written = true;
    std::string failed;
    // After the first failure further calls do nothing, so the name kept for the report is that of
    // the value that failed first.
    auto write = [&](const std::string& name, const std::string& value) {
        if (!written)
            return;
        written = CRegString::WriteString(root, USER_REGISTRY_KEY, name.c_str(), value.c_str(),
                                          static_cast<win::DWORD>(value.size())) != 0;
        if (!written)
            failed = name;
    };
    // If several users are flagged the last one wins; if none is, user 0 becomes the default.
    int defaultUser = 0;
    for (int i = 0; i < count; ++i) {
        write(std::to_string(i), FormatUserValue(users[i], channelCount, key));
        if (users[i].nDefault)
            defaultUser = i;
    }
    write("TotalUser", std::to_string(count));
    write("DefaultUser", std::to_string(defaultUser));
    std::string detail;
    if (!written) {
        // A failed write gives up the whole batch; Commit runs only when each value was accepted,
        // and its own error is reported by number.
        batch.Abandon();
        detail = " (value " + failed + ")";
    } else if (const win::LONG error = batch.Commit(); error != win::ERROR_SUCCESS) {
        detail = " (error " + std::to_string(error) + ")";
    } else {
        return 1;
    }
    storelog::Report("the user list could not be written to " + win::RegHiveFile(root) + detail);
    return 0;
}

} // namespace userlist
