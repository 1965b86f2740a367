#include "PopupPlayerApp.h"

#include "PopupLogic.h"
#include "PopupPlayerDlg.h"
#include "SignalQuit.h"

#include "System.h"

int CPopupPlayerApp::InitInstance(const std::string& commandLine, const std::string& programFolder)
{
    tagCLIENTCOMMANDLINE defaults;
    defaults.strTime = "00000000000000";
    m_values = ParseClientCommandLine(commandLine, defaults);
    // The password never goes into the line.
    win::OutputDebugStringA(
        StartDebugLine(m_values.strAddress, m_values.nPort, m_values.strUser, m_values.strTime, m_values.nCamera)
            .c_str());
    CPopupPlayerDlg dlg(m_values, programFolder);
    m_values.strPassword.assign(m_values.strPassword.size(), '\0');
    m_values.strPassword.clear();
    // SIGTERM and SIGINT close the window as its close box does.
    CSignalQuit quit([&dlg] { dlg.EndDialog(2); });
    dlg.DoModal();
    return 0;
}
