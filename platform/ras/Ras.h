#pragma once

// Remote access: the dial-up calls of Windows' remote-access service, over an
// AT-command modem on a serial port (or a pseudo-terminal that plays one).
//
// Devices are the modems recorded in the registry, one subkey each (read in
// subkey order):
//   HKLM\SOFTWARE\Ostrel\RemoteAccess\Devices\<any name>
//       "Name"  REG_SZ  the device name shown to users ("Standard 33600 bps Modem")
//       "Type"  REG_SZ  "modem"
//       "Port"  REG_SZ  "COM<n>" (the suite's COM numbering, common/serialport)
//                       or a device path ("/dev/ttyACM0", "/dev/pts/7")
//   HKLM\SOFTWARE\Ostrel\RemoteAccess "DialTimeout" REG_DWORD: seconds a dial
//       waits for the modem's result (default 60).
//
// The phonebook is an INI file, by default C:\WINDOWS\system32\ras\rasphone.pbk
// of the data root: one section per entry with the keys Options, PhoneNumber,
// NetProtocols, Framing, DeviceType, DeviceName and EncryptionType. It never
// holds a password.
//
// A dial runs on a thread of its own: the port is opened raw with hang-up on
// close under an exclusive advisory lock (a port another dialer of any
// process holds gives 633), the modem is reset with ATZ and dialled with
// ATDT<number>; CONNECT gives the states 3, 4 and then RASCS_Connected.
// The network link over the line (PPP) is left to the system: Connected
// comes once the modem has connected, and the dial's user name and password
// are accepted and never used, stored or logged. A line lost after
// connecting turns the state to RASCS_Disconnected with error 629. RasHangUp
// drops DTR where the port has one (held low for a second so that the modem
// notices), closes the port, and the handle then answers
// ERROR_INVALID_HANDLE. Until then a dial of the same entry returns the same
// handle, as Windows does for an entry that is still connected.

#include "WinTypes.h"

#include <string>
#include <string_view>

