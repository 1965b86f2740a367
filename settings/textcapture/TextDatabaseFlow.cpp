/*
 * Carries out each database action as a fixed series of steps around the device record held by
 * m_pradon. Store writes the settings, LoadData reads them back, and the connection string, table
 * name and queries are then taken from that record, so this order matters. Create and Test both
 * begin with Store, and a refused folder ends them before any connection is opened. Create then
 * splits by kind, and both branches use MakeCaptureTable to deal with a table that may already
 * exist. Outcomes reach the user through the callbacks in m_ui.
 */
#include "TextDatabaseFlow.h"

#include "PradonExt.h"
#include "RovennaExt.h"
#include "folder/WindowsPath.h"
#include "textdb/Ado.h"
#include "textdb/Compact.h"
#include "textdb/ConnectionString.h"

namespace textcapture {

// A kind out of range shows nothing: 2 gives server fields and actions, while 7 or -1 leaves all
// three flags false.
tagDATABASEVIEW ViewForKind(int kind)
{
    tagDATABASEVIEW v;
    v.bFolder = kind == DB_ACCESS;
    v.bServer = kind == DB_SQLSERVER || kind == DB_SQLSERVER2005;
    v.bActions = kind >= DB_ACCESS && kind <= DB_SQLSERVER2005;
    return v;
}

// Without a callback the text is dropped, so the flow can run with no user interface.
void CTextDatabaseFlow::Message(const std::string& text) const
{
    if (m_ui.fnMessage)
        m_ui.fnMessage(text);
}

// A missing callback counts as No, so nothing is replaced without an answer.
bool CTextDatabaseFlow::Ask(const std::string& text) const { return m_ui.fnAskYesNo && m_ui.fnAskYesNo(text); }

tagDATABASEFIELDS CTextDatabaseFlow::Load(int device) const
{
    tagDATABASEFIELDS f;
    // A device that can't be loaded yields the defaults: DB_NONE and empty strings.
    if (!m_pradon.LoadData(device))
        return f;
    f.nKind = m_pradon.GetDatabaseType();
    f.strPath = m_pradon.DatabasePath();
    f.strServer = m_pradon.DatabaseServer();
    // For Access this value is the database file, as Compact uses it, and not a name the user
    // typed, so it is left empty.
    f.strName = f.nKind == DB_ACCESS ? std::string() : m_pradon.DatabaseName();
    f.strUser = m_pradon.DatabaseUser();
    f.strPassword = m_pradon.DatabasePassword();
    return f;
}

int CTextDatabaseFlow::Store(int device, const tagDATABASEFIELDS& f)
{
    if (device < 0)
        return 0;
    // An unknown kind, such as 7, is stored as DB_NONE and switches the database off.
    const int kind = f.nKind >= DB_NONE && f.nKind <= DB_SQLSERVER2005 ? f.nKind : DB_NONE;
    // The folder is checked before either library changes.
    // A folder on one of the drives ("D:\TextDB"), as the picker stores it,
    // or a native absolute one stored earlier.
    if (kind == DB_ACCESS && (f.strPath.empty() || (f.strPath.front() != '/' && !IsDrivePath(f.strPath)))) {
        Message(kPathInvalid);
        return 0;
    }
    // Both libraries keep an on/off switch, and they are set together so that they agree.
    if (m_pRovenna)
        m_pRovenna->SetUseDatabase(device, kind != DB_NONE ? 1 : 0);
    // The fourth argument holds the folder for Access and the server for the SQL Server kinds;
    // Access has no use for the last three.
    if (kind == DB_NONE)
        m_pradon.SetUseDatabase(device, 0, 0, nullptr, nullptr, nullptr, nullptr);
    else if (kind == DB_ACCESS)
        m_pradon.SetUseDatabase(device, 1, 1, f.strPath.c_str(), nullptr, nullptr, nullptr);
    else
        m_pradon.SetUseDatabase(device, 1, kind, f.strServer.c_str(), f.strName.c_str(), f.strUser.c_str(),
            f.strPassword.c_str());
    return 1;
}

int CTextDatabaseFlow::MakeCaptureTable(textdb::CAdoConnection& conn, int kind)
{
    const std::string table = m_pradon.TableName();
    if (table.empty())
        return 0;
    std::string create(2048, '\0');
    // Cut to the returned length, so a length of 0 leaves an empty string, which is treated as
    // failure below.
    create.resize(size_t(m_pradon.GetCreateQuery(kind, create.data(), 2048)));
    textdb::CAdoRecordset rs;
    // Opening the table is the test for its existence; if that fails, the table is taken as
    // missing and simply created.
    if (rs.Open(&conn, table.c_str(), 2, 3, -1)) {
        rs.Close();
        // -1 differs from failure so that the callers can end without a message after a No.
        if (!Ask(kTableQuestion))
            return -1;
        std::string drop(2048, '\0');
        drop.resize(size_t(m_pradon.GetDropQuery(kind, drop.data(), 2048)));
        // Checked before the transaction, so a drop is never sent without a create to follow it.
        if (drop.empty() || create.empty())
            return 0;
        // The old table goes only together with the new one's creation.
        if (!conn.BeginTrans())
            return 0;
        // The first step to fail skips the rest and falls through to the rollback, which keeps the
        // old table.
        if (conn.Execute(drop.c_str()) && conn.Execute(create.c_str()) && conn.CommitTrans())
            return 1;
        conn.RollbackTrans();
        return 0;
    }
    return !create.empty() && conn.Execute(create.c_str()) ? 1 : 0;
}

bool CTextDatabaseFlow::CreateAccess(int device)
{
    // Tells a refusal apart from a failure. It stays false when the library never asks.
    bool declined = false;
    m_pradon.SetAsker([&](const std::string& question) {
        const bool yes = Ask(question);
        declined = !yes;
        return yes;
    });
    const int made = m_pradon.CreateDatabase(device, 1, kDatabaseQuestion);
    // The asker refers to this function's local variable, so it must be removed before returning.
    m_pradon.SetAsker({});
    m_pradon.LoadData(device);
    (void)made;
    if (declined)
        return false;
    textdb::CAdoConnection conn;
    const std::string connection = m_pradon.ConnectionString();
    int created = 0;
    // Success is judged by connecting and making the table, not by the result of CreateDatabase.
    if (!connection.empty() && conn.Connect(connection.c_str())) {
        created = MakeCaptureTable(conn, DB_ACCESS);
        conn.Close();
    }
    // The user declined to replace the table, so neither message fits.
    if (created < 0)
        return false;
    Message(created ? kCreated : kCreateFailed);
    return created == 1;
}

bool CTextDatabaseFlow::CreateServer(int device, const tagDATABASEFIELDS& f)
{
    using textdb::ConnectionPair;
    const int kind = f.nKind;
    // Connects to the server's master database first, because the device's own database may not
    // exist yet.
    const std::string master = "Provider=SQLOLEDB.1;Persist Security Info=False;" + ConnectionPair("User ID", f.strUser)
        + ";" + ConnectionPair("Password", f.strPassword) + ";" + ConnectionPair("Initial Catalog", "master") + ";"
        + ConnectionPair("Data Source", f.strServer);
    int created = 0;
    textdb::CAdoConnection conn;
    if (conn.Connect(master.c_str())) {
        textdb::CAdoRecordset lookup;
        const auto dialect = pradon::CSqlDialect::ForKind(kind);
        if (lookup.OpenQuery(&conn, dialect.DatabaseExistsQuery(), {f.strName})) {
            // IsEOF gives -1 at the end of the records, so no row came back and the name is free.
            const bool missing = lookup.IsEOF() == -1;
            lookup.Close();
            if (missing) {
                std::string sql(2048, '\0');
                sql.resize(size_t(m_pradon.GetCreateDatabaseQuery(kind, f.strName.c_str(), sql.data(), 2048)));
                // Sent alone: the server refuses it inside a batch.
                const bool made = !sql.empty() && conn.Execute(sql.c_str());
                // The same connection object is used again below, so it leaves master before
                // connecting to the device's database.
                conn.Close();
                m_pradon.LoadData(device);
                if (made && conn.Connect(m_pradon.ConnectionString().c_str())) {
                    // A database just made has no capture table, so it is created without a probe
                    // or a question.
                    std::string create(2048, '\0');
                    create.resize(size_t(m_pradon.GetCreateQuery(kind, create.data(), 2048)));
                    created = !create.empty() && conn.Execute(create.c_str()) ? 1 : 0;
                    conn.Close();
                }
            } else {
                conn.Close();
                m_pradon.LoadData(device);
                if (conn.Connect(m_pradon.ConnectionString().c_str())) {
                    // An existing database is kept; only its capture table may be replaced, after
                    // asking.
                    created = MakeCaptureTable(conn, kind);
                    conn.Close();
                }
            }
        } else {
            conn.Close();
        }
    }
    if (created < 0)
        return false;
    Message(created ? kCreated : kCreateFailed);
    return created == 1;
}

bool CTextDatabaseFlow::Create(int device, const tagDATABASEFIELDS& f)
{
    if (device < 0 || f.nKind == DB_NONE || !Store(device, f))
        return false;
    // Reads back what Store has just written, because the connection string and table name come
    // from the loaded record.
    m_pradon.LoadData(device);
    return f.nKind == DB_ACCESS ? CreateAccess(device) : CreateServer(device, f);
}

// The fields are stored even for a test, since the connection is built from the stored record. The
// new values therefore remain after a failed test.
bool CTextDatabaseFlow::Test(int device, const tagDATABASEFIELDS& f)
{
    if (device < 0 || f.nKind == DB_NONE || !Store(device, f))
        return false;
    m_pradon.LoadData(device);
    const std::string connection = m_pradon.ConnectionString();
    textdb::CAdoConnection conn;
    if (connection.empty() || !conn.Connect(connection.c_str())) {
        Message(kConnectFailed);
        return false;
    }
    bool opened = false;
    const std::string table = m_pradon.TableName();
    if (!table.empty()) {
        // The inner scope ends the recordset before its connection is closed.
        textdb::CAdoRecordset rs;
        opened = rs.Open(&conn, table.c_str(), 2, 3, -1);
        rs.Close();
    }
    conn.Close();
    // Success also needs the capture table to open; a reachable database without it gives
    // kConnectFailed.
    Message(opened ? kConnected : kConnectFailed);
    return opened;
}

bool CTextDatabaseFlow::Compact(int device)
{
    // Asked first, so a database the capture program may have open is left untouched.
    if (m_ui.fnCaptureRunning && m_ui.fnCaptureRunning()) {
        Message(kInUse);
        return false;
    }
    m_pradon.LoadData(device);
    // Other kinds have no file, so the name stays empty and ends in kCompactFailed.
    const std::string file = m_pradon.GetDatabaseType() == DB_ACCESS ? m_pradon.DatabaseName() : std::string();
    std::string why;
    if (file.empty() || !textdb::CompactDatabaseInPlace(file, why)) {
        Message(kCompactFailed);
        return false;
    }
    Message(kCompacted);
    return true;
}

} // namespace textcapture
