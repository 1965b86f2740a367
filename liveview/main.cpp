// tulvar: the live-view client. With /D /A /U /P it connects at once to the
// one recorder the command line names; otherwise the operator logs in to a
// stored profile.

#include "Display.h"
#include "app/CommandLine.h"
#include "app/LiveSound.h"
#include "app/LiveViewApp.h"
#include "SignalQuit.h"
#include "SkinMessageBox.h"
#include "profile/ProfileStore.h"
#include "window/LiveViewDlg.h"
#include "window/LoginDlg.h"

#include <QApplication>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // The crash reporter is in place before anything else runs.
    CLiveViewApp& app = CLiveViewApp::Instance();
    app.PrepareCrashLog();
    app.InstallCrashFilter();
    if (!win::RequireDisplay("tulvar", argc, argv))
        return 1;
    QApplication qt(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tulvar"));
    // Before any window: Listen plays and Speak records through the real
    // devices, not into silence.
    CLiveSound sound;
    // SIGTERM and SIGINT close the login or the main window (both modal).
    CSignalQuit quit;

    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    if (app.StartUp(JoinArguments(args)) != CLiveViewApp::START_OK)
        return 1;

    const tagLIVECOMMANDLINE& line = app.CommandLine();
    CLiveViewDlg window;
    CProfileStore store;
    if (line.IsDirect()) {
        store.MakeCommandLineProfile(&window.Profile(), line.szName, line.szAddress, line.szUser, line.szPassword,
                                     line.nPort1, line.nPort2, line.nPort3, line.nPort4, line.nPort7);
        window.Start(-1, false);
    } else {
        // Any answer of the login but a successful one ends the program.
        CLoginDlg login;
        if (login.exec() != QDialog::Accepted)
            return 0;
        if (!store.LoadProfile(login.GetChosenSlot(), &window.Profile(), 0)) {
            std::fprintf(stderr, "tulvar: the profile cannot be read\n");
            return 1;
        }
        window.Start(login.GetChosenSlot(), login.IsHideChecked());
    }
    window.show();
    window.exec();
    return 0;
}
