/*
 * Creates, finds and removes a PostgreSQL cluster that lives entirely in one folder.
 * StartPgCluster runs initdb, adds its settings, starts the server, logs in as the superuser to
 * create the test role, and leaves that role's password in the folder. FindTestPgServer, usually
 * in another process, needs only the folder's name to get back the same connection data, and
 * StopPgCluster needs only that name to shut the server down. The folder layout is therefore the
 * contract between the three: data, role.pw and the socket must keep their places.
 */
#include "PgCluster.h"

#include <libpq-fe.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace testsupport {
namespace {

// StartPgCluster creates this role and FindTestPgServer reports it without looking, so the name is
// not stored in the folder.
const char* const kRole = "ostrel_test";

// The newest versioned program folder of the server package.
std::string ServerBinFolder()
{
    std::string best;
    int bestVersion = -1;
    if (DIR* d = ::opendir("/usr/lib/postgresql")) {
        while (dirent* e = ::readdir(d)) {
            const int v = std::atoi(e->d_name);
            const std::string bin = std::string("/usr/lib/postgresql/") + e->d_name + "/bin";
            // Versions compare as numbers, so 10 beats 9, which a text comparison would get wrong.
            // Entries such as "." count as 0 and drop out because no initdb lies below them.
            if (v > bestVersion && ::access((bin + "/initdb").c_str(), X_OK) == 0) {
                bestVersion = v;
                best = bin;
            }
        }
        ::closedir(d);
    }
    return best;
}

std::string RandomHex(size_t bytes)
{
    std::vector<unsigned char> raw(bytes);
    std::ifstream in("/dev/urandom", std::ios::binary);
    in.read(reinterpret_cast<char*>(raw.data()), std::streamsize(bytes));
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned char c : raw) {
        // High half first: the byte 0xAF becomes "af", so 16 bytes give 32 characters.
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool WritePrivate(const std::string& path, const std::string& text, uid_t uid, gid_t gid)
{
    // The mode is given at creation, so a new file is at no moment readable by other accounts, as
    // it would be with a later chmod.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // As root the file must be handed over, or initdb, running as postgres, could not read its
    // 0600 password file.
    const bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size()) && ::fchown(fd, uid, gid) == 0;
    ::close(fd);
    return ok;
}

// Runs a program (no shell), as the given account when we are root; its
// output goes to logPath. The exit status, -1 when it could not start.
int Run(const std::vector<std::string>& argv, const passwd* account, const std::string& logPath)
{
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        // Opened before the account changes, so a root caller can log to a file that the server's
        // account could not create or write itself.
        const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (log >= 0) {
            ::dup2(log, 1);
            ::dup2(log, 2);
        }
        const int null = ::open("/dev/null", O_RDONLY);
        if (null >= 0)
            ::dup2(null, 0);
        if (account) {
            // The order matters: once setuid has given up root, the groups can no longer be
            // changed. A failed step ends the child with 126, so the program does not run under
            // the wrong account.
            if (::setgroups(0, nullptr) != 0 || ::setgid(account->pw_gid) != 0 || ::setuid(account->pw_uid) != 0)
                ::_exit(126);
            ::setenv("HOME", account->pw_dir, 1);
            ::setenv("USER", account->pw_name, 1);
        }
        ::setenv("LC_ALL", "C", 1);
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        // execv finds the end of the arguments by this null pointer.
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    // A signal handled by the parent can interrupt the wait; without the retry the child would be
    // left unreaped and its status unread.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A program ended by a signal also gives -1, while a failed execv shows up as 127 from the
    // child.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string DefaultInfoFile()
{
#ifdef OSTREL_PG_CLUSTER_INFO
    return OSTREL_PG_CLUSTER_INFO;
#else
    return {};
#endif
}

} // namespace

std::string PgPasswordFile(const std::string& folder) { return folder + "/role.pw"; }

bool StartPgCluster(PgServer& server, std::string& error)
{
    const std::string bin = ServerBinFolder();
    if (bin.empty()) {
        error = "no PostgreSQL server programs below /usr/lib/postgresql (package postgresql; scripts/setup-deps.sh)";
        return false;
    }
    // The socket path must fit 107 bytes, so the folder sits directly in /tmp.
    char folderTemplate[] = "/tmp/opg-XXXXXX";
    // mkdtemp fills in the X's and creates the folder with mode 0700, for the calling user alone.
    // The socket's path is then 15 + 14 = 29 bytes long.
    if (!::mkdtemp(folderTemplate)) {
        error = std::string("cannot make the cluster folder: ") + std::strerror(errno);
        return false;
    }
    const std::string folder = folderTemplate;
    // initdb refuses root, so the server runs as the package's account then.
    const passwd* account = nullptr;
    if (::geteuid() == 0) {
        // Points into storage that a later getpw call may overwrite, so no other account lookup
        // may come between here and the last Run that uses it.
        account = ::getpwnam("postgres");
        if (!account) {
            error = "the tests run as root and there is no postgres account to run the server";
            std::filesystem::remove_all(folder);
            return false;
        }
        if (::chown(folder.c_str(), account->pw_uid, account->pw_gid) != 0) {
            error = std::string("cannot hand the cluster folder to postgres: ") + std::strerror(errno);
            std::filesystem::remove_all(folder);
            return false;
        }
    }
    const uid_t ownerUid = account ? account->pw_uid : ::geteuid();
    const gid_t ownerGid = account ? account->pw_gid : ::getegid();
    const std::string log = folder + "/server.log";
    const std::string superPassword = RandomHex(16);
    const std::string superFile = folder + "/super.pw";
    if (!WritePrivate(superFile, superPassword + "\n", ownerUid, ownerGid)) {
        error = "cannot write the superuser's password file";
        std::filesystem::remove_all(folder);
        return false;
    }
    const std::string data = folder + "/data";
    const int initRc = Run({bin + "/initdb", "-D", data, "-U", "postgres", "--pwfile=" + superFile, "-A",
                               "scram-sha-256", "-E", "UTF8", "--locale=C", "--no-sync"},
        account, log);
    // initdb has read the password by now; it goes on only in superPassword, for the one login
    // below.
    std::remove(superFile.c_str());
    if (initRc != 0) {
        error = "initdb failed (" + std::to_string(initRc) + "):\n" + ReadAll(log);
        std::filesystem::remove_all(folder);
        return false;
    }
    {
        // Appended at the end because the last setting of a name wins in postgresql.conf. The
        // empty listen_addresses turns TCP off, and the durability settings trade crash recovery
        // for speed. The block closes the file before pg_ctl starts the server that reads it.
        std::ofstream conf(data + "/postgresql.conf", std::ios::app);
        conf << "\nlisten_addresses = ''\n"
             << "unix_socket_directories = '" << folder << "'\n"
             << "fsync = off\nsynchronous_commit = off\nfull_page_writes = off\n"
             << "max_connections = 60\nshared_buffers = 32MB\n";
        if (!conf) {
            error = "cannot write the cluster's configuration";
            std::filesystem::remove_all(folder);
            return false;
        }
    }
    const int startRc = Run({bin + "/pg_ctl", "-D", data, "-l", folder + "/postgres.log", "-w", "-t", "60", "start"},
        account, log);
    if (startRc != 0) {
        error = "pg_ctl start failed (" + std::to_string(startRc) + "):\n" + ReadAll(log) + ReadAll(folder + "/postgres.log");
        // With -w, pg_ctl can give up after 60 seconds while the server is still coming up, so a
        // stop is tried before its folder is deleted.
        Run({bin + "/pg_ctl", "-D", data, "-m", "immediate", "stop"}, account, log);
        std::filesystem::remove_all(folder);
        return false;
    }
    const std::string rolePassword = RandomHex(16);
    const char* keys[] = {"host", "dbname", "user", "password", "connect_timeout", nullptr};
    // libpq takes a host that begins with a slash as the folder of a Unix socket.
    const char* values[] = {folder.c_str(), "postgres", "postgres", superPassword.c_str(), "30", nullptr};
    PGconn* conn = PQconnectdbParams(keys, values, 0);
    bool ok = PQstatus(conn) == CONNECTION_OK;
    std::string why = ok ? "" : PQerrorMessage(conn);
    if (ok) {
        char* literal = PQescapeLiteral(conn, rolePassword.c_str(), rolePassword.size());
        // CREATE ROLE takes no bound parameters, so the password goes into the text as a quoted
        // literal.
        const std::string sql = std::string("CREATE ROLE ") + kRole + " LOGIN CREATEDB PASSWORD " + (literal ? literal : "''");
        PQfreemem(literal);
        PGresult* res = PQexec(conn, sql.c_str());
        ok = PQresultStatus(res) == PGRES_COMMAND_OK;
        if (!ok)
            why = PQresultErrorMessage(res);
        PQclear(res);
    }
    PQfinish(conn);
    // The password file belongs to the calling user, not to the server's account, because the
    // tests read it. From here on a failure goes through StopPgCluster, since a server is running;
    // its own error goes to "ignored" so that the first reason survives.
    if (!ok || !WritePrivate(PgPasswordFile(folder), rolePassword, ::geteuid(), ::getegid())) {
        error = "cannot create the test role: " + why;
        std::string ignored;
        StopPgCluster(folder, ignored);
        return false;
    }
    server.folder = folder;
    server.user = kRole;
    server.password = rolePassword;
    return true;
}

bool StopPgCluster(const std::string& folder, std::string& error)
{
    // The whole tree is deleted below, so a path without the prefix StartPgCluster uses is refused
    // before anything happens.
    if (folder.empty() || folder.rfind("/tmp/opg-", 0) != 0) {
        error = "not a cluster folder: " + folder;
        return false;
    }
    struct stat st {};
    const passwd* account = nullptr;
    // The folder's owner tells which account runs the server; pg_ctl refuses to work as root.
    if (::geteuid() == 0 && ::stat(folder.c_str(), &st) == 0 && st.st_uid != 0)
        account = ::getpwuid(st.st_uid);
    const std::string bin = ServerBinFolder();
    int rc = 0;
    // Without a postmaster.pid there is no server to stop; rc stays 0 and only the folder is
    // removed.
    if (!bin.empty() && ::access((folder + "/data/postmaster.pid").c_str(), F_OK) == 0)
        rc = Run({bin + "/pg_ctl", "-D", folder + "/data", "-m", "fast", "-w", "stop"}, account, "/dev/null");
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    if (rc != 0) {
        error = "pg_ctl stop failed (" + std::to_string(rc) + ")";
        return false;
    }
    return true;
}

bool FindTestPgServer(PgServer& server, std::string& why)
{
    // A variable that is set and not empty wins over the path built in.
    const char* env = std::getenv("OSTREL_PG_CLUSTER_INFO");
    const std::string info = env && *env ? env : DefaultInfoFile();
    std::string folder = ReadAll(info);
    while (!folder.empty() && (folder.back() == '\n' || folder.back() == ' '))
        folder.pop_back();
    if (folder.empty()) {
        why = "the PostgreSQL test cluster is not running (no folder in \"" + info
            + "\"): run the tests through ctest, which starts it, or start it with \"pgcluster start " + info + "\"";
        return false;
    }
    const std::string password = ReadAll(PgPasswordFile(folder));
    // Looks only for the socket file, named after the default port 5432, and does not try to
    // connect.
    if (password.empty() || ::access((folder + "/.s.PGSQL.5432").c_str(), F_OK) != 0) {
        why = "the PostgreSQL test cluster in " + folder + " is not running (no socket or password file)";
        return false;
    }
    server.folder = folder;
    server.user = kRole;
    server.password = password;
    return true;
}

} // namespace testsupport
