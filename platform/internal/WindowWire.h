#pragma once

// The frames of the window message protocol (described in Windows.cpp):
// fixed little-endian layouts, written and read field by field.

#include "WinTypes.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace win::internal {

inline constexpr std::uint32_t WIRE_MAGIC = 0x4D57534Fu;  // "OSWM"
inline constexpr std::uint8_t WIRE_VERSION = 1;

inline constexpr std::uint8_t WIRE_PING = 1;
inline constexpr std::uint8_t WIRE_SEND = 2;
inline constexpr std::uint8_t WIRE_POST = 3;

inline constexpr std::uint16_t WIRE_OK = 0;
inline constexpr std::uint16_t WIRE_NO_WINDOW = 1;

inline constexpr std::size_t WIRE_REQUEST_HEADER_SIZE = 48;
inline constexpr std::size_t WIRE_REPLY_SIZE = 16;

// The most copy-data bytes one WM_COPYDATA carries between threads or programs.
inline constexpr std::uint32_t WIRE_MAX_COPYDATA = 16u * 1024u * 1024u;

struct tagWIREREQUEST {
    std::uint8_t nType = 0;
    HWND hwnd = 0;
    UINT uMsg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    ULONG_PTR dwData = 0;
    std::uint32_t cbData = 0;
};

struct tagWIREREPLY {
    std::uint16_t nStatus = 0;
    LRESULT lResult = 0;
};

// The header followed by the copy-data bytes (request.cbData must equal data.size()).
std::string EncodeRequest(const tagWIREREQUEST& request, std::string_view data);

// Reads and checks a request header of WIRE_REQUEST_HEADER_SIZE bytes: false
// for a wrong magic or version, an unknown type, a bad handle, or copy data
// that is too long or comes with anything but a sent WM_COPYDATA.
bool DecodeRequestHeader(const unsigned char* header, tagWIREREQUEST& request);

std::string EncodeReply(const tagWIREREPLY& reply);

// Reads and checks a reply of WIRE_REPLY_SIZE bytes.
bool DecodeReply(const unsigned char* bytes, tagWIREREPLY& reply);

} // namespace win::internal
