/*
 * Turns the start arguments into session values, gives the main window its login, about and layout
 * dialogs as hooks, and runs that window. The hooks have to be set before DoModal, because the
 * window starts its session from its first paint. InitInstance returns 0 however the window ended.
 */
#include "SearchApp.h"

#include "SearchDlg.h"
#include "SearchLoginDlg.h"
#include "SignalQuit.h"
#include "SplitLayoutDlg.h"

#include "folder/ModuleDirectory.h"

std::string CSearchApp::CommandLineOf(int argc, char** argv)
{
    std::string line;
    // Starts at 1 to leave out the program name. No quotes are added around an argument that holds
    // a blank.
    for (int i = 1; i < argc; ++i) {
        if (!line.empty())
            line += ' ';
        line += argv[i];
    }
    return line;
}

int CSearchApp::InitInstance(const std::string& commandLine)
{
    m_commandLine = ParseSearchCommandLine(commandLine);
    char folder[256] = {};
    if (GetModuleDirectory(folder))
        m_strProgramFolder = folder;

    CSearchDlg dlg(m_commandLine, m_strProgramFolder);
    dlg.Hooks().login = [&dlg](tagSEARCHCOMMANDLINE& values) {
        CSearchLoginDlg login(&dlg);
        login.m_strUser = values.strUser;
        login.m_strPassword = values.strPassword;
        login.m_strAddress = values.strAddress;
        login.m_nPort = values.nPort;
        // Cancel returns before anything is written back, so the caller's values stay as they
        // were.
        if (login.exec() != QDialog::Accepted)
            return false;
        values.strUser = login.m_strUser;
        values.strPassword = login.m_strPassword;
        values.strAddress = login.m_strAddress;
        values.nPort = login.m_nPort;
        return true;
    };
    dlg.Hooks().about = [&dlg] {
        CSearchAboutDlg about(&dlg);
        about.exec();
    };
    const std::string skinIni = m_strProgramFolder + "/skin/search.ini";
    dlg.Hooks().layout = [&dlg, skinIni](int tiles, std::array<int, 32>& table) {
        CSkinPicture picture;
        // Swaps the last three letters, ini, for bmp: the picture lies beside the ini file.
        picture.LoadFromFile(skinIni.substr(0, skinIni.size() - 3) + "bmp");
        CSplitLayoutDlg layout(skinIni, &picture, &dlg);
        layout.m_nTiles = tiles;
        layout.m_table = table;
        if (layout.exec() != QDialog::Accepted)
            return false;
        table = layout.m_table;
        return true;
    };

    // SIGTERM and SIGINT end the program as the exit item does, boxes open
    // or not.
    CSignalQuit quit([&dlg] { dlg.EndDialog(1); });
    dlg.DoModal();
    return 0;
}
