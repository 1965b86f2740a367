// Lumbrik, the clip player: plays one clip file of the recorder with its
// sound, stepping, fast play both ways, sizes and full screen.
//
//   lumbrik [CLIP]     the arguments joined by blanks are the clip's path

#include "Display.h"
#include "LumbrikApp.h"
#include "QtWaveBackend.h"
#include "SignalQuit.h"
#include "Wave.h"
#include "WaveBackend.h"

#include <QApplication>

#include <memory>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (!win::RequireDisplay("lumbrik", argc, argv))
        return 1;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lumbrik"));
    // The toolkit has taken its own options out of argv; the rest is ours,
    // byte for byte.
    std::vector<std::string> args(argv, argv + argc);

    win::SetWaveBackend(std::make_shared<win::CQtWaveBackend>());

    int result = 0;
    {
        CLumbrikApp player;
        // SIGTERM and SIGINT close the boxes and the player.
        CSignalQuit quit([] { QCoreApplication::quit(); });
        if (!player.InitInstance(args) || quit.IsQuitting())
            return 0;
        result = app.exec();
    }
    // Devices are closed with the player; the backend's thread goes last.
    win::SetWaveBackend(nullptr);
    return result;
}
