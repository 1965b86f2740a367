// Yarlow, the smart search client: motion and POS text searches within one
// day of one camera of one recorder.
//
//   yarlow /r<address> /h<window> /p<port> /a<user> /b<password> /c<camera> /t<YYYYMMDDhhmmss>

#include "EventSearchApp.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Yarlow"));
    CEventSearchApp eventSearch;
    return eventSearch.InitInstance(JoinCommandLine(argc, argv));
}
