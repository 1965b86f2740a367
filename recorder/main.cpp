// recorder-sim: a simulated recorder for the network library's clients.
//
//   recorder-sim [--config FILE] [--port N] [--idle-limit SECONDS]
//
// Serves on 127.0.0.1 only, from the data root in OSTREL_ROOT: the recordings
// folder named in the configuration, the settings file in the Windows folder
// and the configured users; without a configuration file (and no --config) a
// default recorder with the registry's users. Prints "PORT <n>" once it listens, then one line
// per notable request; ends on SIGTERM or SIGINT, or after the idle limit
// without a connection.

#include "SimConfig.h"
#include "SimRecorder.h"
#include "SimServer.h"
#include "Paths.h"

#include <sys/stat.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::atomic<bool> g_bStop{false};

void OnSignal(int)
{
    g_bStop = true;
}

int Usage()
{
    std::fprintf(stderr, "usage: recorder-sim [--config FILE] [--port N] [--idle-limit SECONDS]\n");
    return 2;
}

bool ParseInt(const char* text, int low, int high, int& value)
{
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!*text || *end || v < low || v > high)
        return false;
    value = static_cast<int>(v);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::string config = win::NativePath("C:\\recorder-sim.ini");
    bool configGiven = false;
    int port = 0;
    int idleLimit = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            return Usage();
        const char* value = argv[++i];
        if (arg == "--config") {
            config = value;
            configGiven = true;
        }
        else if (arg == "--port") {
            if (!ParseInt(value, 0, 65535, port))
                return Usage();
        } else if (arg == "--idle-limit") {
            if (!ParseInt(value, 0, 86400, idleLimit))
                return Usage();
        } else
            return Usage();
    }

    CSimConfig settings;
    std::string error;
    struct stat info {};
    const bool configExists = ::stat(config.c_str(), &info) == 0;
    if (!configGiven && !configExists) {
        // A new user can try the simulator before writing a configuration.
        if (!settings.LoadDefaults(error)) {
            std::fprintf(stderr, "recorder-sim: %s\n", error.c_str());
            return 1;
        }
        std::fprintf(stderr,
                     "recorder-sim: no configuration at %s: serving a default recorder (16 cameras of synthetic "
                     "pictures, the users of the registry user list)\n",
                     config.c_str());
    } else {
        if (!settings.Load(config, error)) {
            std::fprintf(stderr, "recorder-sim: %s\n", error.c_str());
            return 1;
        }
        // Its user passwords are test fixtures, but passwords all the same.
        if (configExists && (info.st_mode & 077) != 0)
            std::fprintf(stderr, "recorder-sim: warning: %s can be read by others; it may hold passwords "
                                 "(chmod 600 it)\n",
                         config.c_str());
    }
    CRecordingIndex index;
    index.SetRecordKind(settings.nRecordKind);
    for (int c = 0; c < NET_CAMERA_COUNT; ++c)
        index.SetRecordKind(c, settings.cameras[static_cast<std::size_t>(c)].nRecordKind);
    if (!settings.strRecordings.empty()) {
        const int clips = index.Scan(win::NativePath(settings.strRecordings), error);
        if (clips < 0) {
            std::fprintf(stderr, "recorder-sim: %s\n", error.c_str());
            return 1;
        }
    }
    if (idleLimit < 0)
        idleLimit = settings.nIdleLimit;

    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    CSimRecorder recorder(std::move(settings), index);
    CSimServer server(recorder);
    if (!server.Listen(port)) {
        std::fprintf(stderr, "recorder-sim: cannot listen on 127.0.0.1:%d: %s\n", port, std::strerror(errno));
        return 1;
    }
    recorder.Print("PORT " + std::to_string(server.Port()));
    server.Serve(g_bStop, idleLimit);
    return 0;
}
