#pragma once

// What the benchmarks that talk to the simulated recorder share.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

    CBenchRecorder(const std::filesystem::path& root, const std::string& configFile)
    {
        int out[2];
        if (pipe(out) != 0)
            std::exit(1);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string program = std::string(OSTREL_BIN_DIR) + "/recorder-sim";
        const std::string rootVar = "OSTREL_ROOT=" + root.string();
        std::vector<char*> env;
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("OSTREL_ROOT=", 0) != 0)
                env.push_back(*e);
        env.push_back(const_cast<char*>(rootVar.c_str()));
        env.push_back(nullptr);
        std::string config = configFile;
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("--config"), config.data(),
                        const_cast<char*>("--idle-limit"), const_cast<char*>("30"), nullptr};
        if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, env.data()) != 0) {
            std::fprintf(stderr, "cannot start %s\n", program.c_str());
            std::exit(1);
        }
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        std::string line;
        char ch;
        while (read(out[0], &ch, 1) == 1 && ch != '\n')
            line += ch;
        close(out[0]);
        if (line.rfind("PORT ", 0) != 0) {
            std::fprintf(stderr, "recorder-sim printed no port\n");
            std::exit(1);
        }
        port = std::stoi(line.substr(5));
    }

    ~CBenchRecorder()
    {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
};

