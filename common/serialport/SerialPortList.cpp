/*
 * Lists serial ports by walking the tty class folder and then merging in the assigned COM numbers.
 * An entry becomes a port when it has a COM number and a device link; the resolved link tells
 * whether it sits on USB and where to look for a product name. The merged list is sorted,
 * optionally tested by opening each device, and completed with description and number. Those two
 * are derived from the friendly name, so its "(COMn)" ending must keep its form.
 */
#include "serialport/SerialPortList.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

// The name a port of each kind shows when its device names no product.
const char* FriendlyOfTty(std::string_view name)
{
    if (name.substr(0, 6) == "ttyUSB")
        return "USB Serial Port";
    if (name.substr(0, 6) == "ttyACM")
        return "USB Serial Device";
    return "Communications Port";
}

[[noreturn]] void Fail(const char* format, int error)
{
    // The formats print the number in hexadecimal: errno 13 appears as "err=d".
    char text[128];
    std::snprintf(text, sizeof(text), format, static_cast<unsigned long>(error));
    throw CSerialPortError(text);
}

// The first line of a small attribute file, without its line break.
bool ReadAttribute(const std::string& path, std::string& value)
{
    std::ifstream file(path);
    if (!file)
        return false;
    std::getline(file, value);
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r' || value.back() == ' '))
        value.pop_back();
    return true;
}

