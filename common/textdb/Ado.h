#pragma once

// The database layer of the text-capture setup: a connection opened from an
// OLE DB style connection string and a recordset over it, each turning every
// failure into a FALSE result. "Microsoft.Jet.OLEDB.4.0" strings open SQLite
// files; "SQLOLEDB" strings open PostgreSQL through libpq. Only a failed
// Connect reports to the user, through the sink set with SetComErrorSink.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct pg_conn;
struct pg_result;

namespace textdb {

// Codes the layer reports, in the form the error report prints.
constexpr uint32_t kErrConnect = 0x80004005;   // the connection could not be made
constexpr uint32_t kErrStatement = 0x80040E14; // a statement failed
constexpr uint32_t kErrProvider = 0x800A0E7A;  // no provider of that name
constexpr uint32_t kErrNoConnection = 0x800A0E78; // operation on a closed connection

struct ComError {
    uint32_t code = 0;
    std::string source;      // "SQLite", "PostgreSQL" or "ADODB.Connection"
    std::string description; // the engine's message; never the connection string
};

// The meaning line of the report for a code: our table first, then the
// dispatch rule, then "Unknown error 0x…".
std::string ComErrorMeaning(uint32_t code);
// The whole report text, line by line.
std::string FormatComError(const ComError& error);
// Builds the report; hands it to the sink when show is true.
void ShowComError(const ComError& error, bool show);

using ComErrorSink = std::function<void(const std::string& text)>;
// The program's message box (Harnix sets its own); returns the previous one.
ComErrorSink SetComErrorSink(ComErrorSink sink);

class CAdoConnection {
public:
    CAdoConnection();
    virtual ~CAdoConnection();
    CAdoConnection(const CAdoConnection&) = delete;
    CAdoConnection& operator=(const CAdoConnection&) = delete;

    // Releases any open connection first; a failure is reported and FALSE.
    bool Connect(const char* connectionString);
    // Runs SQL text (several statements allowed); silent FALSE on failure.
    bool Execute(const char* sql, long options = -1);
    bool IsOpen() const;
    void Close();

    bool BeginTrans();
    bool CommitTrans();
    bool RollbackTrans();

    enum class Engine { None, SQLite, PostgreSQL };
    Engine GetEngine() const { return m_engine; }
    const ComError& LastError() const { return m_lastError; }

private:
    friend class CAdoRecordset;
    void Release();
    bool Fail(uint32_t code, const std::string& description, bool show);
    bool ConnectSQLite(const std::string& path);
    bool ConnectPostgreSQL(const std::string& dataSource, const std::string& catalog, const std::string& user,
        const std::string& password, const std::string& timeout);

    Engine m_engine = Engine::None;
    sqlite3* m_sqlite = nullptr;
    pg_conn* m_pg = nullptr;
    ComError m_lastError;
};

class CAdoRecordset {
public:
    CAdoRecordset();
    virtual ~CAdoRecordset();
    CAdoRecordset(const CAdoRecordset&) = delete;
    CAdoRecordset& operator=(const CAdoRecordset&) = delete;

    // The source is a table name, always quoted as an identifier: it opens as
    // a one-row query on that table (so a probe costs the same on a full table
    // as on an empty one). SQL text goes through OpenQuery. Silent FALSE on
    // failure.
    bool Open(CAdoConnection* connection, const char* source, int cursorType = 2, int lockType = 3,
        long options = -1);
    // SQL with "?" (SQLite) or "$n" (PostgreSQL) placeholders and values bound
    // to them as text.
    bool OpenQuery(CAdoConnection* connection, const std::string& sql, const std::vector<std::string>& params);
    void Close();
    // -1 at the end, 0 on a row, 1 when nothing is open.
    int IsEOF() const;
    // Moves to the next row; false at the end.
    bool MoveNext();
    // Column text of the current row ("" for NULL or out of range).
    std::string GetString(int column) const;
    int GetColumnCount() const;
    std::string GetColumnName(int column) const;
    const ComError& LastError() const { return m_lastError; }

private:
    bool Fail(uint32_t code, const std::string& description);
    bool Run(CAdoConnection* connection, const std::string& sql, const std::vector<std::string>& params);

    CAdoConnection* m_connection = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
    bool m_sqliteRow = false;
    pg_result* m_result = nullptr;
    int m_row = 0;
    ComError m_lastError;
};

// "x" with inner quotes doubled: the identifier quoting of both engines.
std::string QuoteSqlIdentifier(const std::string& name);

} // namespace textdb
