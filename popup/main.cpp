// Nestrel, the search pop-up player: one camera of one recorder from a given
// moment, in a small always-on-top window.
//
//   nestrel /r<address> /p<port> /a<user> /b<password> /c<camera> /t<YYYYMMDDhhmmss[mmm]>

#include "PopupPlayerApp.h"

#include "folder/ModuleDirectory.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Nestrel"));
    char folder[256] = ".";
    GetModuleDirectory(folder);
    CPopupPlayerApp popup;
    return popup.InitInstance(JoinCommandLine(argc, argv), folder);
}
