/*
 * Dials phonebook entries over an AT-command modem behind the RAS calls. RasDialA checks the entry
 * and number, puts a CConnection in the table and starts a detached DialThread, which opens the
 * port, resets the modem, dials, and then watches the line. Progress goes out through the notifier
 * and through the atomic state that RasGetConnectStatusA reads. A handle lives until RasHangUpA is
 * called, even when the dial failed. The table's lock guards the map of connections; a separate
 * lock and counter let the table's destructor wait for the threads.
 */
#include "Ras.h"

#include "ModemResult.h"
#include "Paths.h"
#include "Profile.h"
#include "Registry.h"
#include "serialport/SerialPortList.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace win {

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kDefaultPhonebookTail[] = "\\system32\\ras\\rasphone.pbk";
constexpr int kMaxDevices = 64;
constexpr int kResetTimeoutMs = 5000;
constexpr int kDtrLowMs = 1000;

// Folds ASCII letters only, so the result does not depend on the locale.
bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// Cuts text that is too long and always terminates it: a field of 17 takes 16 characters and the
// NUL.
template <size_t N>
void CopyField(char (&field)[N], std::string_view text)
{
    const size_t n = text.size() < N - 1 ? text.size() : N - 1;
    std::memcpy(field, text.data(), n);
    field[n] = 0;
}

// A NUL-terminated field of a caller's record, read within its size.
template <size_t N>
std::string_view FieldText(const char (&field)[N])
{
    return std::string_view(field, strnlen(field, N));
}

// Overwrites a secret so that no copy outlives the dial.
void Wipe(std::string& secret)
{
    // Writing through volatile keeps the compiler from dropping stores to memory that is not read
    // again.
    volatile char* p = secret.data();
    for (size_t i = 0; i < secret.size(); ++i)
        p[i] = 0;
    secret.clear();
}

struct tagRASDEVICE {
    std::string strName;
    std::string strType;
    std::string strPort;
};

std::string ReadText(HKEY key, const char* name)
{
    char buffer[512];
    // One byte is held back because a registry string may be stored without its NUL; the
    // terminator is then written at buffer[size].
    DWORD size = sizeof buffer - 1, type = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return {};
    buffer[size] = 0;
    return buffer;
}

// False when the device list cannot be read at all (no key is an empty list).
bool ReadDevices(std::vector<tagRASDEVICE>& devices)
{
    devices.clear();
    HKEY root = 0;
    LONG rc = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRasDevicesKey, 0, KEY_READ, &root);
    if (rc == ERROR_FILE_NOT_FOUND)
        return true;
    if (rc != ERROR_SUCCESS)
        return false;
    for (DWORD i = 0; static_cast<int>(devices.size()) < kMaxDevices; ++i) {
        char name[256];
        DWORD size = sizeof name;
        rc = RegEnumKeyExA(root, i, name, &size, nullptr, nullptr, nullptr, nullptr);
        // The end of the subkeys and an enumeration error both end the loop, keeping what was read
        // so far.
        if (rc != ERROR_SUCCESS)
            break;
        HKEY sub = 0;
        if (RegOpenKeyExA(root, name, 0, KEY_READ, &sub) != ERROR_SUCCESS)
            continue;
        tagRASDEVICE d{ReadText(sub, "Name"), ReadText(sub, "Type"), ReadText(sub, "Port")};
        RegCloseKey(sub);
        // Names and types beyond the RAS limits are skipped, since CopyField would have to cut
        // them in the records handed out. A device with an empty port is still listed.
        if (!d.strName.empty() && d.strName.size() <= RAS_MaxDeviceName && d.strType.size() <= RAS_MaxDeviceType)
            devices.push_back(d);
    }
    RegCloseKey(root);
    return true;
}

