// pgcluster start|stop INFOFILE: starts a throwaway PostgreSQL cluster and
// writes its folder into INFOFILE, or stops the one named there.

#include "PgCluster.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

int main(int argc, char** argv)
{
    if (argc != 3 || (std::strcmp(argv[1], "start") != 0 && std::strcmp(argv[1], "stop") != 0)) {
        std::fprintf(stderr, "usage: pgcluster start|stop INFOFILE\n");
        return 2;
    }
    const std::string info = argv[2];
    std::string error;
    // Stays empty when the info file does not exist.
    std::string old;
    {
        std::ifstream in(info);
        std::getline(in, old);
    }
    if (std::strcmp(argv[1], "start") == 0) {
        // A cluster left by an interrupted run goes first.
        if (!old.empty())
            testsupport::StopPgCluster(old, error);
        testsupport::PgServer server;
        if (!testsupport::StartPgCluster(server, error)) {
            // Otherwise the file would still name the old cluster, and the tests would look for a
            // server there.
            std::remove(info.c_str());
            std::fprintf(stderr, "cannot start the PostgreSQL test cluster: %s\n", error.c_str());
            return 1;
        }
        std::ofstream out(info, std::ios::trunc);
        out << server.folder << "\n";
        // A cluster whose folder is recorded nowhere could not be found by a later stop, so it is
        // ended at once.
        if (!out) {
            testsupport::StopPgCluster(server.folder, error);
            std::fprintf(stderr, "cannot write %s\n", info.c_str());
            return 1;
        }
        std::printf("PostgreSQL test cluster in %s\n", server.folder.c_str());
        return 0;
    }
    // The name is already in old, so the file can go first; even a failed stop leaves no stale
    // entry.
    std::remove(info.c_str());
    // Nothing was started, or it is already stopped: a repeated stop counts as success.
    if (old.empty())
        return 0;
    if (!testsupport::StopPgCluster(old, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}
