/*
 * Registers the two control libraries, creates controls by ProgID, records what they report and
 * prepares the registry values for modems and dialling. A test registers first, then creates a
 * control, attaches a CRecorder and drives it through Call. The recorder gathers event lines and
 * changed property ids until it is destroyed.
 */
#include "ControlsSupport.h"

#include "Registry.h"
#include "Ras.h"

#include <gtest/gtest.h>

namespace controlstest {

using namespace win;

std::string ZandrikPath()
{
    return std::string(OSTREL_BIN_DIR) + "/libzandrik.so";
}

std::string JorvelPath()
{
    return std::string(OSTREL_BIN_DIR) + "/libjorvel.so";
}

// If the first registration fails, the second is not tried.
void RegisterControls()
{
    ASSERT_EQ(CallRegistrationExport(ZandrikPath(), "DllRegisterServer"), S_OK);
    ASSERT_EQ(CallRegistrationExport(JorvelPath(), "DllRegisterServer"), S_OK);
}

// The caller owns the returned reference; a failed creation is reported but does not stop the
// test.
IDispatch* Create(const std::string& progId)
{
    IDispatch* control = nullptr;
    HRESULT hr = CreateInstanceLite(progId, IID_IDispatch, reinterpret_cast<void**>(&control));
    EXPECT_EQ(hr, S_OK) << progId;
    return control;
}

// The recorder takes its own reference, so the control is still there to disconnect from when a
// test has released its own.
CRecorder::CRecorder(IDispatch* control, const tagINTERFACEDESCLITE* source, const IID& sourceIid)
    : m_pControl(control), m_sourceIid(sourceIid)
{
    m_pControl->AddRef();
    auto* sink = new CEventSinkLite(source, [this](DISPID, const std::string& line, const DISPPARAMS& params) {
        // Stored before the hook runs, so a hook finds its own event already in the list.
        events.push_back(line);
        if (hook)
            hook(line, params);
    });
    m_pSink = static_cast<IDispatch*>(sink);
    m_dwCookie = AdviseSink(control, sourceIid, m_pSink);
    EXPECT_NE(m_dwCookie, 0u);
    m_pNotify = new CNotifySinkLite([this](DISPID id) { changes.push_back(id); });
    m_dwNotifyCookie = AdviseSink(control, IID_IPropertyNotifySink, m_pNotify);
}

// Both sinks are disconnected before they are released, and the control goes last because
// disconnecting needs it.
CRecorder::~CRecorder()
{
    UnadviseSink(m_pControl, m_sourceIid, m_dwCookie);
    UnadviseSink(m_pControl, IID_IPropertyNotifySink, m_dwNotifyCookie);
    SafeRelease(m_pSink);
    SafeRelease(m_pNotify);
    SafeRelease(m_pControl);
}

std::vector<std::string> CRecorder::Named(const std::string& prefix) const
{
    std::vector<std::string> out;
    // Matches at the start of the line only; an empty prefix returns them all.
    for (const std::string& e : events)
        if (e.rfind(prefix, 0) == 0)
            out.push_back(e);
    return out;
}

// An existing subkey is opened, so a repeated call replaces its values.
void AddModem(const std::string& subkey, const std::string& name, const std::string& port)
{
    HKEY key = 0;
    const std::string path = std::string(kRasDevicesKey) + "\\" + subkey;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    auto set = [&](const char* value, const std::string& text) {
        // The size includes the closing null: "modem" takes 6 bytes.
        RegSetValueExA(key, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>(text.size() + 1));
    };
    set("Name", name);
    set("Type", "modem");
    set("Port", port);
    RegCloseKey(key);
}

void SetDialTimeout(DWORD seconds)
{
    HKEY key = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kRasKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, "DialTimeout", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&seconds), sizeof seconds);
    RegCloseKey(key);
}

// Takes over the arguments: copying a VARIANT copies its pointers, so clearing them here ends the
// caller's strings and objects too. The caller clears the result, and may pass null for hr.
VARIANT Call(IDispatch* control, DISPID id, std::vector<VARIANT> args, HRESULT* hr)
{
    VARIANT result;
    VariantInit(&result);
    HRESULT rc = DispCall(control, id, args.data(), static_cast<UINT>(args.size()), &result);
    for (VARIANT& a : args)
        VariantClear(&a);
    if (hr)
        *hr = rc;
    return result;
}

} // namespace controlstest
