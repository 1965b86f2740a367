/*
 * Runs SQL against SQLite or PostgreSQL behind one connection class and one recordset class, with
 * errors given as COM-style codes. The provider in the connection string picks the engine, and
 * later calls branch on which native handle is set. A recordset borrows the connection's handle,
 * runs its statement while opening and then stands on the first row, if there is one. Failures end
 * in a Fail method, which stores the last error and returns false; connecting also reports it
 * through the shared sink, while statements only record it.
 */
#include "textdb/Ado.h"

#include "textdb/ConnectionString.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <mutex>

namespace textdb {
namespace {

// Guards g_sink, which any thread may replace while another reports an error.
std::mutex g_sinkLock;
ComErrorSink g_sink;

// Stands in for the system's message table: the codes this layer produces
// and the common ones a caller may meet.
const std::map<uint32_t, const char*>& MeaningTable()
{
    static const std::map<uint32_t, const char*> table{
        {0x80004005, "Unspecified error"},
        {0x80004001, "Not implemented"},
        {0x80070057, "The parameter is incorrect."},
        {0x8007000E, "Not enough storage is available to complete this operation."},
        {0x80040E14, "One or more errors occurred during processing of command."},
        {0x80040E37, "The table does not exist."},
        {0x80040E4D, "Authentication failed."},
        {0x800A0E78, "Operation is not allowed when the object is closed."},
        {0x800A0E7A, "Provider cannot be found. It may not be properly installed."},
        {0x800A0BB9, "Arguments are of the wrong type, are out of acceptable range, or are in conflict with one another."},
    };
    return table;
}

// The character goes through unsigned char because tolower is undefined for negative values, which
// bytes above 127 would be where char is signed.
std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// libpq ends its messages with a line break, which would spoil the one-line description. A null
// text becomes an empty one.
std::string PgMessage(const char* text)
{
    std::string s = text ? text : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

// Connection time-out in seconds for both engines.
constexpr int kDefaultTimeoutSeconds = 15;

} // namespace

// The table comes first because its database codes also lie in the dispatch range: 0x80040E14
// would otherwise read as "IDispatch error #3092". A code not listed, such as 0x80040201, gives
// (0x0201 - 0x0200) = 1, hence "IDispatch error #1".
std::string ComErrorMeaning(uint32_t code)
{
    const auto& table = MeaningTable();
    const auto it = table.find(code);
    if (it != table.end())
        return it->second;
    char buf[64];
    if (code >= 0x80040200 && code <= 0x8004FFFF && (code & 0xFFFF) != 0x0200) {
        std::snprintf(buf, sizeof buf, "IDispatch error #%d", int((code - 0x200) & 0xFFFF));
        return buf;
    }
    std::snprintf(buf, sizeof buf, "Unknown error 0x%0lX", static_cast<unsigned long>(code));
    return buf;
}

std::string FormatComError(const ComError& error)
{
    char code[32];
    std::snprintf(code, sizeof code, "%08lx", static_cast<unsigned long>(error.code));
    return "Error\n\tCode = " + std::string(code) + "\n\tCode meaning = " + ComErrorMeaning(error.code)
        + "\n\tSource = " + error.source + "\n\tDescription = " + error.description + "\n";
}

void ShowComError(const ComError& error, bool show)
{
    const std::string text = FormatComError(error);
    if (!show)
        return;
    // The sink is copied under the lock and called after it is released, so a sink may itself call
    // SetComErrorSink without a deadlock.
    ComErrorSink sink;
    {
        std::lock_guard<std::mutex> lock(g_sinkLock);
        sink = g_sink;
    }
    if (sink)
        sink(text);
    else
        std::fputs(text.c_str(), stderr);
}

// Returns the former sink, so a caller can put it back later. An empty sink sends errors to
// stderr.
ComErrorSink SetComErrorSink(ComErrorSink sink)
{
    std::lock_guard<std::mutex> lock(g_sinkLock);
    std::swap(g_sink, sink);
    return sink;
}

// Doubling inner quotes keeps the whole text one identifier: a"b becomes "a""b", and blanks or
// keywords in it lose their meaning.
std::string QuoteSqlIdentifier(const std::string& name)
{
    std::string out = "\"";
    for (char c : name) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + "\"";
}

// ---------------------------------------------------------------- connection

CAdoConnection::CAdoConnection() = default;

CAdoConnection::~CAdoConnection() { Release(); }

// Clearing the pointers makes a second call harmless. sqlite3_close_v2 tolerates statements that
// are still open and frees the database once the last one is finalized, so a recordset may be
// closed after its connection.
void CAdoConnection::Release()
{
    if (m_sqlite)
        sqlite3_close_v2(m_sqlite);
    if (m_pg)
        PQfinish(m_pg);
    m_sqlite = nullptr;
    m_pg = nullptr;
    m_engine = Engine::None;
}

bool CAdoConnection::Fail(uint32_t code, const std::string& description, bool show)
{
    m_lastError.code = code;
    // The source is taken from the engine chosen so far, which is why the two connect methods set
    // m_engine before anything can fail.
    m_lastError.source = m_engine == Engine::SQLite ? "SQLite"
        : m_engine == Engine::PostgreSQL            ? "PostgreSQL"
                                                    : "ADODB.Connection";
    m_lastError.description = description;
    ShowComError(m_lastError, show);
    return false;
}

bool CAdoConnection::Connect(const char* connectionString)
{
    // The old connection goes first, so a failed Connect leaves the object closed and not on its
    // former database.
    Release();
    ConnectionParts parts;
    std::string why;
    if (!connectionString || !ParseConnectionString(connectionString, parts, why))
        return Fail(kErrConnect, "The connection string is not valid: " + (connectionString ? why : "none given") + ".",
            true);
    const std::string provider = Lower(ConnectionValue(parts, "provider"));
    const std::string timeout = ConnectionValue(parts, "connect timeout");
    // The provider names are mapped, not loaded: the Jet provider leads to SQLite with the data
    // source as file path, and SQLOLEDB leads to PostgreSQL.
    if (provider == "microsoft.jet.oledb.4.0")
        return ConnectSQLite(ConnectionValue(parts, "data source"));
    if (provider == "sqloledb" || provider == "sqloledb.1") {
        std::string user = ConnectionValue(parts, "user id");
        if (user.empty())
            user = ConnectionValue(parts, "uid");
        std::string password = ConnectionValue(parts, "password");
        if (password.empty())
            password = ConnectionValue(parts, "pwd");
        return ConnectPostgreSQL(ConnectionValue(parts, "data source"), ConnectionValue(parts, "initial catalog"), user,
            password, timeout);
    }
    return Fail(kErrProvider, "Provider cannot be found. It may not be properly installed.", true);
}

bool CAdoConnection::ConnectSQLite(const std::string& path)
{
    m_engine = Engine::SQLite;
    if (path.empty())
        return Fail(kErrConnect, "No database file is named.", true);
    // Read-write without create: a missing file is an error, as it was for
    // the file databases this stands in for.
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails; it carries the message and
        // still has to be closed. Without one, only the result code can be put into words. The
        // text is copied before the close.
        const std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        return Fail(kErrConnect, msg, true);
    }
    // A locked database is retried for up to 15000 ms before a statement fails as busy.
    sqlite3_busy_timeout(db, kDefaultTimeoutSeconds * 1000);
    // A file that is not a database opens; the first read tells.
    char* err = nullptr;
    if (sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, &err) != SQLITE_OK) {
        const std::string msg = err ? err : "unreadable database";
        sqlite3_free(err);
        sqlite3_close_v2(db);
        return Fail(kErrConnect, msg, true);
    }
    // Stored only after the test read, so IsOpen cannot report a file that proved unreadable.
    m_sqlite = db;
    return true;
}

