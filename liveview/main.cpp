// tulvar: the live-view client. With /D /A /U /P it connects at once to the
// one recorder the command line names; the login to a stored profile is the
// other way in.

#include "Display.h"
#include "app/CommandLine.h"
#include "app/LiveViewApp.h"
#include "app/SkinMessage.h"
#include "profile/ProfileStore.h"
#include "window/LiveViewDlg.h"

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

    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    if (app.StartUp(JoinArguments(args)) != CLiveViewApp::START_OK)
        return 1;

    const tagLIVECOMMANDLINE& line = app.CommandLine();
    if (!line.IsDirect()) {
        std::fprintf(stderr, "tulvar: give /D<site> /A<address> /U<user> /P<password> to connect to one recorder\n");
        return 2;
    }
    CLiveViewDlg window;
    CProfileStore store;
    store.MakeCommandLineProfile(&window.Profile(), line.szName, line.szAddress, line.szUser, line.szPassword,
                                 line.nPort1, line.nPort2, line.nPort3, line.nPort4, line.nPort7);
    window.Start(-1, false);
    window.show();
    window.exec();
    return 0;
}
