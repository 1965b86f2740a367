/*
 * Finds the tty behind a COM name, opens it for one owner and drives it through termios under
 * Windows-style calls. A name becomes a number, then a device path from the [Serial] assignments
 * or, failing that, from the built-in numbering. CreateCommPort opens and locks that path and
 * files the descriptor under a new handle, which the other port calls look up until CloseCommPort
 * removes it. The table of open ports is shared by all threads and guarded by one mutex. Failures
 * leave an errno value through SetLastError.
 */
#include "Serial.h"

#include "Paths.h"
#include "Profile.h"
#include "System.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace win {

namespace {

// One family of kernel tty names and the COM number its device 0 gets.
struct tagTTYKIND {
    const char* szPrefix;
    int nFirstCom;
};

// With kPortsPerKind at 32 the families cover 1..32, 33..64 and 65..96. A larger count or a moved
// start would make the ranges overlap, and both directions of the mapping rely on them being
// disjoint.
const tagTTYKIND kKinds[] = {{"ttyUSB", 33}, {"ttyACM", 65}, {"ttyS", 1}};
constexpr int kPortsPerKind = 32;

// What is remembered for an open port. The line settings themselves live in the tty; the mask and
// timeouts are kept for their Get calls to hand back.
struct tagCOMM {
    int fd = -1;
    DWORD dwMask = 0;
    COMMTIMEOUTS timeouts{};
    DCB dcb{};  // what SetCommState last took
};

// Guards g_ports and g_nextHandle.
std::mutex g_mutex;
std::map<HANDLE, tagCOMM> g_ports;
// Counts up with each open, so the number of a closed handle does not come back to name a
// different port.
HANDLE g_nextHandle = 0x5000;

// Returns false so that a caller can record the error and leave in one statement, whether it
// returns BOOL or, inside a WithPort action, bool.
bool Fail(int error)
{
    SetLastError(static_cast<DWORD>(error));
    return false;
}

// Runs `action` on the open port's record under the lock.
template <class TAction>
BOOL WithPort(HANDLE port, TAction action)
{
    // Held while the action runs. The mutex is not recursive, so an action must not call
    // CommDescriptor or another function that takes it.
    std::lock_guard lock(g_mutex);
    auto it = g_ports.find(port);
    if (it == g_ports.end())
        return Fail(EBADF) ? TRUE : FALSE;
    return action(it->second) ? TRUE : FALSE;
}

// Termios speeds are codes, not necessarily the baud figure itself, so both GetCommState and
// SetCommState translate through this table. A rate not listed here cannot be set.
const std::pair<DWORD, speed_t> kSpeeds[] = {
    {110, B110},       {300, B300},       {600, B600},       {1200, B1200},     {2400, B2400},
    {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
    {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

// Returns the number in a port name, or 0 for null or anything malformed. "COM0" therefore counts
// as no port too.
int ComOfName(LPCSTR name)
{
    if (!name)
        return 0;
    std::string_view text = name;
    if (text.substr(0, 4) == "\\\\.\\")
        text.remove_prefix(4);
    // The length test comes first: it guards the three index reads and also turns away a bare
    // "COM" without digits.
    if (text.size() < 4 || (text[0] != 'C' && text[0] != 'c') || (text[1] != 'O' && text[1] != 'o') ||
        (text[2] != 'M' && text[2] != 'm'))
        return 0;
    int value = 0;
    for (char c : text.substr(3)) {
        // Testing the value before the next digit is added caps it at five digits, well inside an
        // int: "COM12345" gives 12345, while a sixth digit finds 12345 above 9999 and gives 0.
        if (c < '0' || c > '9' || value > 9999)
            return 0;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

// "ttyACM7" matches the second family and gives 65 + 7 = 72. A name that shares a prefix but has
// another tail, such as "ttySAC0", fails the digit checks and gives 0.
int ComNumberOfTty(std::string_view name)
{
    for (const tagTTYKIND& kind : kKinds) {
        std::string_view prefix = kind.szPrefix;
        if (name.substr(0, prefix.size()) != prefix)
            continue;
        std::string_view digits = name.substr(prefix.size());
        // At most two digits are needed for 0..31, which also keeps the sum below from
        // overflowing.
        if (digits.empty() || digits.size() > 2)
            return 0;
        int value = 0;
        for (char c : digits) {
            if (c < '0' || c > '9')
                return 0;
            value = value * 10 + (c - '0');
        }
        // "ttyS01" is not a kernel name.
        if ((digits.size() == 2 && digits[0] == '0') || value >= kPortsPerKind)
            return 0;
        return kind.nFirstCom + value;
    }
    return 0;
}

std::string TtyOfComNumber(int comNumber)
{
    for (const tagTTYKIND& kind : kKinds) {
        if (comNumber >= kind.nFirstCom && comNumber < kind.nFirstCom + kPortsPerKind)
            return kind.szPrefix + std::to_string(comNumber - kind.nFirstCom);
    }
    return {};
}

std::vector<std::pair<int, std::string>> ComAssignments()
{
    const std::string file = DataPath("ostrel.ini");
    std::vector<char> names(16384);
    // A null key asks for the names of all keys in the section, each ended by a zero, with an
    // extra zero after the last. The loop below steps from name to name by its length plus one.
    const DWORD n = GetPrivateProfileStringA("Serial", nullptr, "", names.data(), static_cast<DWORD>(names.size()),
                                             file.c_str());
    std::vector<std::pair<int, std::string>> out;
    for (DWORD pos = 0; pos < n && names[pos] != '\0';) {
        const std::string key = names.data() + pos;
        pos += static_cast<DWORD>(key.size()) + 1;
        const int com = ComOfName(key.c_str());
        // Keys that are not COM names are skipped, so the section may hold other entries.
        if (com <= 0)
            continue;
        char path[1024];
        GetPrivateProfileStringA("Serial", key.c_str(), "", path, sizeof(path), file.c_str());
        // Only absolute paths count; an empty value drops out here as well.
        if (path[0] == '/')
            out.emplace_back(com, path);
    }
    // Sorting by number and then path puts entries for the same number side by side, which
    // std::unique needs. "COM5" and "COM05" both mean 5, and of their two paths the alphabetically
    // first is kept.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end(),
                          [](const auto& a, const auto& b) { return a.first == b.first; }),
              out.end());
    return out;
}

std::string ComDevicePath(int comNumber)
{
    for (const auto& [com, path] : ComAssignments()) {
        if (com == comNumber)
            return path;
    }
    const std::string tty = TtyOfComNumber(comNumber);
    return tty.empty() ? std::string() : "/dev/" + tty;
}

int ComNumberOfDevice(const std::string& devicePath)
{
    // The list rises by COM number, so a device assigned to both COM5 and COM7 reports 5. Paths
    // are compared as text: a symbolic link to an assigned tty does not match.
    for (const auto& [com, path] : ComAssignments()) {
        if (path == devicePath)
            return com;
    }
    const std::size_t slash = devicePath.rfind('/');
    return ComNumberOfTty(slash == std::string::npos ? devicePath : devicePath.substr(slash + 1));
}

HANDLE CreateCommPort(LPCSTR name)
{
    const int com = ComOfName(name);
    const std::string path = com > 0 ? ComDevicePath(com) : std::string();
    if (path.empty()) {
        Fail(ENOENT);
        return INVALID_HANDLE_VALUE;
    }
    // O_NONBLOCK keeps the open from waiting for a carrier signal, O_NOCTTY keeps the port from
    // becoming the controlling terminal, and O_CLOEXEC keeps started programs from inheriting the
    // descriptor and with it the lock.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        Fail(errno);
        return INVALID_HANDLE_VALUE;
    }
    // The lock keeps a second opener out also when running as root, where
    // the kernel's exclusive mode does not.
    if (!::isatty(fd) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Asks isatty again to tell which of the two tests failed. A lock held elsewhere shows up
        // as EWOULDBLOCK and is reported as EBUSY.
        const int error = ::isatty(fd) ? (errno == EWOULDBLOCK ? EBUSY : errno) : ENOTTY;
        ::close(fd);
        Fail(error);
        return INVALID_HANDLE_VALUE;
    }
    ::ioctl(fd, TIOCEXCL);
    // A COM port passes bytes as they come: no line editing, echo or
    // translation, whatever the tty was left in.
    termios tio{};
    if (::tcgetattr(fd, &tio) == 0) {
        // The speed the tty already had is kept and applied to both directions until SetCommState
        // picks another.
        const speed_t speed = ::cfgetispeed(&tio);
        ::cfmakeraw(&tio);
        // CLOCAL ignores the modem status lines, so a cable without carrier detect still works;
        // CREAD turns the receiver on.
        tio.c_cflag |= CLOCAL | CREAD;
        // With both at zero a read returns at once with whatever has arrived, even nothing.
        tio.c_cc[VMIN] = 0;
        tio.c_cc[VTIME] = 0;
        ::cfsetispeed(&tio, speed);
        ::cfsetospeed(&tio, speed);
        ::tcsetattr(fd, TCSANOW, &tio);
    }
    std::lock_guard lock(g_mutex);
    // The port is entered in the table only when fully set up, so no failure path above has a
    // record to undo.
    const HANDLE handle = g_nextHandle++;
    g_ports[handle].fd = fd;
    return handle;
}

BOOL CloseCommPort(HANDLE port)
{
    int fd = -1;
    {
        std::lock_guard lock(g_mutex);
        auto it = g_ports.find(port);
        if (it == g_ports.end())
            return Fail(EBADF);
        fd = it->second.fd;
        // The record goes before the descriptor is closed, so a second close of the same handle
        // gets EBADF instead of closing a descriptor number the system has since reused.
        g_ports.erase(it);
    }
    ::ioctl(fd, TIOCNXCL);
    ::close(fd);  // also drops the lock
    return TRUE;
}

// The descriptor still belongs to the port's record: callers may poll it but must leave closing to
// CloseCommPort.
int CommDescriptor(HANDLE port)
{
    std::lock_guard lock(g_mutex);
    auto it = g_ports.find(port);
    return it == g_ports.end() ? -1 : it->second.fd;
}

BOOL SetCommTimeouts(HANDLE port, const COMMTIMEOUTS* timeouts)
{
    if (!timeouts)
        return Fail(EINVAL);
    return WithPort(port, [&](tagCOMM& c) { return c.timeouts = *timeouts, true; });
}

BOOL GetCommTimeouts(HANDLE port, COMMTIMEOUTS* timeouts)
{
    if (!timeouts)
        return Fail(EINVAL);
    return WithPort(port, [&](tagCOMM& c) { return *timeouts = c.timeouts, true; });
}

BOOL SetCommMask(HANDLE port, DWORD mask)
{
    return WithPort(port, [&](tagCOMM& c) { return c.dwMask = mask, true; });
}

BOOL GetCommMask(HANDLE port, DWORD* mask)
{
    if (!mask)
        return Fail(EINVAL);
    return WithPort(port, [&](tagCOMM& c) { return *mask = c.dwMask, true; });
}

BOOL GetCommState(HANDLE port, DCB* dcb)
{
    if (!dcb)
        return Fail(EINVAL);
    return WithPort(port, [&](tagCOMM& c) {
        termios tio{};
        if (::tcgetattr(c.fd, &tio) != 0)
            return Fail(errno);
        // Starts from the last accepted settings because termios has no place for some fields,
        // such as fRtsControl and fOutxDsrFlow. What the tty does know is then overwritten with
        // its present state; before the first SetCommState the rest is zero.
        DCB out = c.dcb;
        out.DCBlength = sizeof(DCB);
        out.fBinary = 1;
        const speed_t speed = ::cfgetispeed(&tio);
        // Stays 0 when the tty runs at a speed missing from kSpeeds.
        out.BaudRate = 0;
        for (const auto& [baud, code] : kSpeeds) {
            if (code == speed)
                out.BaudRate = baud;
        }
        switch (tio.c_cflag & CSIZE) {
        case CS5: out.ByteSize = 5; break;
        case CS6: out.ByteSize = 6; break;
        case CS7: out.ByteSize = 7; break;
        default: out.ByteSize = 8; break;
        }
        if (!(tio.c_cflag & PARENB))
            out.Parity = NOPARITY;
        else if (tio.c_cflag & CMSPAR)
            out.Parity = (tio.c_cflag & PARODD) ? MARKPARITY : SPACEPARITY;
        else
            out.Parity = (tio.c_cflag & PARODD) ? ODDPARITY : EVENPARITY;
        out.fParity = (tio.c_cflag & PARENB) ? 1 : 0;
        // CSTOPB alone does not tell 1.5 from 2 stop bits; the data bits decide, so ByteSize has
        // to be filled in first.
        out.StopBits = (tio.c_cflag & CSTOPB) ? (out.ByteSize == 5 ? ONE5STOPBITS : TWOSTOPBITS) : ONESTOPBIT;
        out.fOutxCtsFlow = (tio.c_cflag & CRTSCTS) ? 1 : 0;
        out.fOutX = (tio.c_iflag & IXON) ? 1 : 0;
        out.fInX = (tio.c_iflag & IXOFF) ? 1 : 0;
        *dcb = out;
        return true;
    });
}

BOOL BuildCommDCBA(LPCSTR text, DCB* dcb)
{
    if (!text || !dcb)
        return Fail(EINVAL);
    unsigned baud = 0, data = 0;
    char parity = 0;
    // Room for the seven characters that %7s admits and the terminating zero.
    char stop[8] = {};
    // All four fields must be present in this order. Everything is parsed and checked before the
    // record is written, so a refused text leaves *dcb as it was.
    if (std::sscanf(text, "baud=%u parity=%c data=%u stop=%7s", &baud, &parity, &data, stop) != 4)
        return Fail(EINVAL);
    BYTE parityCode = 0;
    switch (parity) {
    case 'N': case 'n': parityCode = NOPARITY; break;
    case 'O': case 'o': parityCode = ODDPARITY; break;
    case 'E': case 'e': parityCode = EVENPARITY; break;
    case 'M': case 'm': parityCode = MARKPARITY; break;
    case 'S': case 's': parityCode = SPACEPARITY; break;
    default: return Fail(EINVAL);
    }
    BYTE stopCode = 0;
    if (std::strcmp(stop, "1") == 0)
        stopCode = ONESTOPBIT;
    else if (std::strcmp(stop, "1.5") == 0)
        stopCode = ONE5STOPBITS;
    else if (std::strcmp(stop, "2") == 0)
        stopCode = TWOSTOPBITS;
    else
        return Fail(EINVAL);
    // Slightly wider than SetCommState, which turns down 4. The baud rate is not checked here at
    // all; SetCommState does that.
    if (data < 4 || data > 8)
        return Fail(EINVAL);
    dcb->BaudRate = baud;
    dcb->Parity = parityCode;
    dcb->fParity = parityCode != NOPARITY ? 1 : 0;
    dcb->ByteSize = static_cast<BYTE>(data);
    dcb->StopBits = stopCode;
    return TRUE;
}

BOOL SetCommState(HANDLE port, const DCB* dcb)
{
    if (!dcb)
        return Fail(EINVAL);
    // What the Windows serial driver refuses.
    if (dcb->ByteSize < 5 || dcb->ByteSize > 8 || (dcb->StopBits == ONE5STOPBITS && dcb->ByteSize != 5) ||
        (dcb->StopBits == TWOSTOPBITS && dcb->ByteSize == 5) || dcb->Parity > SPACEPARITY ||
        dcb->StopBits > TWOSTOPBITS)
        return Fail(EINVAL);
    speed_t speed = 0;
    // A separate flag, because speed 0 is itself a termios code (B0, hang up) and cannot stand for
    // "not found".
    bool known = false;
    for (const auto& [baud, code] : kSpeeds) {
        if (baud == dcb->BaudRate) {
            speed = code;
            known = true;
        }
    }
    if (!known)
        return Fail(EINVAL);
    return WithPort(port, [&](tagCOMM& c) {
        termios tio{};
        if (::tcgetattr(c.fd, &tio) != 0)
            return Fail(errno);
        ::cfmakeraw(&tio);
        tio.c_cflag |= CLOCAL | CREAD;
        // The old bits must go before new ones are ORed in. CS5 is zero on Linux, so without
        // clearing CSIZE a change to five data bits would leave the eight that cfmakeraw set.
        tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
        tio.c_cflag |= dcb->ByteSize == 5 ? CS5 : dcb->ByteSize == 6 ? CS6 : dcb->ByteSize == 7 ? CS7 : CS8;
        switch (dcb->Parity) {
        case ODDPARITY: tio.c_cflag |= PARENB | PARODD; break;
        case EVENPARITY: tio.c_cflag |= PARENB; break;
        case MARKPARITY: tio.c_cflag |= PARENB | CMSPAR | PARODD; break;
        case SPACEPARITY: tio.c_cflag |= PARENB | CMSPAR; break;
        default: break;
        }
        // With five data bits the UART's two-stop-bit setting sends 1.5.
        if (dcb->StopBits != ONESTOPBIT)
            tio.c_cflag |= CSTOPB;
        if (dcb->fOutxCtsFlow)
            tio.c_cflag |= CRTSCTS;
        // cfmakeraw clears only IXON of these three, so the others could linger from earlier
        // settings.
        tio.c_iflag &= ~(IXON | IXOFF | IXANY);
        if (dcb->fOutX)
            tio.c_iflag |= IXON;
        if (dcb->fInX)
            tio.c_iflag |= IXOFF;
        tio.c_cc[VMIN] = 0;
        tio.c_cc[VTIME] = 0;
        ::cfsetispeed(&tio, speed);
        ::cfsetospeed(&tio, speed);
        if (::tcsetattr(c.fd, TCSANOW, &tio) != 0)
            return Fail(errno);
        if (dcb->fRtsControl == RTS_CONTROL_ENABLE) {
            int bits = TIOCM_RTS;
            // A pseudo-terminal has no modem lines.
            if (::ioctl(c.fd, TIOCMBIS, &bits) != 0 && errno != ENOTTY && errno != EINVAL)
                return Fail(errno);
        }
        // Remembered only after the tty took the settings, so a failed call does not change what
        // GetCommState fills in from here.
        c.dcb = *dcb;
        return true;
    });
}

BOOL PurgeComm(HANDLE port, DWORD flags)
{
    return WithPort(port, [&](tagCOMM& c) {
        // Abort and clear count alike, since no read or write is left pending here to abort. Flags
        // 0x000C, both clear bits, flush both directions; 0 flushes nothing and still succeeds.
        const bool rx = flags & (PURGE_RXABORT | PURGE_RXCLEAR);
        const bool tx = flags & (PURGE_TXABORT | PURGE_TXCLEAR);
        if (rx || tx)
            ::tcflush(c.fd, rx && tx ? TCIOFLUSH : rx ? TCIFLUSH : TCOFLUSH);
        return true;
    });
}

BOOL ClearCommError(HANDLE port, DWORD* errors, COMSTAT* stat)
{
    return WithPort(port, [&](tagCOMM& c) {
        int waiting = 0;
        if (::ioctl(c.fd, FIONREAD, &waiting) != 0)
            return Fail(errno);
        if (errors)
            *errors = 0;
        if (stat) {
            stat->cbInQue = static_cast<DWORD>(std::max(waiting, 0));
            int out = 0;
            // A device that cannot report its output queue counts as having nothing queued,
            // whereas a failing FIONREAD above fails the whole call.
            stat->cbOutQue = ::ioctl(c.fd, TIOCOUTQ, &out) == 0 ? static_cast<DWORD>(std::max(out, 0)) : 0;
        }
        return true;
    });
}

BOOL ReadCommPort(HANDLE port, void* buffer, DWORD size, DWORD* read)
{
    // Zeroed first, so that a failure and the EAGAIN case, which counts as success, both report no
    // bytes.
    if (read)
        *read = 0;
    const int fd = CommDescriptor(port);
    if (fd < 0)
        return Fail(EBADF);
    const ssize_t n = ::read(fd, buffer, size);
    if (n < 0)
        return errno == EAGAIN ? TRUE : Fail(errno);
    if (read)
        *read = static_cast<DWORD>(n);
    return TRUE;
}

BOOL WriteCommPort(HANDLE port, const void* buffer, DWORD size, DWORD* written)
{
    if (written)
        *written = 0;
    const int fd = CommDescriptor(port);
    if (fd < 0)
        return Fail(EBADF);
    // The descriptor does not block, so the driver may take only part of the data, or none when
    // its queue is full. TRUE does not mean all was sent: the caller must compare *written with
    // size and send the rest later.
    const ssize_t n = ::write(fd, buffer, size);
    if (n < 0)
        return errno == EAGAIN ? TRUE : Fail(errno);
    if (written)
        *written = static_cast<DWORD>(n);
    return TRUE;
}

std::string CommErrorText(DWORD error) { return std::strerror(static_cast<int>(error)); }

} // namespace win
