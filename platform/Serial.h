#pragma once

// Serial (COM) ports: the suite's COM numbering, and the communications
// functions over termios.
//
// COM numbers. The settings file stores a port as its COM number, and every
// program of the suite maps tty devices to COM numbers by one rule:
//
//   /dev/ttyS<n>    n = 0..31  ->  COM<n + 1>    (COM1..COM32, built-in UARTs)
//   /dev/ttyUSB<n>  n = 0..31  ->  COM<n + 33>   (COM33..COM64, USB adapters)
//   /dev/ttyACM<n>  n = 0..31  ->  COM<n + 65>   (COM65..COM96, USB modems/CDC)
//
// As Windows lets a user give a port another number, the data root's
// "ostrel.ini" may assign any tty to a COM number:
//
//   [Serial]
//   COM5=/dev/ttyUSB0
//
// An assignment wins over the rule, for that number and for that device.
//
// The functions below keep the Windows names and contracts where Linux has
// the same thing; their failures leave an errno value in GetLastError, which
// CommErrorText turns into the system's message.

#include "WinTypes.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace win {

// The COM number of a tty name by the rule ("ttyUSB2" -> 35); 0 when none.
int ComNumberOfTty(std::string_view ttyName);
// The tty name of a COM number by the rule (35 -> "ttyUSB2"); empty when none.
std::string TtyOfComNumber(int comNumber);

// The [Serial] assignments of the data root's ostrel.ini, in rising COM order.
std::vector<std::pair<int, std::string>> ComAssignments();
// The device path of a COM number: its assignment, else /dev/<tty by the rule>;
// empty when it has none.
std::string ComDevicePath(int comNumber);
// The COM number of a device path: its assignment, else the rule's; 0 when none.
int ComNumberOfDevice(const std::string& devicePath);

inline constexpr BYTE NOPARITY = 0;
inline constexpr BYTE ODDPARITY = 1;
inline constexpr BYTE EVENPARITY = 2;
inline constexpr BYTE MARKPARITY = 3;
inline constexpr BYTE SPACEPARITY = 4;
inline constexpr BYTE ONESTOPBIT = 0;
inline constexpr BYTE ONE5STOPBITS = 1;
inline constexpr BYTE TWOSTOPBITS = 2;
inline constexpr DWORD RTS_CONTROL_DISABLE = 0;
inline constexpr DWORD RTS_CONTROL_ENABLE = 1;
inline constexpr DWORD RTS_CONTROL_HANDSHAKE = 2;
inline constexpr DWORD EV_RXCHAR = 0x0001;
inline constexpr DWORD PURGE_TXABORT = 0x0001;
inline constexpr DWORD PURGE_RXABORT = 0x0002;
inline constexpr DWORD PURGE_TXCLEAR = 0x0004;
inline constexpr DWORD PURGE_RXCLEAR = 0x0008;

// The device settings. Linux has no DSR output handshake: fOutxDsrFlow is
// kept in the record but hardware flow control is RTS/CTS only.
struct DCB {
    DWORD DCBlength;
    DWORD BaudRate;
    DWORD fBinary;
    DWORD fParity;
    DWORD fOutxCtsFlow;
    DWORD fOutxDsrFlow;
    DWORD fOutX;
    DWORD fInX;
    DWORD fRtsControl;
    BYTE ByteSize;  // 5..8
    BYTE Parity;    // NOPARITY ...
    BYTE StopBits;  // ONESTOPBIT ...
};

struct COMMTIMEOUTS {
    DWORD ReadIntervalTimeout;
    DWORD ReadTotalTimeoutMultiplier;
    DWORD ReadTotalTimeoutConstant;
    DWORD WriteTotalTimeoutMultiplier;
    DWORD WriteTotalTimeoutConstant;
};

struct COMSTAT {
    DWORD cbInQue;
    DWORD cbOutQue;
};

// Opens "\\.\COMn" (or "COMn") for reading and writing, not blocking, for
// this process alone: a port another program (or object) holds fails with
// EBUSY. INVALID_HANDLE_VALUE on failure.
HANDLE CreateCommPort(LPCSTR name);
BOOL CloseCommPort(HANDLE port);
// The descriptor to wait on with poll(); -1 for a handle that is not open.
int CommDescriptor(HANDLE port);

BOOL SetCommTimeouts(HANDLE port, const COMMTIMEOUTS* timeouts);
BOOL GetCommTimeouts(HANDLE port, COMMTIMEOUTS* timeouts);
BOOL SetCommMask(HANDLE port, DWORD mask);
BOOL GetCommMask(HANDLE port, DWORD* mask);
BOOL GetCommState(HANDLE port, DCB* dcb);
// Parses "baud=9600 parity=N data=8 stop=1" (stop 1, 1.5 or 2) into the record;
// other fields keep their values. FALSE (EINVAL) for a text it cannot take.
BOOL BuildCommDCBA(LPCSTR text, DCB* dcb);
// Sets the line as Windows does, refusing what Windows refuses (EINVAL): data
// bits outside 5..8, 1.5 stop bits with 6..8 data bits, 2 stop bits with 5.
BOOL SetCommState(HANDLE port, const DCB* dcb);
BOOL PurgeComm(HANDLE port, DWORD flags);
// The bytes waiting to be read (cbInQue); errors is always 0.
BOOL ClearCommError(HANDLE port, DWORD* errors, COMSTAT* stat);
// Reads what is there without waiting; *read 0 when nothing is.
BOOL ReadCommPort(HANDLE port, void* buffer, DWORD size, DWORD* read);
BOOL WriteCommPort(HANDLE port, const void* buffer, DWORD size, DWORD* written);

// The system's message for an error the functions above left.
std::string CommErrorText(DWORD error);

} // namespace win