bool CAdoConnection::ConnectPostgreSQL(const std::string& dataSource, const std::string& catalog,
    const std::string& user, const std::string& password, const std::string& timeout)
{
    m_engine = Engine::PostgreSQL;
    // Data Source: "host", "host,port", "host:port", "host\instance" (the
    // instance has no meaning here) or a socket folder.
    std::string host = dataSource, port;
    // "box\one" becomes "box". A socket folder, known by its leading slash, is left as it is.
    if (const size_t bs = host.find('\\'); bs != std::string::npos && host.front() != '/')
        host.resize(bs);
    if (host.empty() || host.front() != '/') {
        size_t sep = host.find(',');
        // A colon separates a port only when it is the sole one, so "db1:5433" splits into host
        // and port while an IPv6 address such as "::1" stays whole. A comma takes precedence.
        if (sep == std::string::npos && std::count(host.begin(), host.end(), ':') == 1)
            sep = host.find(':');
        if (sep != std::string::npos) {
            port = host.substr(sep + 1);
            host.resize(sep);
        }
    } else if (const size_t comma = host.rfind(','); comma != std::string::npos) {
        port = host.substr(comma + 1);
        host.resize(comma);
    }
    if (host == "(local)" || host == ".")
        host = "localhost";
    std::string dbname = catalog;
    // PostgreSQL has no "master"; its usual maintenance database "postgres" takes that place, and
    // also serves when no catalogue is named.
    if (Lower(dbname) == "master" || dbname.empty())
        dbname = "postgres";
    const std::string connectTimeout = timeout.empty() ? std::to_string(kDefaultTimeoutSeconds) : timeout;

    std::vector<const char*> keys, values;
    // Empty values are left out, so libpq applies its own defaults to them. Keys and values are
    // pushed together because libpq pairs them by index.
    auto add = [&](const char* k, const std::string& v) {
        if (!v.empty()) {
            keys.push_back(k);
            values.push_back(v.c_str());
        }
    };
    add("host", host);
    add("port", port);
    add("dbname", dbname);
    add("user", user);
    add("password", password);
    add("connect_timeout", connectTimeout);
    add("application_name", std::string("ostrel"));
    // libpq finds the end of the list by a null key.
    keys.push_back(nullptr);
    values.push_back(nullptr);
    // expand_dbname 0: the catalogue name is a name, never a connection text.
    PGconn* conn = PQconnectdbParams(keys.data(), values.data(), 0);
    if (!conn)
        return Fail(kErrConnect, "out of memory", true);
    // A refused connection still yields an object, which holds the message and must be finished.
    // Only a lack of memory gives null.
    if (PQstatus(conn) != CONNECTION_OK) {
        const std::string msg = PgMessage(PQerrorMessage(conn));
        PQfinish(conn);
        return Fail(kErrConnect, msg, true);
    }
    PQsetClientEncoding(conn, "UTF8");
    m_pg = conn;
    return true;
}