int DialTimeoutMs()
{
    HKEY key = 0;
    DWORD seconds = 60;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRasKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        DWORD value = 0, size = sizeof value, type = 0;
        // A value of the wrong type or outside 1 to 600 leaves the default, so the result lies
        // between 1000 and 600000 ms.
        if (RegQueryValueExA(key, "DialTimeout", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
                ERROR_SUCCESS &&
            type == REG_DWORD && value >= 1 && value <= 600)
            seconds = value;
        RegCloseKey(key);
    }
    return static_cast<int>(seconds) * 1000;
}

// The device file of a port: "COM<n>" by the suite's numbering, or a path.
std::string PortPath(const std::string& port)
{
    if (!port.empty() && port[0] == '/')
        return port;
    if (port.size() > 3 && EqualNoCase(port.substr(0, 3), "com")) {
        int n = 0;
        for (size_t i = 3; i < port.size(); ++i) {
            // The limit is tested before each digit is added, so n cannot pass 10009 and the int
            // cannot overflow. "COM12" gives 1, then 12. An empty result means there is no such
            // port.
            if (port[i] < '0' || port[i] > '9' || n > 1000)
                return {};
            n = n * 10 + (port[i] - '0');
        }
        std::string tty = TtyOfComNumber(n);
        return tty.empty() ? std::string() : "/dev/" + tty;
    }
    return {};
}

// ---- connections -------------------------------------------------------------

struct CConnection {
    HRASCONN hConn = 0;
    std::string strEntry;
    std::string strNumber;
    std::string strPassword;  // accepted, never used: the link is the system's
    tagRASDEVICE device;
    RasDialFunc1 pfnNotifier = nullptr;
    std::atomic<RASCONNSTATE> state{RASCS_OpenPort};
    std::atomic<DWORD> error{0};
    std::atomic<bool> bHangUp{false};
    std::atomic<bool> bFinished{false};  // the thread has closed the port and ended
    std::mutex wakeLock;
    std::condition_variable wake;
};

struct CTable {
    std::mutex lock;
    std::map<HRASCONN, std::shared_ptr<CConnection>> connections;
    // Incremented before use, so the first handle is 0x5A01.
    HRASCONN next = 0x5A00;
    // Counts the dial threads that have not yet gone through Finish.
    std::atomic<int> running{0};
    std::condition_variable allDone;
    std::mutex doneLock;

    ~CTable()
    {
        // A process (or a module) going away hangs up what it dialled.
        {
            std::lock_guard<std::mutex> guard(lock);
            for (auto& [h, c] : connections) {
                c->bHangUp = true;
                c->wake.notify_all();
            }
        }
        // The table's lock is free again by now, because each ending thread needs it in Finish.
        // The wait is bounded, so a thread stuck in a notifier cannot hold up the exit for more
        // than five seconds.
        std::unique_lock<std::mutex> guard(doneLock);
        allDone.wait_for(guard, std::chrono::seconds(5), [this] { return running.load() == 0; });
    }
};

CTable& Table()
{
    static CTable table;
    return table;
}

// Runs the callback on the dial thread with no lock held, so the notifier may itself call
// RasHangUpA or RasGetConnectStatusA.
void Notify(CConnection& c, RASCONNSTATE state, DWORD error)
{
    if (c.pfnNotifier)
        c.pfnNotifier(c.hConn, WM_RASDIALEVENT, state, error, 0);
}

void SetState(CConnection& c, RASCONNSTATE state)
{
    // The state is stored first, so a notifier that asks for the status sees the state it is being
    // told about.
    c.state = state;
    Notify(c, state, 0);
}

