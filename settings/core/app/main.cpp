// Harnix, the recorder's settings program. The application object does the
// whole life of the process (InitInstance runs the main window modally and
// returns when it closes); there is no event loop of the program's own.

#include "Display.h"
#include "QtWaveBackend.h"
#include "SettingApp.h"
#include "SignalQuit.h"
#include "Vinchar.h"
#include "WaveBackend.h"

#include <QApplication>

#include <memory>
#include <string>

int main(int argc, char** argv)
{
    // The skin gives absolute pixel rectangles: one skin pixel is one pixel.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    if (!win::RequireDisplay("harnix", argc, argv))
        return 1;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Harnix"));
    // The splash and the login close before the main window opens; that must
    // not end the program.
    QApplication::setQuitOnLastWindowClosed(false);
    // SIGTERM and SIGINT close every window (each is modal); the program then
    // ends as when its main window closes.
    CSignalQuit quit;
    // The event-action editor previews wave files on the system's sound.
    win::SetWaveBackend(std::make_shared<win::CQtWaveBackend>());

    // The command line as a Windows program gets it: the arguments joined by
    // single blanks, parsed as one text.
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            commandLine += ' ';
        commandLine += argv[i];
    }
    theApp.InitInstance(commandLine.c_str());
    theApp.ExitInstance();
    win::SetWaveBackend(nullptr);
    Vinchar_UnloadSkin();
    return 0;
}
