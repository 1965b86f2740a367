// Shows the live-view client's crash box on behalf of a process that is
// ending: a faulting process cannot open windows of its own.

#include <QApplication>
#include <QMessageBox>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString text = argc > 1 ? QString::fromUtf8(argv[1])
                                  : QStringLiteral("Unknown Error Happen!\nApplication will be closed.");
    QMessageBox::critical(nullptr, QStringLiteral("Tulvar"), text);
    return 0;
}