// Rows that the statement returns are dropped; a caller who wants them uses a recordset. Both
// engines accept several statements separated by semicolons here.
bool CAdoConnection::Execute(const char* sql, long /*options*/)
{
    if (!IsOpen())
        return Fail(kErrNoConnection, "Operation is not allowed when the object is closed.", false);
    if (!sql)
        return Fail(kErrStatement, "No statement given.", false);
    if (m_sqlite) {
        char* err = nullptr;
        if (sqlite3_exec(m_sqlite, sql, nullptr, nullptr, &err) != SQLITE_OK) {
            const std::string msg = err ? err : sqlite3_errmsg(m_sqlite);
            sqlite3_free(err);
            return Fail(kErrStatement, msg, false);
        }
        return true;
    }
    PGresult* res = PQexec(m_pg, sql);
    const ExecStatusType st = PQresultStatus(res);
    const bool ok = st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK || st == PGRES_EMPTY_QUERY;
    const std::string msg = ok ? std::string() : PgMessage(PQresultErrorMessage(res));
    PQclear(res);
    // The result may carry no text, for instance when libpq could not allocate one and returned
    // null, so the connection's own message is used instead.
    if (!ok)
        return Fail(kErrStatement, msg.empty() ? PgMessage(PQerrorMessage(m_pg)) : msg, false);
    return true;
}