// Waits for the modem's next result line, or the end of the time, or a hang-up.
// Returns None on time-out, and sets *lost when the line dropped.
ModemResult WaitResult(CConnection& c, int fd, CModemLineReader& reader, int timeoutMs, bool skipOk, bool* lost)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::vector<std::string> lines;
    while (!c.bHangUp) {
        for (const std::string& line : lines) {
            ModemResult r = ClassifyModemLine(line);
            // Unrecognised lines, such as the modem's echo of a command, classify as None and are
            // passed over, as is RING. skipOk does the same for an OK that is not the awaited
            // answer.
            if (r != ModemResult::None && r != ModemResult::Ring && !(skipOk && r == ModemResult::Ok))
                return r;
        }
        lines.clear();
        const auto now = Clock::now();
        if (now >= deadline)
            return ModemResult::None;
        const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count());
        pollfd p{fd, POLLIN, 0};
        // Waiting at most 100 ms at a time lets a hang-up be noticed soon, however long the whole
        // timeout is.
        int n = ::poll(&p, 1, left < 100 ? left : 100);
        if (n < 0 && errno != EINTR) {
            *lost = true;
            return ModemResult::None;
        }
        if (n > 0) {
            char buffer[256];
            ssize_t got = ::read(fd, buffer, sizeof buffer);
            // A read of 0 bytes means the terminal was hung up. EAGAIN or EINTR alone is no loss
            // and leads to another round, unless poll also reported a hang-up or an error.
            if (got > 0) {
                reader.Feed(buffer, static_cast<size_t>(got), lines);
            } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
                *lost = true;
                return ModemResult::None;
            } else if (p.revents & (POLLHUP | POLLERR)) {
                *lost = true;
                return ModemResult::None;
            }
        }
    }
    return ModemResult::None;
}

// The port is non-blocking, so a write may take part of the bytes or none. The rest is retried
// after poll, and the five-second limit is checked whenever the port takes nothing.
bool WriteAll(int fd, std::string_view bytes)
{
    size_t done = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (Clock::now() > deadline)
                return false;
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 100);
        } else {
            return false;
        }
    }
    return true;
}

// The default covers both a NO ANSWER line and a wait that ran out.
DWORD ErrorOf(ModemResult r)
{
    switch (r) {
    case ModemResult::Busy: return ERROR_LINE_BUSY;
    case ModemResult::NoCarrier: return ERROR_NO_CARRIER;
    case ModemResult::NoDialtone: return ERROR_NO_DIALTONE;
    case ModemResult::Error: return ERROR_FROM_DEVICE;
    default: return ERROR_NO_ANSWER;
    }
}

// Drops DTR where the port has it and closes the port. A modem needs DTR low
// for a while to notice; a port without modem lines (a pseudo-terminal) is
// hung up by the close itself, and the same second passes so that every
// port behaves alike towards a redial of the entry.
void HangUpPort(int fd, bool wasConnected)
{
    // A port without modem lines refuses this request; the result is ignored because the close
    // hangs it up.
    int bits = TIOCM_DTR;
    ::ioctl(fd, TIOCMBIC, &bits);
    if (wasConnected)
        std::this_thread::sleep_for(std::chrono::milliseconds(kDtrLowMs));
    ::flock(fd, LOCK_UN);
    ::close(fd);
}

// The last step of a dial thread. running goes down only after the port is closed and the table is
// updated, so a count of 0 means that no thread still holds a port.
void Finish(const std::shared_ptr<CConnection>& c)
{
    Wipe(c->strPassword);
    CTable& t = Table();
    {
        // RasHangUpA sets bHangUp and tests bFinished under this same lock. Whichever of the two
        // comes second sees the other's flag and erases the entry, so it is removed exactly once.
        std::lock_guard<std::mutex> guard(t.lock);
        c->bFinished = true;
        if (c->bHangUp)
            t.connections.erase(c->hConn);
    }
    {
        // Counting down under doneLock keeps the destructor from missing the change between
        // testing the count and going to sleep.
        std::lock_guard<std::mutex> guard(t.doneLock);
        --t.running;
    }
    t.allDone.notify_all();
}

// The notifier hears of the error before the state shows the dial has ended,
// so that a poller that sees the end also finds the error.
void Fail(CConnection& c, DWORD error)
{
    c.error = error;
    Notify(c, RASCS_Disconnected, error);
    c.state = RASCS_Disconnected;
}

