#pragma once

// What the benchmarks that talk to the simulated recorder share.

#include <sched.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

// Where the simulated recorder runs. It stands for another machine, so by
// default it gets the cores this program may not use: all of them, so that
// on a shared machine its threads find whichever is free. The product and
// the reference measured beside it keep the pinned cores to themselves, as
// they would with a recorder over the network.
// BENCH_RECORDER_CORES overrides that: a list such as "2,3" or "4-7", or
// "inherit" to share this program's mask. A row whose measured work runs in
// the simulator itself passes `ERecorderCores::Inherit`, which the variable
// does not override.
enum class ERecorderCores { Own, Inherit };

// The cores a simulator placed by `placement` gets; false to leave it this
// thread's mask. Pure, for the benchmarks' own check.
inline bool RecorderCoreSet(ERecorderCores placement, const cpu_set_t& own, int online, const char* variable,
                            cpu_set_t& result)
{
    CPU_ZERO(&result);
    // The variable places simulators that stand for other machines; one whose
    // own work is what a row times stays beside its reference whatever it says.
    if (placement == ERecorderCores::Inherit)
        return false;
    if (variable && *variable) {
        if (std::strcmp(variable, "inherit") == 0)
            return false;
        // A list of cores and ranges: "2,3", "4-7", "2,5-6".
        const char* p = variable;
        while (*p) {
            char* end = nullptr;
            const long first = std::strtol(p, &end, 10);
            if (end == p || first < 0 || first >= CPU_SETSIZE)
                return false;
            long last = first;
            p = end;
            if (*p == '-') {
                last = std::strtol(p + 1, &end, 10);
                if (end == p + 1 || last < first || last >= CPU_SETSIZE)
                    return false;
                p = end;
            }
            for (long c = first; c <= last; ++c)
                CPU_SET(static_cast<int>(c), &result);
            if (*p == ',')
                ++p;
            else if (*p)
                return false;
        }
        return CPU_COUNT(&result) > 0;
    }
    for (int c = 0; c < online && c < CPU_SETSIZE; ++c)
        if (!CPU_ISSET(c, &own))
            CPU_SET(c, &result);
    // A program that may use every core has none to give away.
    return CPU_COUNT(&result) > 0;
}

// recorder-sim as a process of its own on a data root and configuration;
// its port. Stopped (SIGTERM, then waited for) when the object goes.
struct CBenchRecorder {
    pid_t pid = -1;
    int port = 0;
    int out = -1; // the simulator's output after its port line, when kept

    // An empty `configFile` leaves the simulator its own configuration under
    // the root. `idleLimitSeconds` ends a simulator nobody talks to. With
    // `keepOutput`, the lines it prints later are read with ReadLine.
    CBenchRecorder(const std::filesystem::path& root, const std::string& configFile, int idleLimitSeconds = 30,
                   bool keepOutput = false, ERecorderCores placement = ERecorderCores::Own)
    {
        int fds[2];
        if (pipe(fds) != 0)
            std::exit(1);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        const std::string program = std::string(OSTREL_BIN_DIR) + "/recorder-sim";
        const std::string rootVar = "OSTREL_ROOT=" + root.string();
        std::vector<char*> env;
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("OSTREL_ROOT=", 0) != 0)
                env.push_back(*e);
        env.push_back(const_cast<char*>(rootVar.c_str()));
        env.push_back(nullptr);
        std::string config = configFile;
        std::string idle = std::to_string(idleLimitSeconds);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        if (!config.empty()) {
            argv.push_back(const_cast<char*>("--config"));
            argv.push_back(config.data());
        }
        argv.push_back(const_cast<char*>("--idle-limit"));
        argv.push_back(idle.data());
        argv.push_back(nullptr);
        // The child takes the spawning thread's mask: this thread moves to the
        // simulator's cores for the spawn only, so that no thread of the
        // simulator ever runs on the pinned ones.
        cpu_set_t own;
        cpu_set_t cores;
        CPU_ZERO(&own);
        const bool bMove = sched_getaffinity(0, sizeof own, &own) == 0 &&
                           RecorderCoreSet(placement, own, static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)),
                                           std::getenv("BENCH_RECORDER_CORES"), cores) &&
                           sched_setaffinity(0, sizeof cores, &cores) == 0;
        const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), env.data());
        if (bMove)
            sched_setaffinity(0, sizeof own, &own);
        if (spawned != 0) {
            std::fprintf(stderr, "cannot start %s\n", program.c_str());
            std::exit(1);
        }
        std::fprintf(stderr, "recorder-sim on cores %s\n", CoreList(bMove ? cores : own).c_str());
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        out = fds[0];
        const std::string line = ReadLine();
        if (!keepOutput) {
            close(out);
            out = -1;
        }
        if (line.rfind("PORT ", 0) != 0) {
            std::fprintf(stderr, "recorder-sim printed no port\n");
            std::exit(1);
        }
        port = std::stoi(line.substr(5));
    }
    CBenchRecorder(const CBenchRecorder&) = delete;
    CBenchRecorder& operator=(const CBenchRecorder&) = delete;

    static std::string CoreList(const cpu_set_t& set)
    {
        std::string list;
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &set))
                list += (list.empty() ? "" : ",") + std::to_string(c);
        return list;
    }

    // The next line the simulator printed; empty at its end.
    std::string ReadLine()
    {
        std::string line;
        char ch;
        while (out >= 0 && read(out, &ch, 1) == 1 && ch != '\n')
            line += ch;
        return line;
    }

    // Ends the simulator; with its output kept, each line it still prints
    // goes to `onLine` first.
    void Stop(const std::function<void(const std::string&)>& onLine = {})
    {
        if (pid <= 0)
            return;
        kill(pid, SIGTERM);
        for (std::string line = ReadLine(); !line.empty(); line = ReadLine())
            if (onLine)
                onLine(line);
        waitpid(pid, nullptr, 0);
        pid = -1;
        if (out >= 0)
            close(out);
        out = -1;
    }

    ~CBenchRecorder() { Stop(); }
};
