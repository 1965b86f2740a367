#pragma once

// What the benchmarks that talk to the simulated recorder share.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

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
                   bool keepOutput = false)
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
        if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), env.data()) != 0) {
            std::fprintf(stderr, "cannot start %s\n", program.c_str());
            std::exit(1);
        }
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