void DialThread(std::shared_ptr<CConnection> c)
{
    CConnection& conn = *c;
    SetState(conn, RASCS_OpenPort);
    const std::string path = PortPath(conn.device.strPort);
    // O_NONBLOCK keeps the open from waiting for a carrier, O_NOCTTY keeps the port from becoming
    // the controlling terminal, and O_CLOEXEC keeps it out of programs started later.
    int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // The advisory lock makes a second dial on the same port fail at once, from this process or
    // another that also uses flock.
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) {
        Fail(conn, ERROR_PORT_NOT_AVAILABLE);
        // The thread ends here, but the entry stays in the table with its error until RasHangUpA
        // finds bFinished set and removes it.
        Finish(c);
        return;
    }
    termios tio{};
    if (::tcgetattr(fd, &tio) == 0) {
        ::cfmakeraw(&tio);
        // CLOCAL allows talking to the modem before there is a carrier, and HUPCL drops DTR when
        // the port is closed.
        tio.c_cflag |= CLOCAL | CREAD | HUPCL;
        ::cfsetispeed(&tio, B115200);
        ::cfsetospeed(&tio, B115200);
        ::tcsetattr(fd, TCSANOW, &tio);
    }
    SetState(conn, RASCS_PortOpened);
    SetState(conn, RASCS_ConnectDevice);

    CModemLineReader reader;
    bool lost = false;
    bool connected = false;
    if (!WriteAll(fd, "ATZ\r")) {
        Fail(conn, ERROR_PORT_DISCONNECTED);
    } else {
        // Here the OK is the awaited answer to the reset, so it is not skipped.
        ModemResult r = WaitResult(conn, fd, reader, kResetTimeoutMs, false, &lost);
        if (!conn.bHangUp && r != ModemResult::Ok) {
            // A dead port, a silent modem and a wrong answer get separate errors: disconnected, no
            // answer, and error from the device.
            Fail(conn, lost ? ERROR_PORT_DISCONNECTED : r == ModemResult::None ? ERROR_NO_ANSWER : ERROR_FROM_DEVICE);
        } else if (!conn.bHangUp) {
            // The number was checked to hold dialling characters only.
            if (!WriteAll(fd, "ATDT" + conn.strNumber + "\r")) {
                Fail(conn, ERROR_PORT_DISCONNECTED);
            } else {
                // The same reader goes on, so a line that was half received is not lost. A late OK
                // from the reset is skipped and cannot be taken for the result of the dial.
                r = WaitResult(conn, fd, reader, DialTimeoutMs(), true, &lost);
                // A hang-up during the dial is not a failure, so no error is set; the steps below
                // close the port.
                if (conn.bHangUp) {
                } else if (r == ModemResult::Connect) {
                    SetState(conn, RASCS_DeviceConnected);
                    SetState(conn, RASCS_AllDevicesConnected);
                    connected = true;
                    SetState(conn, RASCS_Connected);
                } else {
                    Fail(conn, lost ? ERROR_PORT_DISCONNECTED : ErrorOf(r));
                }
            }
        }
    }
    Wipe(conn.strPassword);
    // Connected: watch the line until it drops or we are told to hang up.
    while (connected && !conn.bHangUp) {
        bool dropped = false;
        // A time-out returns None and just starts the next round. Only NO CARRIER or a dead port
        // ends the connection.
        ModemResult r = WaitResult(conn, fd, reader, 200, true, &dropped);
        if (dropped || r == ModemResult::NoCarrier) {
            Fail(conn, ERROR_PORT_DISCONNECTED);
            break;
        }
    }
    // A failed or lost line waits for the hang-up that ends its handle.
    if (!conn.bHangUp) {
        // The port stays open and locked during this wait. Until the hang-up, dialling the same
        // entry again yields this handle and another entry on the port finds it in use.
        std::unique_lock<std::mutex> guard(conn.wakeLock);
        conn.wake.wait(guard, [&] { return conn.bHangUp.load(); });
    }
    conn.state = RASCS_Disconnected;
    HangUpPort(fd, connected);
    Finish(c);
}

} // namespace

