/*
 * Wraps the remote-access calls behind the dial-up control: finding a modem, writing a phonebook
 * entry, dialling and hanging up. Dial registers Notifier, which records the first error of a
 * connection in a table shared by the whole process; DialError reads it and HangUp removes it. The
 * same lock guards that table and the set of handles already handed out, which Dial uses to tell a
 * new connection from an old one. A dialer's own handle is stored by its caller and cleared by
 * HangUp.
 */
#include "RasDialer.h"

#include <cctype>
#include <chrono>
#include <cstring>
#include <map>
#include <set>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace jorvel {

using namespace win;

namespace {

// The first error of each dial, by connection: two controls dialling at once
// never see each other's errors.
std::mutex& ErrorsLock()
{
    static std::mutex lock;
    return lock;
}

std::map<HRASCONN, std::pair<DWORD, DWORD>>& Errors()
{
    static std::map<HRASCONN, std::pair<DWORD, DWORD>> errors;
    return errors;
}

// Every handle a dial was answered with, in this process.
std::set<HRASCONN>& Handed()
{
    // Handles stay in this set after a hang-up, since Forget only clears errors.
    static std::set<HRASCONN> handles;
    return handles;
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Fills a fixed-size field, cutting text that is too long and always ending it with a null. Into a
// char[4], "modem" becomes "mod".
template <size_t N>
void Copy(char (&field)[N], const std::string& text)
{
    const size_t n = text.size() < N - 1 ? text.size() : N - 1;
    std::memcpy(field, text.data(), n);
    field[n] = 0;
}

constexpr auto kHangUpLimit = std::chrono::seconds(10);

} // namespace

CRasDialer::CRasDialer()
{
    std::memset(&m_rasConnStatus, 0, sizeof m_rasConnStatus);
    m_rasConnStatus.dwSize = sizeof m_rasConnStatus;
}

// Asks for the device count first, then for the list, and takes the first device of type "modem".
// With an ISDN device followed by two modems, the name of the first modem is returned. On failure
// the name is empty and the message says which step failed.
bool CRasDialer::LookupModem(std::string* modemName, std::string* message)
{
    modemName->clear();
    DWORD cb = 0, count = 0;
    DWORD rc = RasEnumDevicesA(nullptr, &cb, &count);
    if (rc != 0 && rc != ERROR_BUFFER_TOO_SMALL) {
        *message = kNoModemCount;
        return false;
    }
    // At least one element is kept, so that devices[0] exists even when the count is 0.
    std::vector<RASDEVINFOA> devices(count ? count : 1);
    // The call reads the structure size from the first element to learn which layout the caller
    // uses.
    devices[0].dwSize = sizeof(RASDEVINFOA);
    cb = static_cast<DWORD>(devices.size() * sizeof(RASDEVINFOA));
    if (count && RasEnumDevicesA(devices.data(), &cb, &count) != 0) {
        *message = kNoModemName;
        return false;
    }
    int modems = 0;
    for (DWORD i = 0; i < count; ++i)
        if (EqualNoCase(devices[i].szDeviceType, "modem"))
            ++modems;
    if (modems == 0) {
        *message = kNoModem;
        return false;
    }
    for (DWORD i = 0; i < count; ++i) {
        if (EqualNoCase(devices[i].szDeviceType, "modem")) {
            *modemName = devices[i].szDeviceName;
            return true;
        }
    }
    *message = kNoModemName;
    return false;
}

// Creates the entry in two writes: the basic settings first, then, after reading them back, the
// same entry with the password options added.
DWORD CRasDialer::WriteEntry(const std::string& name, const std::string& number, const std::string& modemName)
{
    DWORD rc = RasValidateEntryNameA(nullptr, name.c_str());
    // An existing entry is never overwritten. Other validation results are passed over, and the
    // write below reports its own error.
    if (rc == ERROR_ALREADY_EXISTS_RAS)
        return rc;
    RASENTRYA entry{};
    entry.dwSize = sizeof entry;
    entry.dwfOptions = RASEO_ModemLights | RASEO_PreviewUserPw;
    entry.dwfNetProtocols = RASNP_Ip;
    entry.dwFramingProtocol = RASFP_Ppp;
    entry.dwEncryptionType = ET_Optional;
    Copy(entry.szDeviceType, RASDT_Modem);
    Copy(entry.szDeviceName, modemName);
    Copy(entry.szLocalPhoneNumber, number);
    rc = RasSetEntryPropertiesA(nullptr, name.c_str(), &entry, sizeof entry, nullptr, 0);
    if (rc != 0)
        return rc;
    // Tells the read how large the buffer is, and is separate from the dwSize inside the entry.
    DWORD cb = sizeof entry;
    rc = RasGetEntryPropertiesA(nullptr, name.c_str(), &entry, &cb, nullptr, nullptr);
    if (rc != 0)
        return rc;
    entry.dwfOptions |= RASEO_RequireEncryptedPw | RASEO_RequireW95MSCHAP;
    return RasSetEntryPropertiesA(nullptr, name.c_str(), &entry, sizeof entry, nullptr, 0);
}

// Compares names without regard to case. Being listed is enough, as the state of the connection is
// not examined. If the list cannot be read, the answer is false.
bool CRasDialer::IsEntryConnected(const std::string& name)
{
    DWORD cb = 0, count = 0;
    std::vector<RASCONNA> list(1);
    list[0].dwSize = sizeof(RASCONNA);
    cb = sizeof(RASCONNA);
    DWORD rc = RasEnumConnectionsA(list.data(), &cb, &count);
    // One element was offered; if there are more connections, the list grows to the reported count
    // and is read again.
    if (rc == ERROR_BUFFER_TOO_SMALL) {
        list.resize(count ? count : 1);
        list[0].dwSize = sizeof(RASCONNA);
        cb = static_cast<DWORD>(list.size() * sizeof(RASCONNA));
        rc = RasEnumConnectionsA(list.data(), &cb, &count);
    }
    if (rc != 0)
        return false;
    for (DWORD i = 0; i < count; ++i)
        if (EqualNoCase(list[i].szEntryName, name))
            return true;
    return false;
}

// Called by the remote-access layer as the dial proceeds. It only records errors and fires no
// event itself; DialAndWait picks them up at its next poll.
void CRasDialer::Notifier(HRASCONN connection, UINT, RASCONNSTATE, DWORD error, DWORD extended)
{
    if (error == 0)
        return;
    std::lock_guard<std::mutex> guard(ErrorsLock());
    // emplace does nothing when the key exists, so a later follow-on error cannot hide the
    // original cause.
    Errors().emplace(connection, std::make_pair(error, extended));  // keeps the first
}

void CRasDialer::Forget(HRASCONN connection)
{
    std::lock_guard<std::mutex> guard(ErrorsLock());
    Errors().erase(connection);
}

bool CRasDialer::DialError(HRASCONN connection, DWORD* error, DWORD* extended)
{
    std::lock_guard<std::mutex> guard(ErrorsLock());
    auto it = Errors().find(connection);
    if (it == Errors().end())
        return false;
    *error = it->second.first;
    *extended = it->second.second;
    return true;
}

DWORD CRasDialer::Dial(const std::string& name, const std::string& number, const std::string& user,
                       const std::string& password, HRASCONN* connection, bool* pbKnown)
{
    RASDIALPARAMSA params{};
    params.dwSize = sizeof params;
    Copy(params.szEntryName, name);
    Copy(params.szPhoneNumber, number);
    Copy(params.szUserName, user);
    Copy(params.szPassword, password);
    // The 1 selects the callback form with five parameters, which Notifier must match, because the
    // cast removes the compiler's check.
    DWORD rc = RasDialA(nullptr, nullptr, &params, 1, reinterpret_cast<void*>(&Notifier), connection);
    if (rc == 0 && pbKnown) {
        // insert reports false when the handle is already present. The first dial answered with a
        // handle gives known = false, and a later dial answered with the same one gives true.
        std::lock_guard<std::mutex> guard(ErrorsLock());
        *pbKnown = !Handed().insert(*connection).second;
    }
    // The layer took its own copy; ours goes now.
    volatile char* secret = params.szPassword;
    // Clears the whole field, not just the password's length.
    for (size_t i = 0; i < sizeof params.szPassword; ++i)
        secret[i] = 0;
    return rc;
}

// With a handle of its own it hangs up and waits for the line to go; without one it looks for a
// connection by entry name and hangs that up without waiting.
bool CRasDialer::HangUp(const std::string& entryName, const std::function<void()>& pump)
{
    if (m_hRasConn) {
        RASCONNSTATUSA status{};
        status.dwSize = sizeof status;
        // An already invalid handle needs no hang-up, so only the bookkeeping below is done.
        if (RasGetConnectStatusA(m_hRasConn, &status) != static_cast<DWORD>(ERROR_INVALID_HANDLE)) {
            RasHangUpA(m_hRasConn);
            const auto deadline = std::chrono::steady_clock::now() + kHangUpLimit;
            // The port is released only once the handle turns invalid, so a dial made sooner could
            // meet the old connection. The wait polls every 10 ms and ends after 10 seconds at the
            // latest.
            while (RasGetConnectStatusA(m_hRasConn, &status) != static_cast<DWORD>(ERROR_INVALID_HANDLE) &&
                   std::chrono::steady_clock::now() < deadline) {
                if (pump)
                    pump();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        // Without this, a later dial answered with the same handle value would find the old error
        // at once.
        Forget(m_hRasConn);
        m_hRasConn = 0;
        std::memset(&m_rasConnStatus, 0, sizeof m_rasConnStatus);
        m_rasConnStatus.dwSize = sizeof m_rasConnStatus;
        return true;
    }
    DWORD cb = 0, count = 0;
    std::vector<RASCONNA> list(16);
    list[0].dwSize = sizeof(RASCONNA);
    cb = static_cast<DWORD>(list.size() * sizeof(RASCONNA));
    if (RasEnumConnectionsA(list.data(), &cb, &count) != 0)
        return false;
    // Only the first match is hung up, and the result is whether that call succeeded.
    for (DWORD i = 0; i < count; ++i)
        if (EqualNoCase(list[i].szEntryName, entryName))
            return RasHangUpA(list[i].hrasconn) == 0;
    return false;
}

} // namespace jorvel
