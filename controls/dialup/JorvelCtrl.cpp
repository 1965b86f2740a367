/*
 * Drives a dial-up connection for a host and reports its progress as events. InvokeMember unpacks
 * a host's call and passes it on; Connect prepares the phonebook entry and then stays in
 * DialAndWait, which polls the line and pumps Qt events until it is connected, fails or is
 * stopped. Because events are pumped, other calls can arrive in the middle of a Connect:
 * m_bInConnect turns away a second Connect, and m_bStop carries a Disconnect to the waiting loop.
 * The connection handle lives in m_dialer, shared by all of these. A small second class lets the
 * property page be created as an object of its own.
 */
#include "JorvelCtrl.h"

#include "JorvelIds.h"
#include "JorvelPropPage.h"
#include "JorvelTypes.h"
#include "Process.h"
#include "Registry.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <thread>

namespace jorvel {

using namespace win;

namespace {

// Messages the waiting loop lets through: whatever is queued now, not more.
void Pump()
{
    // Any handler may run in here, including a host's call to Disconnect, so callers must recheck
    // their state afterwards.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Wipes a host's text that we copied (a password) before it is freed.
void WipeUtf8(std::string& text)
{
    // Writing through a volatile pointer keeps the compiler from dropping the stores as useless
    // just before the text is released.
    volatile char* p = text.data();
    for (size_t i = 0; i < text.size(); ++i)
        p[i] = 0;
    text.clear();
}

} // namespace

const char* StateText(DWORD state)
{
    static const std::map<DWORD, const char*> kTexts = {
        {0, "Opening the port..."},
        {1, "Port has been opened successfully"},
        {2, "Connecting to the device..."},
        {3, "The device has connected successfully."},
        {4, "All devices in the device chain have successfully connected."},
        {5, "Verifying the user name and password..."},
        {6, "An authentication event has occurred."},
        {7, "Requested another validation attempt with a new user."},
        {8, "Server has requested a callback number."},
        {9, "The client has requested to change the password"},
        {10, "Registering your computer on the network..."},
        {11, "The link-speed calculation phase is starting..."},
        {12, "An authentication request is being acknowledged."},
        {13, "Reauthentication (after callback) is starting. "},
        {14, "The client has successfully completed authentication."},
        {15, "The line is about to disconnect for callback."},
        {16, "Delaying to give the modem time to reset for callback."},
        {17, "Waiting for an incoming call from server."},
        {18, "Projection result information is available."},
        {19, "User authentication is being initiated or retried."},
        {20, "Client has been called back and is about to resume authentication."},
        {21, "Logging on to the network..."},
        {22, "Subentry has been connected"},
        {23, "Subentry has been disconnected"},
        {4096, "Terminal state supported by RASPHONE.EXE."},
        {4097, "Retry authentication state supported by RASPHONE.EXE."},
        {4098, "Callback state supported by RASPHONE.EXE."},
        {4099, "Change password state supported by RASPHONE.EXE."},
        {8192, "Connect to remote server successfully!\nPlease wait..."},
        {8193, "Disconnected"},
    };
    // An unlisted state gives null, and the callers differ in what they do then: DialAndWait keeps
    // its last message, OnWindowMessage sends an empty text.
    auto it = kTexts.find(state);
    return it == kTexts.end() ? nullptr : it->second;
}

const char* SetupCommand(int nSort)
{
    switch (nSort) {
    case 0: return "rundll32.exe shell32.dll,Control_RunDLL appwiz.cpl,@0,2";
    case 1: return "rundll32.exe shell32.dll,Control_RunDLL modem.cpl";
    case 2: return "rundll32.exe shell32.dll,Control_RunDLL netcpl.cpl";
    default: return nullptr;
    }
}

CJorvelCtrl::CJorvelCtrl() : CAxControl(JorvelLibrary(), JorvelClass()) {}

// Deactivation is done in this body because virtual calls still reach this class's overrides here;
// once the base destructor runs they no longer do.
CJorvelCtrl::~CJorvelCtrl()
{
    // An open connection stays: it belongs to remote access and ends with
    // Disconnect, a hang-up by name, or the process.
    InPlaceDeactivate();
}

IUnknown* CreateJorvelCtrl()
{
    return static_cast<IDispatch*>(new CJorvelCtrl());
}

void CJorvelCtrl::FireStatus(DWORD state, const std::string& text)
{
    // The event declares its state as a 16-bit value, and the highest state in the text table,
    // 8193, fits.
    VARIANT args[2] = {MakeI2(static_cast<SHORT>(state)), MakeBstr(text)};
    FireEvent(DISPID_OnStatus, args, 2);
    // Only the string argument owns memory, so it alone is freed, and only after the event has
    // been delivered.
    VariantClear(&args[1]);
}

void CJorvelCtrl::FireError(LONG code, const std::string& text)
{
    // Stored before the event fires, so that MessageText already returns this error while a
    // handler runs.
    m_strMessage = text;
    VARIANT args[2] = {MakeI4(code), MakeBstr(text)};
    FireEvent(DISPID_OnError, args, 2);
    VariantClear(&args[1]);
}

BOOL CJorvelCtrl::Initialize()
{
    // A failed lookup leaves the modem name empty and the reason in m_strMessage; no event is
    // fired.
    return CRasDialer::LookupModem(&m_strModemName, &m_strMessage) ? TRUE : FALSE;
}

// Works in a fixed order: drop a dead line, make sure a modem name is known, create the entry,
// refuse if the entry is already connected, then dial and wait. It returns only when the attempt
// is over. Some failures fire OnError, while the early refusals and a missing modem just return
// FALSE.
BOOL CJorvelCtrl::Connect(const std::string& name, const std::string& number, const std::string& user,
                          const std::string& password)
{
    // A Connect reached from a message that a waiting Connect dispatches.
    if (m_bInConnect)
        return FALSE;
    if (name.empty() || number.empty())
        return FALSE;
    // A Disconnect without a handle hangs up what the last Connect asked for.
    m_strEntryName = name;
    m_bInConnect = true;
    // Clears the flag on every way out of the function, so an early return cannot block later
    // calls.
    struct Leave {
        bool& flag;
        ~Leave() { flag = false; }
    } leave{m_bInConnect};

    // Reset before anything below pumps messages, so a Disconnect that arrives during this call is
    // not wiped out.
    m_bStop = false;
    // A line of ours that dropped after connecting still holds its port until
    // it is hung up; without this a new dial would only meet the old handle.
    if (m_dialer.m_hRasConn) {
        RASCONNSTATUSA status{};
        status.dwSize = sizeof status;
        const DWORD rc = RasGetConnectStatusA(m_dialer.m_hRasConn, &status);
        // A line that is still dialling or connected is left alone here; only a handle that fails
        // the query or reports Disconnected is hung up.
        if (rc != 0 || status.rasconnstate == RASCS_Disconnected)
            m_dialer.HangUp(name, Pump);
    }
    // The name found earlier is reused, so the devices are searched again only while it is empty.
    if (m_strModemName.empty() && !CRasDialer::LookupModem(&m_strModemName, &m_strMessage))
        return FALSE;
    const DWORD rc = CRasDialer::WriteEntry(name, number, m_strModemName);
    // An entry that already exists is kept as it is, with whatever number it stores. The number
    // passed in still counts, because the dial sends it along.
    if (rc != 0 && rc != ERROR_ALREADY_EXISTS_RAS) {
        FireError(1, kFailEntry);
        return FALSE;
    }
    if (CRasDialer::IsEntryConnected(name)) {
        FireError(2, kFailConnect);
        return FALSE;
    }
    if (DialAndWait(name, number, user, password))
        return TRUE;
    // After a dial error DialAndWait has already fired OnError with the remote-access code, so the
    // host then gets a second OnError with code 2, and m_strMessage ends up as kFailConnect.
    FireError(2, kFailConnect);
    return FALSE;
}

// Starts the dial, then repeats a round of about 100 ms: pump, check for a stop, read the state,
// fire OnStatus, look for a recorded error, test for an end state. True means connected, with the
// handle kept in m_dialer for a later Disconnect.
bool CJorvelCtrl::DialAndWait(const std::string& name, const std::string& number, const std::string& user,
                              const std::string& password)
{
    HRASCONN h = 0;
    bool known = false;
    DWORD rc = m_dialer.Dial(name, number, user, password, &h, &known);
    // An entry still connected, or not yet hung up, answers with its old
    // handle at once: hang it up and dial again, a bounded number of times.
    // A new handle is this dial's own, even when the modem answered so fast
    // that it is connected already.
    for (int redial = 0; rc == 0 && known; ++redial) {
        RASCONNSTATUSA status{};
        status.dwSize = sizeof status;
        // A known handle in any other state, or one that cannot be queried, ends the redialling
        // and goes on to the waiting loop.
        if (RasGetConnectStatusA(h, &status) != 0 ||
            (status.rasconnstate != RASCS_Connected && status.rasconnstate != RASCS_Disconnected))
            break;
        RasHangUpA(h);
        // With kMaxRedials at 3, rounds 0, 1 and 2 hang up and dial again; round 3 hangs up and
        // gives up. That makes at most four dials, counting the first.
        if (redial == kMaxRedials)
            return false;
        rc = m_dialer.Dial(name, number, user, password, &h, &known);
    }
    if (rc != 0) {
        char text[512];
        if (RasGetErrorStringA(rc, text, sizeof text) != 0)
            std::snprintf(text, sizeof text, "%s", kNoErrorString);
        FireError(static_cast<LONG>(rc), text);
        return false;
    }
    // Stored before the first Pump, so a Disconnect dispatched from there finds the handle to hang
    // up.
    m_dialer.m_hRasConn = h;
    for (;;) {
        Pump();
        if (m_bStop)
            return false;
        // This is a reference into m_dialer, not a copy. If a Disconnect runs during a Pump,
        // HangUp zeroes it; state 0 is no end state, so the loop comes round again and leaves at
        // the m_bStop check.
        RASCONNSTATUSA& status = m_dialer.m_rasConnStatus;
        status.dwSize = sizeof status;
        if (RasGetConnectStatusA(h, &status) != 0)
            return false;  // hung up under us
        if (const char* text = StateText(status.rasconnstate))
            m_strMessage = text;
        // Fired in every round, even when the state has not changed, so hosts see the same state
        // repeatedly.
        FireStatus(status.rasconnstate, m_strMessage);
        Pump();
        Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        DWORD error = 0, extended = 0;
        // The error was recorded by the dialer's callback under this handle. It is tested before
        // the state, so a failed dial ends here with its reason even if the state already reads
        // Disconnected.
        if (CRasDialer::DialError(h, &error, &extended)) {
            char text[512];
            if (RasGetErrorStringA(error, text, sizeof text) != 0)
                std::snprintf(text, sizeof text, "%s", kNoErrorString);
            std::string message = text;
            if (extended != 0) {
                char tail[48];
                std::snprintf(tail, sizeof tail, " Extended Error Code: %d", static_cast<int>(extended));
                message += tail;
            }
            // Hanging up first frees the line and forgets the recorded error before the host's
            // handler runs; the message was copied above, so it survives.
            m_dialer.HangUp(name, Pump);
            FireError(static_cast<LONG>(error), message);
            return false;
        }
        if (status.rasconnstate == RASCS_Connected)
            return true;
        if (status.rasconnstate == RASCS_Disconnected)
            return false;
    }
}

BOOL CJorvelCtrl::Disconnect()
{
    // Set before HangUp pumps messages. When called from inside a waiting Connect, the loop sees
    // it as soon as control returns there. The result is TRUE whether or not there was anything to
    // hang up.
    m_bStop = true;
    m_dialer.HangUp(m_strEntryName, Pump);
    return TRUE;
}

BOOL CJorvelCtrl::CreateNewEntry()
{
    // Unlike Connect, this searches for the modem afresh each time.
    if (!CRasDialer::LookupModem(&m_strModemName, &m_strMessage))
        return FALSE;
    // An entry of this name that already exists is left unchanged and counts as success.
    const DWORD rc = CRasDialer::WriteEntry(kNewEntryName, "0", m_strModemName);
    return rc == 0 || rc == ERROR_ALREADY_EXISTS_RAS ? TRUE : FALSE;
}

SHORT CJorvelCtrl::GetStatus()
{
    HKEY key = 0;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRnaKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 0;
    char value[16];
    // One byte is held back because a registry string may be stored without its terminator. For
    // "1" stored with its null, size comes back as 2 and value[2] is set to 0. Text too long for
    // the 15 bytes makes the query fail, which gives 0.
    DWORD size = sizeof value - 1, type = 0;
    LONG rc = RegQueryValueExA(key, "Installed", nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
        return 0;
    value[size] = 0;
    return std::strcmp(value, "1") == 0 ? 1 : 0;
}

void CJorvelCtrl::LoadSetupDialog(int nSort)
{
    // An nSort outside 0 to 2 has no command and does nothing.
    if (const char* command = SetupCommand(nSort))
        WinExec(command, SW_SHOWNORMAL);
}

HRESULT CJorvelCtrl::InvokeMember(const CDispArgs& call, VARIANT* result, EXCEPINFO*)
{
    auto setBool = [&](BOOL v) {
        if (result)
            *result = MakeBool(v != FALSE);
    };
    switch (call.pMember->id) {
    case DISPID_Connect: {
        // Held in a named variable rather than passed as a temporary, so that it can be wiped
        // after the call. Indexes 0 to 3 follow the order of kConnect.
        std::string password = call.Utf8(3);
        const BOOL ok = Connect(call.Utf8(0), call.Utf8(1), call.Utf8(2), password);
        WipeUtf8(password);
        // Our converted copy of the host's password goes too.
        if (BSTR copy = call.args[3].bstrVal)
            std::memset(copy, 0, SysStringLen(copy) * sizeof(OLECHAR));
        setBool(ok);
        return S_OK;
    }
    case DISPID_Disconnect: setBool(Disconnect()); return S_OK;
    case DISPID_Initialize: setBool(Initialize()); return S_OK;
    case DISPID_GetModemName:
        if (result)
            *result = MakeBstr(m_strModemName);
        return S_OK;
    case DISPID_CreateNewEntry: setBool(CreateNewEntry()); return S_OK;
    case DISPID_GetStatus:
        if (result)
            *result = MakeI2(GetStatus());
        return S_OK;
    case DISPID_LoadSetupDialog: LoadSetupDialog(call.I2(0)); return S_OK;
    default: return DISP_E_MEMBERNOTFOUND;
    }
}

HRESULT CJorvelCtrl::OnLoad(IPropertyBag*)
{
    return S_OK;
}

HRESULT CJorvelCtrl::OnSave(IPropertyBag* bag, bool)
{
    // The persistent state is the version alone, 1.0.
    VARIANT version = MakeI4(0x00010000);
    // The high word of the value is the major version 1, the low word the minor version 0.
    return bag->Write(u"_Version", &version);
}

QWidget* CJorvelCtrl::CreateControlWindow(QWidget* parent)
{
    // No face: the window paints nothing and only receives messages.
    auto* w = new QWidget(parent);
    w->setObjectName(QStringLiteral("Jorvel"));
    return w;
}

// Lets a host report a state by message: it is passed on as OnStatus, leaving m_strMessage and the
// dialer untouched.
LRESULT CJorvelCtrl::OnWindowMessage(UINT msg, WPARAM wParam, LPARAM)
{
    if (msg != WM_JORVEL_STATUS)
        return 0;
    const DWORD state = static_cast<DWORD>(wParam);
    const char* text = StateText(state);
    FireStatus(state, text ? text : "");
    return 0;
}

std::vector<QWidget*> CJorvelCtrl::CreatePropertyPages(QWidget* frame)
{
    return {new CJorvelPropPage(frame)};
}

// ---- the property page as an object of its own ------------------------------

namespace {

// Wraps the property page so that it can be created by its own class id. It has no members to call
// and nothing to load or save.
class CJorvelPropPageObject final : public CAxControl {
public:
    CJorvelPropPageObject() : CAxControl(JorvelLibrary(), JorvelPropPageClass()) {}

protected:
    ~CJorvelPropPageObject() override { InPlaceDeactivate(); }
    HRESULT InvokeMember(const CDispArgs&, VARIANT*, EXCEPINFO*) override { return DISP_E_MEMBERNOTFOUND; }
    HRESULT OnLoad(IPropertyBag*) override { return S_OK; }
    HRESULT OnSave(IPropertyBag*, bool) override { return S_OK; }
    QWidget* CreateControlWindow(QWidget* parent) override { return new CJorvelPropPage(parent); }
};

} // namespace

IUnknown* CreateJorvelPropPage()
{
    return static_cast<IDispatch*>(new CJorvelPropPageObject());
}

} // namespace jorvel