// ---- names and numbers -------------------------------------------------------

bool RasIsValidEntryName(std::string_view name)
{
    if (name.empty() || name.size() > RAS_MaxEntryName || name[0] == '.')
        return false;
    for (char ch : name) {
        // The cast keeps bytes above 0x7F from comparing as negative where char is signed, so
        // accented names pass.
        unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F || std::strchr("\\/:*?\"<>|[]", ch))
            return false;
    }
    return true;
}

// The number is placed into the ATDT command, so a CR, which would end that command early, must
// not pass. The other characters allowed are dial modifiers and the usual punctuation.
bool RasIsValidPhoneNumber(std::string_view number)
{
    if (number.empty() || number.size() > RAS_MaxPhoneNumber)
        return false;
    for (char c : number)
        if (!((c >= '0' && c <= '9') || std::strchr("*#,+-() WPTwpt", c)))
            return false;
    return true;
}

// A null or empty path selects the phonebook under the Windows folder.
std::string RasPhonebookPath(LPCSTR phonebook)
{
    if (phonebook && *phonebook)
        return NativePath(phonebook);
    // The Windows folder's own spelling on disk, whatever case the path asks for.
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, sizeof windows);
    return NativePath(std::string(windows) + kDefaultPhonebookTail);
}

// ---- devices -----------------------------------------------------------------

DWORD RasEnumDevicesA(RASDEVINFOA* devices, LPDWORD cb, LPDWORD count)
{
    if (!cb || !count)
        return ERROR_INVALID_PARAMETER_RAS;
    // Only the first record's dwSize is checked; the others are filled in below.
    if (devices && devices->dwSize != sizeof(RASDEVINFOA))
        return ERROR_INVALID_SIZE;
    std::vector<tagRASDEVICE> list;
    if (!ReadDevices(list))
        return ERROR_CANNOT_OPEN_PHONEBOOK;
    const DWORD needed = static_cast<DWORD>(list.size() * sizeof(RASDEVINFOA));
    *count = static_cast<DWORD>(list.size());
    // A caller asks for the size with a null array, then calls again with *cb bytes. Two devices
    // need 2 * sizeof(RASDEVINFOA), and a smaller buffer gets that figure and no records.
    if (!devices || *cb < needed) {
        *cb = needed;
        return ERROR_BUFFER_TOO_SMALL;
    }
    for (size_t i = 0; i < list.size(); ++i) {
        devices[i].dwSize = sizeof(RASDEVINFOA);
        CopyField(devices[i].szDeviceType, list[i].strType);
        CopyField(devices[i].szDeviceName, list[i].strName);
    }
    *cb = needed;
    return 0;
}

// ---- phonebook ---------------------------------------------------------------

namespace {

// A null key asks for the names of the section's keys. Only whether there are any matters, so the
// small buffer may cut the list; a section without keys counts as no entry.
bool EntryExists(const std::string& book, const char* entry)
{
    char keys[64];
    return GetPrivateProfileStringA(entry, nullptr, "", keys, sizeof keys, book.c_str()) > 0;
}

} // namespace

// Returns 0 when the name is valid and still free, which suits a caller about to create an entry.
DWORD RasValidateEntryNameA(LPCSTR phonebook, LPCSTR entry)
{
    if (!entry || !RasIsValidEntryName(entry))
        return ERROR_INVALID_NAME_RAS;
    return EntryExists(RasPhonebookPath(phonebook), entry) ? ERROR_ALREADY_EXISTS_RAS : 0;
}

