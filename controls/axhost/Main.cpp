// axhost: registers embeddable controls, prints their type information, or
// hosts one in a window and drives it from a script.
//
//   axhost --register FILE        calls the module's DllRegisterServer
//   axhost --unregister FILE      calls its DllUnregisterServer
//   axhost --typeinfo PROGID      prints the control's type library as text
//   axhost PROGID [--bag FILE] [--script FILE] [--grab FILE.png]
//
// With a script or a grab the program ends when they are done; otherwise the
// window stays until it is closed.

#include "AxContainer.h"
#include "AxHost.h"
#include "SignalQuit.h"

#include <QApplication>

#include <cstdio>
#include <string>

namespace {

int Usage()
{
    std::fprintf(stderr,
                 "usage: axhost --register FILE | --unregister FILE | --typeinfo PROGID |\n"
                 "       axhost PROGID [--bag FILE] [--script FILE] [--grab FILE.png]\n");
    return 2;
}

void PrintLine(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() < 2)
        return Usage();
    const std::string first = args[1].toStdString();
    if ((first == "--register" || first == "--unregister") && args.size() == 3) {
        const char* name = first == "--register" ? "DllRegisterServer" : "DllUnregisterServer";
        const win::HRESULT hr = win::CallRegistrationExport(args[2].toStdString(), name);
        std::printf("%s 0x%08X\n", name, static_cast<unsigned>(hr));
        return win::SUCCEEDED(hr) ? 0 : 1;
    }
    if (first == "--typeinfo" && args.size() == 3) {
        win::IDispatch* control = nullptr;
        win::HRESULT hr = win::CreateInstanceLite(args[2].toStdString(), win::IID_IDispatch,
                                                  reinterpret_cast<void**>(&control));
        if (win::FAILED(hr) || !control) {
            std::fprintf(stderr, "axhost: cannot create %s: 0x%08X\n", args[2].toUtf8().constData(),
                         static_cast<unsigned>(hr));
            return 1;
        }
        win::ITypeInfo* info = nullptr;
        int rc = 1;
        if (win::SUCCEEDED(control->GetTypeInfo(0, 0x409, &info)) && info) {
            std::fputs(win::TypeLibText(*info->GetLibrary()).c_str(), stdout);
            info->Release();
            rc = 0;
        }
        control->Release();
        return rc;
    }
    if (first.rfind("--", 0) == 0)
        return Usage();
    std::string bag, script, grabFile;
    for (int i = 2; i < args.size(); ++i) {
        const QString a = args[i];
        if (i + 1 >= args.size())
            return Usage();
        if (a == "--bag")
            bag = args[++i].toStdString();
        else if (a == "--script")
            script = args[++i].toStdString();
        else if (a == "--grab")
            grabFile = args[++i].toStdString();
        else
            return Usage();
    }
    int rc = 0;
    {
        // SIGTERM and SIGINT end a script after its current line and close
        // the window, as closing it does. The quit is queued, so a signal
        // that comes before the event loop runs still ends it.
        axhost::CAxContainer* running = nullptr;
        CSignalQuit quit([&running] {
            if (running)
                running->StopScript();
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        });
        axhost::CAxContainer container;
        running = &container;
        container.output = PrintLine;
        container.show();
        std::string error;
        if (!container.Create(first, bag, &error)) {
            std::fprintf(stderr, "axhost: %s\n", error.c_str());
            return 1;
        }
        QApplication::processEvents();
        if (!script.empty() && !container.RunScript(script))
            rc = 1;
        if (!grabFile.empty() && !quit.IsQuitting() && !container.RunLine("grab \"" + grabFile + "\""))
            rc = 1;
        if (script.empty() && grabFile.empty())
            rc = app.exec();
        container.Destroy();
        running = nullptr;
    }
    win::FreeUnusedLibrariesLite();
    return rc;
}