// A name for people: printable ASCII, brackets replaced so that the COM
// suffix stays the only "(COM" in the friendly name.
std::string CleanProduct(const std::string& product)
{
    // "Adapter (rev 2)" becomes "Adapter <rev 2>". FinishSerialPortInfo searches for the last
    // brackets, so only those of the COM suffix may remain.
    std::string out;
    for (char c : product) {
        if (c == '(' || c == '[')
            c = '<';
        else if (c == ')' || c == ']')
            c = '>';
        // Bytes from 0x80 up fail this test whether char is signed or not, so the non-ASCII
        // letters of a UTF-8 name are dropped.
        if (c >= 0x20 && c < 0x7F)
            out += c;
        if (out.size() >= 64)
            break;
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    while (!out.empty() && out.front() == ' ')
        out.erase(out.begin());
    return out;
}

bool IsUsbPath(const std::string& devicePath)
{
    // A device below a USB host controller has a component "usb<bus>".
    std::size_t pos = 0;
    // Digits must follow and end the component: "/usb1/1-2" matches, while "/usbmisc/" does not
    // and the search goes on behind it.
    while ((pos = devicePath.find("/usb", pos)) != std::string::npos) {
        pos += 4;
        std::size_t end = pos;
        while (end < devicePath.size() && devicePath[end] >= '0' && devicePath[end] <= '9')
            ++end;
        if (end > pos && (end == devicePath.size() || devicePath[end] == '/'))
            return true;
    }
    return false;
}

// The product name of the USB device a port belongs to: the nearest folder
// above the port's device that carries "idVendor".
std::string UsbProduct(std::string devicePath)
{
    // Looks in the device's own folder and up to three above it. For a path ending in
    // "1-2/1-2:1.0/ttyUSB0" the third look reaches "1-2", the USB device itself.
    for (int depth = 0; depth < 4 && devicePath.size() > 1; ++depth) {
        struct stat st {};
        if (::stat((devicePath + "/idVendor").c_str(), &st) == 0) {
            std::string product;
            // The result is not needed: without a product file the text stays empty and the caller
            // falls back to the name for the kind of tty.
            ReadAttribute(devicePath + "/product", product);
            return CleanProduct(product);
        }
        std::size_t slash = devicePath.rfind('/');
        if (slash == std::string::npos || slash == 0)
            break;
        devicePath.erase(slash);
    }
    return {};
}

bool DefaultOpenTest(const std::string& devicePath)
{
    // O_NOCTTY keeps the port from becoming the controlling terminal, and O_NONBLOCK keeps open()
    // from waiting for a carrier signal.
    int fd = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace

void FinishSerialPortInfo(tagSERIALPORTINFO& port)
{
    // Comes first because description and number are both taken from the friendly name.
    if (port.strFriendlyName.empty())
        port.strFriendlyName = port.strPortName;
    const std::string& name = port.strFriendlyName;
    if (port.strDescription.empty()) {
        port.strDescription = name;
        if (!name.empty() && name.back() == ')') {
            std::size_t open = name.rfind(" (");
            if (open != std::string::npos)
                port.strDescription = name.substr(0, open);
        }
    }
    // The number starts four characters after the last "(" (behind "(COM")
    // and ends before the last ")".
    port.nPortNumber = 0;
    // In "USB Serial Port (COM33)" the brackets are at 16 and 22, so the digits are at 20 and 21.
    // More than six digits are refused, which keeps the value far inside an int. A name without
    // brackets leaves the number 0.
    const std::size_t open = name.rfind('(');
    const std::size_t close = name.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close <= open + 4 || close - open - 4 > 6)
        return;
    int value = 0;
    for (std::size_t i = open + 4; i < close; ++i) {
        if (name[i] < '0' || name[i] > '9')
            return;
        value = value * 10 + (name[i] - '0');
    }
    port.nPortNumber = value;
}

void ListSerialPorts(std::vector<tagSERIALPORTINFO>& ports, int openTest)
{
    ListSerialPorts(ports, openTest, tagSERIALPORTSOURCE{});
}

void ListSerialPorts(std::vector<tagSERIALPORTINFO>& ports, int openTest, const tagSERIALPORTSOURCE& source)
{
    // Emptied before anything can throw, so after an error the caller holds an empty list, not the
    // previous one.
    ports.clear();

    struct utsname system {};
    if (::uname(&system) != 0)
        Fail(SERIALPORT_ERROR_OS_VERSION, errno);

    DIR* folder = ::opendir(source.strClassFolder.c_str());
    if (!folder)
        Fail(SERIALPORT_ERROR_CLASS_DEVS, errno);

    struct tagFOUND {
        int nCom;
        tagSERIALPORTINFO info;
    };
    std::vector<tagFOUND> found;
    int error = 0;
    for (;;) {
        // readdir returns null both at the end and on failure; only errno, cleared beforehand,
        // tells them apart.
        errno = 0;
        struct dirent* entry = ::readdir(folder);
        if (!entry) {
            error = errno;
            break;
        }
        std::string name = entry->d_name;
        const std::string devicePath = source.strDeviceFolder + "/" + name;
        const int com = win::ComNumberOfDevice(devicePath);
        if (com <= 0)
            continue;
        std::string base = source.strClassFolder + "/" + name;
        struct stat linkStat {};
        if (::lstat((base + "/device").c_str(), &linkStat) != 0)
            continue;  // a virtual terminal, not a port
        char resolved[PATH_MAX];
        if (!::realpath((base + "/device").c_str(), resolved)) {
            // Saved first because closedir may change errno.
            int detailError = errno;
            ::closedir(folder);
            Fail(SERIALPORT_ERROR_DETAIL, detailError);
        }
        if (name.substr(0, 4) == "ttyS") {
            std::string type;
            // A type file that cannot be read does not exclude the port; only a plain "0" does.
            if (ReadAttribute(base + "/type", type) && type == "0")
                continue;  // a UART slot with no chip behind it
        }

        tagSERIALPORTINFO info{};
        info.strDevicePath = devicePath;
        info.strPortName = "COM" + std::to_string(com);
        info.bUsb = IsUsbPath(resolved) ? 1 : 0;
        std::string product = info.bUsb ? UsbProduct(resolved) : std::string();
        info.strFriendlyName = (product.empty() ? std::string(FriendlyOfTty(name)) : product) + " (" + info.strPortName + ")";
        found.push_back({com, std::move(info)});
    }
    ::closedir(folder);
    if (error != 0)
        Fail(SERIALPORT_ERROR_ENUM, error);

    // Assigned numbers: a number given to another device is no longer the
    // rule's, and an assigned device the class folder does not list (a
    // pseudo-terminal) is a port of its own.
    const auto assignments = win::ComAssignments();
    // If COM5 is assigned to another path, the device the rule numbered 5 is dropped here, so the
    // number does not appear twice.
    std::erase_if(found, [&](const tagFOUND& port) {
        return std::any_of(assignments.begin(), assignments.end(), [&](const auto& a) {
            return a.first == port.nCom && a.second != port.info.strDevicePath;
        });
    });
    for (const auto& assignment : assignments) {
        const int com = assignment.first;
        const std::string& path = assignment.second;
        // Compared by path, so an assigned device the folder walk already found is not added
        // again. Paths that are missing or no character device are skipped too.
        const bool listed = std::any_of(found.begin(), found.end(),
                                        [&](const tagFOUND& port) { return port.info.strDevicePath == path; });
        struct stat st {};
        if (listed || ::stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode))
            continue;
        tagSERIALPORTINFO info{};
        info.strDevicePath = path;
        info.strPortName = "COM" + std::to_string(com);
        info.strFriendlyName = "Serial Port (" + info.strPortName + ")";
        found.push_back({com, std::move(info)});
    }
    // readdir gives no useful order, and the assigned ports were added at the end.
    std::sort(found.begin(), found.end(), [](const tagFOUND& a, const tagFOUND& b) { return a.nCom < b.nCom; });
    // The conditional yields a temporary function object, which the const reference keeps alive to
    // the end of the function.
    const SerialOpenTest& test = source.fnOpenTest ? source.fnOpenTest : SerialOpenTest(DefaultOpenTest);
    for (tagFOUND& port : found) {
        // With openTest zero the test is not called, so listing opens no device.
        if (openTest && !test(port.info.strDevicePath))
            continue;
        FinishSerialPortInfo(port.info);
        ports.push_back(std::move(port.info));
    }
}