bool CAdoConnection::IsOpen() const
{
    if (m_sqlite)
        return true;
    // PQstatus gives the state libpq last saw and asks nothing of the server, so a lost link shows
    // only after an operation has failed on it.
    return m_pg && PQstatus(m_pg) == CONNECTION_OK;
}

void CAdoConnection::Close()
{
    if (IsOpen())
        Release();
}

// Transactions are plain statements to both engines, so their failures arrive through Execute.
// They do not nest: SQLite rejects a second BEGIN, while PostgreSQL only warns.
bool CAdoConnection::BeginTrans() { return Execute("BEGIN"); }
bool CAdoConnection::CommitTrans() { return Execute("COMMIT"); }
bool CAdoConnection::RollbackTrans() { return Execute("ROLLBACK"); }

// ----------------------------------------------------------------- recordset

CAdoRecordset::CAdoRecordset() = default;

CAdoRecordset::~CAdoRecordset() { Close(); }

bool CAdoRecordset::Fail(uint32_t code, const std::string& description)
{
    m_lastError.code = code;
    m_lastError.source = !m_connection ? "ADODB.Recordset"
        : m_connection->GetEngine() == CAdoConnection::Engine::SQLite ? "SQLite"
                                                                      : "PostgreSQL";
    m_lastError.description = description;
    ShowComError(m_lastError, false);
    return false;
}

// Works in any state, including when nothing is open. m_connection is kept, because Run closes
// before it calls Fail, and Fail reads the engine from it.
void CAdoRecordset::Close()
{
    if (m_stmt)
        sqlite3_finalize(m_stmt);
    if (m_result)
        PQclear(m_result);
    m_stmt = nullptr;
    m_result = nullptr;
    m_sqliteRow = false;
    m_row = 0;
}

// The three unnamed arguments are ignored. At most one row is fetched, enough to show that the
// table exists and what its columns are; OpenQuery is the way to read more.
bool CAdoRecordset::Open(CAdoConnection* connection, const char* source, int, int, long)
{
    m_connection = connection;
    Close();
    if (!source || !*source)
        return Fail(kErrStatement, "No source given.");
    // The source is a name typed by a person (the user-table editor's Test and
    // Create): whatever words it begins with, it is quoted, never run.
    return Run(connection, "SELECT * FROM " + QuoteSqlIdentifier(source) + " LIMIT 1", {});
}

// The values travel apart from the statement, as text and in order, so quotes inside them need no
// escaping.
bool CAdoRecordset::OpenQuery(CAdoConnection* connection, const std::string& sql,
    const std::vector<std::string>& params)
{
    m_connection = connection;
    Close();
    return Run(connection, sql, params);
}

