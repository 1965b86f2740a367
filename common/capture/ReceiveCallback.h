#pragma once

// What the serial port and the sockets hand every received chunk to: the
// owner given at creation, the source's id, the byte count and the bytes
// (followed by a zero byte for sockets). The result is not used.
using ReceiveCallback = int (*)(void* owner, int id, int count, const unsigned char* bytes);
