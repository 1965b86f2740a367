#include "EventSearchApp.h"

#include "EventSearchDlg.h"
#include "SignalQuit.h"
#include "StillPrint.h"

int CEventSearchApp::InitInstance(const std::string& commandLine)
{
    m_values = ParseClientCommandLine(commandLine);
    CEventSearchDlg dlg(m_values);
    // The caller's copy of the password goes as soon as the window has its own.
    m_values.strPassword.assign(m_values.strPassword.size(), '\0');
    m_values.strPassword.clear();
    dlg.Hooks().save = [&dlg](const std::vector<win::BYTE>& picture, int width, int height,
                              const win::SYSTEMTIME& time, int camera) {
        SaveStillAs(&dlg, picture.data(), static_cast<int>(picture.size()), width, height, time, camera);
    };
    dlg.Hooks().print = [&dlg](const win::SYSTEMTIME& time, int camera, const std::vector<win::BYTE>& picture,
                               int width, int height) {
        PrintStill(&dlg, time, camera, picture.data(), width, height);
    };
    // SIGTERM and SIGINT close the window as its close box does.
    CSignalQuit quit([&dlg] { dlg.EndDialog(2); });
    dlg.DoModal();
    return 0;
}