namespace win {

using HRASCONN = std::intptr_t;
using RASCONNSTATE = DWORD;

inline constexpr int RAS_MaxEntryName = 256;
inline constexpr int RAS_MaxDeviceType = 16;
inline constexpr int RAS_MaxDeviceName = 128;
inline constexpr int RAS_MaxPhoneNumber = 128;
inline constexpr int RAS_MaxCallbackNumber = 128;
inline constexpr int RAS_MaxAreaCode = 10;
inline constexpr int UNLEN = 256;
inline constexpr int PWLEN = 256;
inline constexpr int DNLEN = 15;

inline constexpr RASCONNSTATE RASCS_OpenPort = 0;
inline constexpr RASCONNSTATE RASCS_PortOpened = 1;
inline constexpr RASCONNSTATE RASCS_ConnectDevice = 2;
inline constexpr RASCONNSTATE RASCS_DeviceConnected = 3;
inline constexpr RASCONNSTATE RASCS_AllDevicesConnected = 4;
inline constexpr RASCONNSTATE RASCS_Connected = 0x2000;
inline constexpr RASCONNSTATE RASCS_Disconnected = 0x2001;

inline constexpr DWORD RASEO_ModemLights = 0x00000100;
inline constexpr DWORD RASEO_RequireEncryptedPw = 0x00000400;
inline constexpr DWORD RASEO_PreviewUserPw = 0x01000000;
inline constexpr DWORD RASEO_RequireW95MSCHAP = 0x40000000;
inline constexpr DWORD RASNP_Ip = 0x00000004;
inline constexpr DWORD RASFP_Ppp = 0x00000001;
inline constexpr DWORD ET_Optional = 3;
inline constexpr char RASDT_Modem[] = "modem";
inline constexpr UINT WM_RASDIALEVENT = 0xCCCD;

inline constexpr DWORD ERROR_INVALID_PARAMETER_RAS = 87;
inline constexpr DWORD ERROR_INVALID_NAME_RAS = 123;
inline constexpr DWORD ERROR_ALREADY_EXISTS_RAS = 183;
inline constexpr DWORD ERROR_BUFFER_TOO_SMALL = 603;
inline constexpr DWORD ERROR_CANNOT_OPEN_PHONEBOOK = 621;
inline constexpr DWORD ERROR_CANNOT_FIND_PHONEBOOK_ENTRY = 623;
inline constexpr DWORD ERROR_CANNOT_WRITE_PHONEBOOK = 624;
inline constexpr DWORD ERROR_PORT_DISCONNECTED = 629;
inline constexpr DWORD ERROR_INVALID_SIZE = 632;
inline constexpr DWORD ERROR_PORT_NOT_AVAILABLE = 633;
inline constexpr DWORD ERROR_FROM_DEVICE = 651;
inline constexpr DWORD ERROR_LINE_BUSY = 676;
inline constexpr DWORD ERROR_NO_ANSWER = 678;
inline constexpr DWORD ERROR_NO_CARRIER = 679;
inline constexpr DWORD ERROR_NO_DIALTONE = 680;

struct RASDEVINFOA {
    DWORD dwSize;
    CHAR szDeviceType[RAS_MaxDeviceType + 1];
    CHAR szDeviceName[RAS_MaxDeviceName + 1];
};

struct RASCONNA {
    DWORD dwSize;
    HRASCONN hrasconn;
    CHAR szEntryName[RAS_MaxEntryName + 1];
    CHAR szDeviceType[RAS_MaxDeviceType + 1];
    CHAR szDeviceName[RAS_MaxDeviceName + 1];
};

struct RASCONNSTATUSA {
    DWORD dwSize;
    RASCONNSTATE rasconnstate;
    DWORD dwError;
    CHAR szDeviceType[RAS_MaxDeviceType + 1];
    CHAR szDeviceName[RAS_MaxDeviceName + 1];
};

struct RASDIALPARAMSA {
    DWORD dwSize;
    CHAR szEntryName[RAS_MaxEntryName + 1];
    CHAR szPhoneNumber[RAS_MaxPhoneNumber + 1];
    CHAR szCallbackNumber[RAS_MaxCallbackNumber + 1];
    CHAR szUserName[UNLEN + 1];
    CHAR szPassword[PWLEN + 1];
    CHAR szDomain[DNLEN + 1];
};

struct RASENTRYA {
    DWORD dwSize;
    DWORD dwfOptions;
    DWORD dwCountryID;
    DWORD dwCountryCode;
    CHAR szAreaCode[RAS_MaxAreaCode + 1];
    CHAR szLocalPhoneNumber[RAS_MaxPhoneNumber + 1];
    DWORD dwfNetProtocols;
    DWORD dwFramingProtocol;
    CHAR szDeviceType[RAS_MaxDeviceType + 1];
    CHAR szDeviceName[RAS_MaxDeviceName + 1];
    DWORD dwEncryptionType;
};

// The type-1 notifier: called on the dial's thread at every state and with the
// error that ends a dial.
using RasDialFunc1 = void (*)(HRASCONN hrasconn, UINT unMsg, RASCONNSTATE state, DWORD dwError,
                              DWORD dwExtendedError);

inline constexpr char kRasKey[] = "SOFTWARE\\Ostrel\\RemoteAccess";
inline constexpr char kRasDevicesKey[] = "SOFTWARE\\Ostrel\\RemoteAccess\\Devices";

// With a null or too small buffer: ERROR_BUFFER_TOO_SMALL and the needed size
// and count. dwSize of the first record must be sizeof(RASDEVINFOA).
DWORD RasEnumDevicesA(RASDEVINFOA* devices, LPDWORD cb, LPDWORD count);
// 0 when the name is valid and free, ERROR_ALREADY_EXISTS when the entry
// exists, ERROR_INVALID_NAME when the name is not allowed: empty, over 256
// bytes, starting with '.', or holding \ / : * ? " < > | [ ] or a control
// character. A null phonebook is the default one.
DWORD RasValidateEntryNameA(LPCSTR phonebook, LPCSTR entry);
DWORD RasSetEntryPropertiesA(LPCSTR phonebook, LPCSTR entry, const RASENTRYA* props, DWORD cb,
                             const BYTE* devInfo, DWORD devInfoSize);
DWORD RasGetEntryPropertiesA(LPCSTR phonebook, LPCSTR entry, RASENTRYA* props, LPDWORD cb, LPBYTE devInfo,
                             LPDWORD devInfoSize);
// The connections that are dialling or connected.
DWORD RasEnumConnectionsA(RASCONNA* connections, LPDWORD cb, LPDWORD count);
// Asynchronous with a type-1 notifier (notifierType 1); a phone number in the
// parameters replaces the entry's. A number may hold only dialling characters
// (digits, * # , + - ( ) blank W P T); anything else is ERROR_INVALID_PARAMETER.
DWORD RasDialA(const void* extensions, LPCSTR phonebook, const RASDIALPARAMSA* params, DWORD notifierType,
               void* notifier, HRASCONN* connection);
DWORD RasGetConnectStatusA(HRASCONN connection, RASCONNSTATUSA* status);
DWORD RasHangUpA(HRASCONN connection);
// Our texts for the remote-access errors; ERROR_INVALID_PARAMETER for a code
// that has none.
DWORD RasGetErrorStringA(UINT error, LPSTR buffer, DWORD size);

// Dials in progress or connected, and hang-ups not yet finished.
int RasLiveConnectionCount();

// The phonebook's native path (null: the default phonebook).
std::string RasPhonebookPath(LPCSTR phonebook);
bool RasIsValidPhoneNumber(std::string_view number);
bool RasIsValidEntryName(std::string_view name);

} // namespace win
