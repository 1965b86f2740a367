#pragma once

// The serial ports of the PC, as the PTZ and text-capture setup list them.
//
// COM numbers. The settings file stores a port as its COM number minus one
// ("PT_PORT" 0 is COM1), and the recorder main program opens the same port
// from that number, so every program of the suite maps tty devices to COM
// numbers by this one fixed rule:
//
//   /dev/ttyS<n>    n = 0..31  ->  COM<n + 1>    (COM1..COM32, built-in UARTs)
//   /dev/ttyUSB<n>  n = 0..31  ->  COM<n + 33>   (COM33..COM64, USB adapters)
//   /dev/ttyACM<n>  n = 0..31  ->  COM<n + 65>   (COM65..COM96, USB modems/CDC)
//
// Other ttys, and numbers beyond 31, have no COM number and are not listed.
// A port keeps its number for as long as the kernel keeps its name.

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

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

// The COM number of a tty name ("ttyUSB2" -> 35); 0 when it has none.
int ComNumberOfTty(std::string_view ttyName);

// The tty name of a COM number (35 -> "ttyUSB2"); empty when it has none.
std::string TtyOfComNumber(int comNumber);

// Fills in what the system left empty, as every caller expects it: an empty
// friendly name becomes the port name; an empty description becomes the
// friendly name, cut before its last " (" when the name ends with ")"; the
// port number is the decimal number between "(COM" and the ")" after it
// (0 when there is none or it is not a plain number).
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