DWORD RasSetEntryPropertiesA(LPCSTR phonebook, LPCSTR entry, const RASENTRYA* props, DWORD cb, const BYTE*,
                             DWORD)
{
    if (!entry || !RasIsValidEntryName(entry))
        return ERROR_INVALID_NAME_RAS;
    if (!props || cb < sizeof(RASENTRYA) || props->dwSize != sizeof(RASENTRYA))
        return ERROR_INVALID_SIZE;
    const std::string number(FieldText(props->szLocalPhoneNumber));
    // An empty number may be stored, because RasDialA can be given one with the call.
    if (!number.empty() && !RasIsValidPhoneNumber(number))
        return ERROR_INVALID_PARAMETER_RAS;
    const std::string book = RasPhonebookPath(phonebook);
    const size_t slash = book.rfind('/');
    if (slash != std::string::npos)
        EnsureDirectory(book.substr(0, slash));
    CProfileWriteBatch batch(book.c_str());
    auto put = [&](const char* key, const std::string& value) {
        return WritePrivateProfileStringA(entry, key, value.c_str(), book.c_str()) != FALSE;
    };
    // The chain stops at the first value that cannot be written. Commit is called either way, and
    // a failure in either place is reported as a phonebook that cannot be written.
    bool ok = put("Options", std::to_string(props->dwfOptions)) && put("PhoneNumber", number) &&
              put("NetProtocols", std::to_string(props->dwfNetProtocols)) &&
              put("Framing", std::to_string(props->dwFramingProtocol)) &&
              put("DeviceType", std::string(FieldText(props->szDeviceType))) &&
              put("DeviceName", std::string(FieldText(props->szDeviceName))) &&
              put("EncryptionType", std::to_string(props->dwEncryptionType));
    if (!batch.Commit())
        ok = false;
    return ok ? 0 : ERROR_CANNOT_WRITE_PHONEBOOK;
}

DWORD RasGetEntryPropertiesA(LPCSTR phonebook, LPCSTR entry, RASENTRYA* props, LPDWORD cb, LPBYTE,
                             LPDWORD devInfoSize)
{
    if (!cb)
        return ERROR_INVALID_PARAMETER_RAS;
    // The size is answered before the entry name is looked at, so a caller can ask for it without
    // naming an entry.
    if (!props || *cb < sizeof(RASENTRYA)) {
        *cb = sizeof(RASENTRYA);
        return ERROR_BUFFER_TOO_SMALL;
    }
    if (props->dwSize != sizeof(RASENTRYA))
        return ERROR_INVALID_SIZE;
    if (!entry || !RasIsValidEntryName(entry))
        return ERROR_INVALID_NAME_RAS;
    const std::string book = RasPhonebookPath(phonebook);
    if (!EntryExists(book, entry))
        return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
    auto text = [&](const char* key) {
        char value[256];
        GetPrivateProfileStringA(entry, key, "", value, sizeof value, book.c_str());
        return std::string(value);
    };
    auto number = [&](const char* key) {
        return static_cast<DWORD>(std::strtoul(text(key).c_str(), nullptr, 10));
    };
    // Clears everything after dwSize, so no old contents of the caller's record remain; a key
    // missing from the book then reads as 0 or as empty text.
    std::memset(reinterpret_cast<char*>(props) + sizeof(DWORD), 0, sizeof(RASENTRYA) - sizeof(DWORD));
    props->dwfOptions = number("Options");
    CopyField(props->szLocalPhoneNumber, text("PhoneNumber"));
    props->dwfNetProtocols = number("NetProtocols");
    props->dwFramingProtocol = number("Framing");
    CopyField(props->szDeviceType, text("DeviceType"));
    CopyField(props->szDeviceName, text("DeviceName"));
    props->dwEncryptionType = number("EncryptionType");
    if (devInfoSize)
        *devInfoSize = 0;
    return 0;
}

// ---- connections -------------------------------------------------------------

