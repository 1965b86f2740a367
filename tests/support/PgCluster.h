#pragma once

// A throwaway PostgreSQL cluster for the tests of the text databases: Unix
// socket only, in a fresh short folder below /tmp, with a test role that may
// log in with a password and create databases. CTest starts it once per run
// (the "pgcluster" tool as a fixture) and stops it after; the benchmark
// starts its own.

#include <string>

namespace testsupport {

struct PgServer {
    std::string folder;    // the cluster's folder; the socket lies in it
    std::string user;      // the test role
    std::string password;  // its password (kept in a 0600 file in the folder)
};

// Starts a cluster; false with the reason (initdb or pg_ctl output included).
bool StartPgCluster(PgServer& server, std::string& error);
// Stops it ("pg_ctl stop -m fast") and removes its folder.
bool StopPgCluster(const std::string& folder, std::string& error);

// Reads the server the fixture started (the folder named in the info file
// $OSTREL_PG_CLUSTER_INFO or the build's default); false with a reason that
// tells how to start it.
bool FindTestPgServer(PgServer& server, std::string& why);

// The role's password file in a cluster folder.
std::string PgPasswordFile(const std::string& folder);

} // namespace testsupport
