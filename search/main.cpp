// Sarnek, the search client: one recorder's recordings by day, hour and
// minute, played back in 1, 4, 9 or 16 tiles.
//
//   sarnek /r<address> /p<port> /a<user> /b<password>

#include "SearchApp.h"

#include "QtWaveBackend.h"
#include "WaveBackend.h"

#include <QApplication>

#include <memory>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sarnek"));
    win::SetWaveBackend(std::make_shared<win::CQtWaveBackend>());
    int result = 0;
    {
        CSearchApp searchApp;
        result = searchApp.InitInstance(CSearchApp::CommandLineOf(argc, argv));
    }
    // The wave layer goes before the application object it runs on.
    win::SetWaveBackend(nullptr);
    return result;
}