DWORD RasEnumConnectionsA(RASCONNA* connections, LPDWORD cb, LPDWORD count)
{
    if (!cb || !count)
        return ERROR_INVALID_PARAMETER_RAS;
    if (connections && connections->dwSize != sizeof(RASCONNA))
        return ERROR_INVALID_SIZE;
    // The shared pointers keep the connections alive after the lock is released, even if one is
    // hung up while its record is being filled.
    std::vector<std::shared_ptr<CConnection>> active;
    {
        std::lock_guard<std::mutex> guard(Table().lock);
        for (auto& [h, c] : Table().connections)
            if (!c->bHangUp && c->state != RASCS_Disconnected)
                active.push_back(c);
    }
    const DWORD needed = static_cast<DWORD>(active.size() * sizeof(RASCONNA));
    *count = static_cast<DWORD>(active.size());
    // No connections is a success even without a buffer, unlike the size request below.
    if (active.empty()) {
        *cb = 0;
        return 0;
    }
    if (!connections || *cb < needed) {
        *cb = needed;
        return ERROR_BUFFER_TOO_SMALL;
    }
    for (size_t i = 0; i < active.size(); ++i) {
        connections[i].dwSize = sizeof(RASCONNA);
        connections[i].hrasconn = active[i]->hConn;
        CopyField(connections[i].szEntryName, active[i]->strEntry);
        CopyField(connections[i].szDeviceType, active[i]->device.strType);
        CopyField(connections[i].szDeviceName, active[i]->device.strName);
    }
    *cb = needed;
    return 0;
}

// Returns 0 as soon as the thread is started. That means the dial has begun, not that it
// succeeded; the outcome comes through the notifier or the status call.
DWORD RasDialA(const void*, LPCSTR phonebook, const RASDIALPARAMSA* params, DWORD notifierType, void* notifier,
               HRASCONN* connection)
{
    if (!params || !connection || params->dwSize != sizeof(RASDIALPARAMSA))
        return params && params->dwSize != sizeof(RASDIALPARAMSA) ? ERROR_INVALID_SIZE : ERROR_INVALID_PARAMETER_RAS;
    // Type 1 says the notifier is a RasDialFunc1, the one kind this code calls.
    if (notifier && notifierType != 1)
        return ERROR_INVALID_PARAMETER_RAS;
    const std::string entry(FieldText(params->szEntryName));
    if (!RasIsValidEntryName(entry))
        return ERROR_INVALID_NAME_RAS;
    // An entry still connected (or not yet hung up) answers with its handle.
    {
        std::lock_guard<std::mutex> guard(Table().lock);
        for (auto& [h, c] : Table().connections) {
            // A failed dial that was not hung up matches too, so it must be hung up before the
            // entry can be dialled afresh.
            if (EqualNoCase(c->strEntry, entry)) {
                *connection = h;
                return 0;
            }
        }
    }
    RASENTRYA props{};
    props.dwSize = sizeof props;
    DWORD cb = sizeof props;
    DWORD rc = RasGetEntryPropertiesA(phonebook, entry.c_str(), &props, &cb, nullptr, nullptr);
    if (rc != 0)
        return rc;
    std::string number(FieldText(params->szPhoneNumber));
    // A number given with the call wins over the one in the phonebook.
    if (number.empty())
        number = FieldText(props.szLocalPhoneNumber);
    if (!RasIsValidPhoneNumber(number))
        return ERROR_INVALID_PARAMETER_RAS;
    std::vector<tagRASDEVICE> devices;
    ReadDevices(devices);
    auto c = std::make_shared<CConnection>();
    c->strEntry = entry;
    c->strNumber = number;
    c->strPassword = FieldText(params->szPassword);
    c->pfnNotifier = reinterpret_cast<RasDialFunc1>(notifier);
    const std::string wanted(FieldText(props.szDeviceName));
    for (const tagRASDEVICE& d : devices)
        if (EqualNoCase(d.strName, wanted))
            c->device = d;
    // Without a match the port stays empty. PortPath then returns nothing and the thread reports
    // ERROR_PORT_NOT_AVAILABLE, so an unknown device shows up as a failed dial and not as an error
    // from this call.
    if (c->device.strName.empty()) {
        c->device.strName = wanted;
        c->device.strType = FieldText(props.szDeviceType);
    }
    CTable& t = Table();
    {
        std::lock_guard<std::mutex> guard(t.lock);
        c->hConn = ++t.next;
        t.connections[c->hConn] = c;
    }
    {
        // Counted before the thread starts, so the destructor cannot see 0 while a dial is about
        // to begin.
        std::lock_guard<std::mutex> guard(t.doneLock);
        ++t.running;
    }
    *connection = c->hConn;
    // The handle is already stored for the caller, so a notifier called right away can use it. The
    // thread's copy of the shared pointer keeps the connection alive after it leaves the table.
    std::thread(DialThread, c).detach();
    return 0;
}

