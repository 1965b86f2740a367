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

struct tagTTYKIND {
    const char* szPrefix;
    int nFirstCom;
    const char* szFriendly;  // used when the device names no product
};

const tagTTYKIND kKinds[] = {
    {"ttyUSB", 33, "USB Serial Port"},
    {"ttyACM", 65, "USB Serial Device"},
    {"ttyS", 1, "Communications Port"},
};
constexpr int kPortsPerKind = 32;

[[noreturn]] void Fail(const char* format, int error)
{
    char text[128];
    std::snprintf(text, sizeof(text), format, static_cast<unsigned long>(error));
    throw CSerialPortError(text);
}

const tagTTYKIND* KindOf(std::string_view name, int& index)
{
    for (const tagTTYKIND& kind : kKinds) {
        std::string_view prefix = kind.szPrefix;
        if (name.substr(0, prefix.size()) != prefix)
            continue;
        std::string_view digits = name.substr(prefix.size());
        if (digits.empty() || digits.size() > 2)
            return nullptr;
        int value = 0;
        for (char c : digits) {
            if (c < '0' || c > '9')
                return nullptr;
            value = value * 10 + (c - '0');
        }
        // "ttyS01" is not a kernel name.
        if (digits.size() == 2 && digits[0] == '0')
            return nullptr;
        if (value >= kPortsPerKind)
            return nullptr;
        index = value;
        return &kind;
    }
    return nullptr;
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
    std::string out;
    for (char c : product) {
        if (c == '(' || c == '[')
            c = '<';
        else if (c == ')' || c == ']')
            c = '>';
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
    for (int depth = 0; depth < 4 && devicePath.size() > 1; ++depth) {
        struct stat st {};
        if (::stat((devicePath + "/idVendor").c_str(), &st) == 0) {
            std::string product;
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
    int fd = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace

int ComNumberOfTty(std::string_view ttyName)
{
    int index = 0;
    const tagTTYKIND* kind = KindOf(ttyName, index);
    return kind ? kind->nFirstCom + index : 0;
}

std::string TtyOfComNumber(int comNumber)
{
    for (const tagTTYKIND& kind : kKinds) {
        if (comNumber >= kind.nFirstCom && comNumber < kind.nFirstCom + kPortsPerKind)
            return kind.szPrefix + std::to_string(comNumber - kind.nFirstCom);
    }
    return {};
}

void FinishSerialPortInfo(tagSERIALPORTINFO& port)
{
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
    port.nPortNumber = 0;
    std::size_t start = name.find("(COM");
    if (start == std::string::npos)
        return;
    start += 4;
    std::size_t end = name.find(')', start);
    if (end == std::string::npos || end == start || end - start > 6)
        return;
    int value = 0;
    for (std::size_t i = start; i < end; ++i) {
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
        errno = 0;
        struct dirent* entry = ::readdir(folder);
        if (!entry) {
            error = errno;
            break;
        }
        std::string name = entry->d_name;
        int index = 0;
        const tagTTYKIND* kind = KindOf(name, index);
        if (!kind)
            continue;
        std::string base = source.strClassFolder + "/" + name;
        struct stat linkStat {};
        if (::lstat((base + "/device").c_str(), &linkStat) != 0)
            continue;  // a virtual terminal, not a port
        char resolved[PATH_MAX];
        if (!::realpath((base + "/device").c_str(), resolved)) {
            int detailError = errno;
            ::closedir(folder);
            Fail(SERIALPORT_ERROR_DETAIL, detailError);
        }
        if (kind->nFirstCom == 1) {
            std::string type;
            if (ReadAttribute(base + "/type", type) && type == "0")
                continue;  // a UART slot with no chip behind it
        }

        int com = kind->nFirstCom + index;
        tagSERIALPORTINFO info{};
        info.strDevicePath = source.strDeviceFolder + "/" + name;
        info.strPortName = "COM" + std::to_string(com);
        info.bUsb = IsUsbPath(resolved) ? 1 : 0;
        std::string product = info.bUsb ? UsbProduct(resolved) : std::string();
        info.strFriendlyName = (product.empty() ? std::string(kind->szFriendly) : product) + " (" + info.strPortName + ")";
        found.push_back({com, std::move(info)});
    }
    ::closedir(folder);
    if (error != 0)
        Fail(SERIALPORT_ERROR_ENUM, error);

    std::sort(found.begin(), found.end(), [](const tagFOUND& a, const tagFOUND& b) { return a.nCom < b.nCom; });
    const SerialOpenTest& test = source.fnOpenTest ? source.fnOpenTest : SerialOpenTest(DefaultOpenTest);
    for (tagFOUND& port : found) {
        if (openTest && !test(port.info.strDevicePath))
            continue;
        FinishSerialPortInfo(port.info);
        ports.push_back(std::move(port.info));
    }
}
