/*
 * Packs window-message requests and replies into byte frames and checks them when they are read
 * back. Put and Get move an integer one byte at a time, lowest byte first, so a frame does not
 * depend on the host's byte order or on struct padding. The fixed offsets in each decoder follow
 * the order of the Put calls in its encoder, so the two must change together.
 */
#include "WindowWire.h"

namespace win::internal {

namespace {

// Put(out, 0x1234, 2) appends 0x34, then 0x12.
void Put(std::string& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint64_t Get(const unsigned char* p, int bytes)
{
    std::uint64_t value = 0;
    // Each byte is widened before the shift, because shifting a promoted int by 32 or more is
    // undefined.
    for (int i = 0; i < bytes; ++i)
        value |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    return value;
}

} // namespace

std::string EncodeRequest(const tagWIREREQUEST& request, std::string_view data)
{
    std::string out;
    out.reserve(WIRE_REQUEST_HEADER_SIZE + data.size());
    Put(out, WIRE_MAGIC, 4);
    Put(out, WIRE_VERSION, 1);
    Put(out, request.nType, 1);
    Put(out, 0, 2);
    Put(out, static_cast<std::uint64_t>(request.hwnd), 8);
    Put(out, request.uMsg, 4);
    Put(out, request.cbData, 4);
    Put(out, request.wParam, 8);
    Put(out, static_cast<std::uint64_t>(request.lParam), 8);
    Put(out, request.dwData, 8);
    out.append(data.data(), data.size());
    return out;
}

// A refusal after the first check leaves request already overwritten, so its fields mean nothing
// when this returns false.
bool DecodeRequestHeader(const unsigned char* p, tagWIREREQUEST& request)
{
    if (Get(p, 4) != WIRE_MAGIC || p[4] != WIRE_VERSION || Get(p + 6, 2) != 0)
        return false;
    request.nType = p[5];
    request.hwnd = static_cast<HWND>(Get(p + 8, 8));
    request.uMsg = static_cast<UINT>(Get(p + 16, 4));
    request.cbData = static_cast<std::uint32_t>(Get(p + 20, 4));
    request.wParam = static_cast<WPARAM>(Get(p + 24, 8));
    request.lParam = static_cast<LPARAM>(Get(p + 32, 8));
    request.dwData = static_cast<ULONG_PTR>(Get(p + 40, 8));
    if (request.nType != WIRE_PING && request.nType != WIRE_SEND && request.nType != WIRE_POST)
        return false;
    if (request.hwnd <= 0)
        return false;
    if (request.cbData > WIRE_MAX_COPYDATA)
        return false;
    // Only a sent WM_COPYDATA may announce data: a posted one with cbData 4 is refused.
    bool copyData = request.nType == WIRE_SEND && request.uMsg == WM_COPYDATA;
    if (!copyData && (request.cbData != 0 || request.dwData != 0))
        return false;
    return true;
}

std::string EncodeReply(const tagWIREREPLY& reply)
{
    std::string out;
    out.reserve(WIRE_REPLY_SIZE);
    Put(out, WIRE_MAGIC, 4);
    Put(out, WIRE_VERSION, 1);
    Put(out, 0, 1);
    Put(out, reply.nStatus, 2);
    Put(out, static_cast<std::uint64_t>(reply.lResult), 8);
    return out;
}

bool DecodeReply(const unsigned char* p, tagWIREREPLY& reply)
{
    if (Get(p, 4) != WIRE_MAGIC || p[4] != WIRE_VERSION || p[5] != 0)
        return false;
    reply.nStatus = static_cast<std::uint16_t>(Get(p + 6, 2));
    reply.lResult = static_cast<LRESULT>(Get(p + 8, 8));
    return reply.nStatus == WIRE_OK || reply.nStatus == WIRE_NO_WINDOW;
}

} // namespace win::internal