DWORD RasGetConnectStatusA(HRASCONN connection, RASCONNSTATUSA* status)
{
    if (!status)
        return ERROR_INVALID_PARAMETER_RAS;
    if (status->dwSize != sizeof(RASCONNSTATUSA))
        return ERROR_INVALID_SIZE;
    std::shared_ptr<CConnection> c;
    {
        std::lock_guard<std::mutex> guard(Table().lock);
        auto it = Table().connections.find(connection);
        if (it == Table().connections.end())
            return static_cast<DWORD>(ERROR_INVALID_HANDLE);
        c = it->second;
    }
    // The state is read before the error. Fail stores them the other way round, so a failure seen
    // as disconnected comes with its error.
    status->rasconnstate = c->state;
    status->dwError = c->error;
    CopyField(status->szDeviceType, c->device.strType);
    CopyField(status->szDeviceName, c->device.strName);
    return 0;
}

// Only asks for the hang-up and returns; the dial thread closes the port on its own time.
DWORD RasHangUpA(HRASCONN connection)
{
    std::lock_guard<std::mutex> guard(Table().lock);
    auto it = Table().connections.find(connection);
    if (it == Table().connections.end())
        return static_cast<DWORD>(ERROR_INVALID_HANDLE);
    std::shared_ptr<CConnection> c = it->second;
    c->bHangUp = true;
    {
        // Passing through wakeLock means the thread has either yet to test bHangUp or is already
        // waiting, so the notification is not lost between the two.
        std::lock_guard<std::mutex> wake(c->wakeLock);
    }
    c->wake.notify_all();
    // With the thread gone nobody else would remove the entry. Otherwise Finish does it.
    if (c->bFinished)
        Table().connections.erase(it);
    return 0;
}

// Includes failed dials still waiting for their hang-up and ports still being closed, so it can
// exceed what RasEnumConnectionsA lists.
int RasLiveConnectionCount()
{
    return Table().running.load();
}

DWORD RasGetErrorStringA(UINT error, LPSTR buffer, DWORD size)
{
    static const std::map<UINT, const char*> kTexts = {
        {87, "A parameter is not valid."},
        {123, "The entry name is not valid."},
        {183, "The phonebook entry already exists."},
        {603, "The buffer is too small."},
        {621, "The phonebook cannot be opened."},
        {623, "The phonebook entry cannot be found."},
        {624, "The phonebook cannot be written."},
        {629, "The line was disconnected by the remote end."},
        {632, "The structure size is not valid."},
        {633, "The modem is not available: its port is missing or in use."},
        {651, "The modem reported an error."},
        {676, "The line is busy."},
        {678, "There is no answer."},
        {679, "The remote end did not answer with a carrier."},
        {680, "There is no dial tone."},
    };
    auto it = kTexts.find(error);
    if (it == kTexts.end() || !buffer || size == 0)
        return ERROR_INVALID_PARAMETER_RAS;
    const size_t n = std::strlen(it->second);
    // The NUL must fit as well: "The line is busy." has 17 characters and needs 18 bytes. A
    // smaller buffer is left untouched.
    if (size < n + 1)
        return ERROR_INSUFFICIENT_BUFFER;
    std::memcpy(buffer, it->second, n + 1);
    return 0;
}

} // namespace win
