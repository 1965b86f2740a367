/*
 * Converts a user record to and from its fixed little-endian image. Both directions walk the
 * fields in the same order, with a cursor that each step moves on, so an order changed in one must
 * be changed in the other. The integer helpers advance the cursor themselves, while the text
 * copies need an explicit step.
 */
#include "UserInfo.h"

#include <cstring>

namespace {

// Works on the unsigned value, so negative numbers shift cleanly: 258 becomes 02 01 00 00, and -1
// becomes four FF bytes.
void PutI32(std::uint8_t*& out, std::int32_t value)
{
    auto v = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        *out++ = static_cast<std::uint8_t>(v >> (8 * i));
}

std::int32_t GetI32(const std::uint8_t*& in)
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t>(in[i]) << (8 * i);
    in += 4;
    return static_cast<std::int32_t>(v);
}

} // namespace

USERINFOBYTES UserInfoToBytes(const USERINFO& user)
{
    // The writes below fill it exactly: 60 bytes of text, 28 of rights, 4 of level, 128 of
    // channels and 16 for the last four numbers.
    USERINFOBYTES bytes{};
    std::uint8_t* out = bytes.data();
    std::memcpy(out, user.szName, sizeof(user.szName));
    out += sizeof(user.szName);
    std::memcpy(out, user.szPassword, sizeof(user.szPassword));
    out += sizeof(user.szPassword);
    for (std::int32_t right : user.nRights)
        PutI32(out, right);
    PutI32(out, user.nLevel);
    for (std::int32_t channel : user.nChannels)
        PutI32(out, channel);
    PutI32(out, user.nValue4);
    PutI32(out, user.nDefault);
    PutI32(out, user.nValue5);
    PutI32(out, user.nReserved);
    return bytes;
}

USERINFO UserInfoFromBytes(const std::uint8_t* bytes)
{
    USERINFO user{};
    const std::uint8_t* in = bytes;
    std::memcpy(user.szName, in, sizeof(user.szName));
    in += sizeof(user.szName);
    std::memcpy(user.szPassword, in, sizeof(user.szPassword));
    in += sizeof(user.szPassword);
    for (std::int32_t& right : user.nRights)
        right = GetI32(in);
    user.nLevel = GetI32(in);
    for (std::int32_t& channel : user.nChannels)
        channel = GetI32(in);
    user.nValue4 = GetI32(in);
    user.nDefault = GetI32(in);
    user.nValue5 = GetI32(in);
    user.nReserved = GetI32(in);
    // An image from a file may lack the terminators; the texts stay C strings.
    user.szName[USER_NAME_SIZE - 1] = '\0';
    user.szPassword[USER_NAME_SIZE - 1] = '\0';
    return user;
}
