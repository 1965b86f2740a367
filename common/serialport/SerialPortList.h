#pragma once

// The serial ports of the PC, as the PTZ and text-capture setup list them.
//
// COM numbers follow the suite's one rule and the data root's assignments
// (platform/Serial.h): a port the rule numbers, or a tty assigned a number,
// is listed under that number.

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Serial.h"

struct tagSERIALPORTINFO {
    std::string strDevicePath;    // "/dev/ttyUSB0"
    std::string strPortName;      // "COM33"
    std::string strFriendlyName;  // "USB Serial Port (COM33)"
    int nPortNumber;              // 33, from the friendly name
    int bUsb;                     // the port sits on a USB bus
    std::string strDescription;   // "USB Serial Port"
};

// What ListSerialPorts throws when the system cannot be asked. what() is one
// of the texts below with the error number filled in.
class CSerialPortError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr char SERIALPORT_ERROR_OS_VERSION[] = "Could not get OS version. (err=%lx)";
inline constexpr char SERIALPORT_ERROR_CLASS_DEVS[] = "SetupDiGetClassDevs failed. (err=%lx)";
inline constexpr char SERIALPORT_ERROR_ENUM[] = "SetupDiEnumDeviceInterfaces failed. (err=%lx)";
inline constexpr char SERIALPORT_ERROR_DETAIL[] = "SetupDiGetDeviceInterfaceDetail failed. (err=%lx)";

using win::ComNumberOfTty;
using win::TtyOfComNumber;

// Fills in what the system left empty, as every caller expects it: an empty
// friendly name becomes the port name; an empty description becomes the
// friendly name, cut before its last " (" when the name ends with ")"; the
// port number is the decimal number from four characters after the last "("
// (behind "(COM") to the last ")" (0 when there is none or it is not a plain
// number).
void FinishSerialPortInfo(tagSERIALPORTINFO& port);

// Whether a port can be opened for reading and writing.
using SerialOpenTest = std::function<bool(const std::string& devicePath)>;

// Where the ports are looked for. Tests point these at a fake tree.
struct tagSERIALPORTSOURCE {
    std::string strClassFolder = "/sys/class/tty";
    std::string strDeviceFolder = "/dev";
    SerialOpenTest fnOpenTest;  // empty: open(O_RDWR | O_NOCTTY | O_NONBLOCK)
};

// Empties the array and fills it with one entry per serial port, in rising
// COM order: every entry of the tty class that has a `device` link and a COM
// number (a built-in UART whose `type` reads 0 was not detected and is left
// out). With openTest non-zero, ports that cannot be opened for reading and
// writing are removed. Throws CSerialPortError when the system cannot be
// asked.
void ListSerialPorts(std::vector<tagSERIALPORTINFO>& ports, int openTest);
void ListSerialPorts(std::vector<tagSERIALPORTINFO>& ports, int openTest, const tagSERIALPORTSOURCE& source);
