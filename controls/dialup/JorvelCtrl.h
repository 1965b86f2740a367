#pragma once

// The dial-up control: creates a phonebook entry, dials it through a modem,
// reports progress and errors as events, hangs up and opens the system's
// modem and network applets. It has no face.

#include "AxControl.h"
#include "RasDialer.h"

#include <string>

namespace jorvel {

inline constexpr char kFailEntry[] = "Fail to Set My Network Entry!";
inline constexpr char kFailConnect[] = "Fail to Connect. Please Check Modem and Dialup-Networking!";
inline constexpr char kNoErrorString[] = "Fail to get error string";
inline constexpr char kNewEntryName[] = "Qel Service";
inline constexpr char kRnaKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup\\OptionalComponents\\RNA";
inline constexpr int kMaxRedials = 3;

// The text of a connection state; null outside the table.
const char* StateText(win::DWORD state);
// The command line LoadSetupDialog starts for nSort 0..2; null otherwise.
const char* SetupCommand(int nSort);

class CJorvelCtrl final : public win::CAxControl {
public:
    CJorvelCtrl();

    win::BOOL Connect(const std::string& name, const std::string& number, const std::string& user,
                      const std::string& password);
    win::BOOL Disconnect();
    win::BOOL Initialize();
    std::string GetModemName() const { return m_strModemName; }
    win::BOOL CreateNewEntry();
    win::SHORT GetStatus();
    void LoadSetupDialog(int nSort);
    const std::string& MessageText() const { return m_strMessage; }

protected:
    ~CJorvelCtrl() override;
    win::HRESULT InvokeMember(const win::CDispArgs& call, win::VARIANT* result, win::EXCEPINFO* excepInfo) override;
    win::HRESULT OnLoad(win::IPropertyBag* bag) override;
    win::HRESULT OnSave(win::IPropertyBag* bag, bool saveAll) override;
    QWidget* CreateControlWindow(QWidget* parent) override;
    win::LRESULT OnWindowMessage(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) override;
    std::vector<QWidget*> CreatePropertyPages(QWidget* frame) override;

private:
    bool DialAndWait(const std::string& name, const std::string& number, const std::string& user,
                     const std::string& password);
    void FireStatus(win::DWORD state, const std::string& text);
    void FireError(win::LONG code, const std::string& text);

    std::string m_strMessage;
    std::string m_strModemName;
    CRasDialer m_dialer;
    std::string m_strEntryName;  // of the last Connect, for a Disconnect without a handle
    bool m_bStop = false;
    bool m_bInConnect = false;
};

win::IUnknown* CreateJorvelCtrl();
win::IUnknown* CreateJorvelPropPage();

} // namespace jorvel
