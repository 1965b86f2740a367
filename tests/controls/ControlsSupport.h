#pragma once

// What the control tests share: registering the two shared objects in the
// test's data root, recording a control's events and change notifications,
// and recording modems in the registry.

#include "AxHost.h"
#include "Dispatch.h"

#include <functional>
#include <string>
#include <vector>

namespace controlstest {

std::string ZandrikPath();
std::string JorvelPath();
// Registers both controls in the current data root (fails the test otherwise).
void RegisterControls();

// Creates a control by ProgID through the registry and the shared object.
win::IDispatch* Create(const std::string& progId);

// Records every event ("OnStatus(0, \"Opening the port...\")") and every change
// notification ("changed <DISPID>") of one control; a hook may act on each event.
class CRecorder {
public:
    CRecorder(win::IDispatch* control, const win::tagINTERFACEDESCLITE* source, const win::IID& sourceIid);
    ~CRecorder();
    std::vector<std::string> events;
    std::vector<win::DISPID> changes;
    std::function<void(const std::string& line, const win::DISPPARAMS& params)> hook;
    std::vector<std::string> Named(const std::string& prefix) const;

private:
    win::IDispatch* m_pControl;
    win::IUnknown* m_pSink = nullptr;
    win::IUnknown* m_pNotify = nullptr;
    win::IID m_sourceIid;
    win::DWORD m_dwCookie = 0;
    win::DWORD m_dwNotifyCookie = 0;
};

// Records a modem under the remote-access devices key.
void AddModem(const std::string& subkey, const std::string& name, const std::string& port);
void SetDialTimeout(win::DWORD seconds);

// Calls a member with plain arguments; the result is returned (EMPTY on failure,
// with the HRESULT in *hr when given).
win::VARIANT Call(win::IDispatch* control, win::DISPID id, std::vector<win::VARIANT> args, win::HRESULT* hr = nullptr);

} // namespace controlstest