// Callers must have called Close first, since m_stmt and m_result are overwritten here. The
// statement is executed at once, so its errors appear on opening and IsEOF can answer straight
// away.
bool CAdoRecordset::Run(CAdoConnection* connection, const std::string& sql, const std::vector<std::string>& params)
{
    if (!connection || !connection->IsOpen())
        return Fail(kErrNoConnection, "Operation is not allowed when the object is closed.");
    if (connection->m_sqlite) {
        sqlite3* db = connection->m_sqlite;
        // SQLite accepts blank or comment-only text but gives no statement for it, hence the extra
        // null test. Only the first statement in the text is compiled.
        if (sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &m_stmt, nullptr) != SQLITE_OK || !m_stmt) {
            const std::string msg = m_stmt ? sqlite3_errmsg(db) : (sqlite3_errcode(db) == SQLITE_OK ? "empty statement" : sqlite3_errmsg(db));
            Close();
            return Fail(kErrStatement, msg);
        }
        // SQLite would treat an unbound parameter as NULL without complaint, so a wrong count is
        // refused here.
        if (int(params.size()) != sqlite3_bind_parameter_count(m_stmt)) {
            Close();
            return Fail(kErrStatement, "The number of values does not match the statement.");
        }
        // SQLite numbers parameters from 1. SQLITE_TRANSIENT makes it copy each value, because
        // MoveNext goes on stepping after params may be gone.
        for (size_t i = 0; i < params.size(); ++i)
            sqlite3_bind_text(m_stmt, int(i + 1), params[i].data(), int(params[i].size()), SQLITE_TRANSIENT);
        const int rc = sqlite3_step(m_stmt);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            const std::string msg = sqlite3_errmsg(db);
            Close();
            return Fail(kErrStatement, msg);
        }
        // SQLITE_DONE at the first step means no rows, or a statement that returns none; the open
        // succeeds and the recordset is at its end.
        m_sqliteRow = rc == SQLITE_ROW;
        return true;
    }
    std::vector<const char*> values;
    std::vector<int> lengths;
    for (const auto& p : params) {
        values.push_back(p.c_str());
        lengths.push_back(int(p.size()));
    }
    // The null types let the server infer each parameter's type, and the final 0 asks for results
    // as text, which GetString relies on.
    m_result = PQexecParams(connection->m_pg, sql.c_str(), int(params.size()), nullptr, values.data(), lengths.data(),
        nullptr, 0);
    const ExecStatusType st = PQresultStatus(m_result);
    if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK) {
        std::string msg = PgMessage(PQresultErrorMessage(m_result));
        if (msg.empty())
            msg = PgMessage(PQerrorMessage(connection->m_pg));
        Close();
        return Fail(kErrStatement, msg);
    }
    m_row = 0;
    return true;
}

// Only 0 means a row is available: the end of the rows is -1 and a recordset with nothing open is
// 1, so test against 0.
int CAdoRecordset::IsEOF() const
{
    if (m_stmt)
        return m_sqliteRow ? 0 : -1;
    if (m_result)
        return m_row < PQntuples(m_result) ? 0 : -1;
    return 1;
}

bool CAdoRecordset::MoveNext()
{
    if (m_stmt) {
        // Stepping a finished statement again would make SQLite run it from the start, so the end
        // is remembered in m_sqliteRow.
        if (!m_sqliteRow)
            return false;
        m_sqliteRow = sqlite3_step(m_stmt) == SQLITE_ROW;
        return m_sqliteRow;
    }
    // PostgreSQL's whole result is already in memory and only the index moves. With three rows,
    // the calls take m_row to 1 and 2 (true), then 3 (false), where it stays.
    if (m_result && m_row < PQntuples(m_result))
        return ++m_row < PQntuples(m_result);
    return false;
}

// A database NULL, an empty text, a wrong column and a missing row all come back as an empty
// string.
std::string CAdoRecordset::GetString(int column) const
{
    if (IsEOF() != 0 || column < 0 || column >= GetColumnCount())
        return {};
    if (m_stmt) {
        const auto* text = sqlite3_column_text(m_stmt, column);
        // The length is asked for after the text, because sqlite3_column_text may convert the
        // value and so change its size. Using the length keeps NUL bytes inside the value.
        return text ? std::string(reinterpret_cast<const char*>(text), size_t(sqlite3_column_bytes(m_stmt, column)))
                    : std::string();
    }
    if (PQgetisnull(m_result, m_row, column))
        return {};
    return std::string(PQgetvalue(m_result, m_row, column), size_t(PQgetlength(m_result, m_row, column)));
}

int CAdoRecordset::GetColumnCount() const
{
    if (m_stmt)
        return sqlite3_column_count(m_stmt);
    if (m_result)
        return PQnfields(m_result);
    return 0;
}

// Names belong to the statement and not to a row, so they are available for an empty result too.
std::string CAdoRecordset::GetColumnName(int column) const
{
    if (column < 0 || column >= GetColumnCount())
        return {};
    const char* name = m_stmt ? sqlite3_column_name(m_stmt, column) : PQfname(m_result, column);
    return name ? name : "";
}

} // namespace textdb
