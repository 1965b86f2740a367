#pragma once

// The text database section's work without its widgets: storing a device's
// database settings, creating its database and capture table, testing the
// connection and compacting a database file. The page supplies the message
// boxes and the check for the running capture program; tests supply their
// own and run the flows against real SQLite files and a PostgreSQL server.

#include <functional>
#include <string>

class CPradonExt;
class CRovennaExt;
namespace textdb {
class CAdoConnection;
}

namespace textcapture {

// Database kinds as the section's list numbers them.
enum EDatabaseKind { DB_NONE = 0, DB_ACCESS = 1, DB_SQLSERVER = 2, DB_SQLSERVER2005 = 3 };

struct tagDATABASEFIELDS {
    int nKind = DB_NONE;
    std::string strPath;     // kind 1: the folder
    std::string strServer;   // kinds 2/3
    std::string strName;
    std::string strUser;
    std::string strPassword;
};

struct tagDATABASEUI {
    std::function<void(const std::string& text)> fnMessage;  // an OK box
    std::function<bool(const std::string& text)> fnAskYesNo; // true = Yes
    std::function<bool()> fnCaptureRunning;                  // the capture program's window exists
};

// The section's texts.
inline constexpr const char* kPathInvalid = "Error, the path name is invalid!!";
inline constexpr const char* kDatabaseQuestion = "A database already exist. Are you sure to create a database newly?";
inline constexpr const char* kTableQuestion = "A table already exist. Are you sure to create a table newly?";
inline constexpr const char* kCreated = "Database is successfully created.";
inline constexpr const char* kCreateFailed = "Error, create a database!!";
inline constexpr const char* kConnectFailed = "Error, connect to a database!!";
inline constexpr const char* kConnected = "Database is successfully connected.";
inline constexpr const char* kInUse = "The database is using now!";
inline constexpr const char* kCompactFailed = "Error, compact a database!!";
inline constexpr const char* kCompacted = "Database is successfully compacted.";

// Which of the section's controls a kind shows: the folder with its Browse
// and Compact buttons (kind 1), the server fields (kinds 2 and 3), the
// Create and Test buttons (any kind but none).
struct tagDATABASEVIEW {
    bool bFolder = false;
    bool bServer = false;
    bool bActions = false;
};
tagDATABASEVIEW ViewForKind(int kind);

class CTextDatabaseFlow {
public:
    // rovenna may be null (then only Pradon keeps the on/off switch).
    CTextDatabaseFlow(CPradonExt& pradon, CRovennaExt* rovenna, tagDATABASEUI ui)
        : m_pradon(pradon), m_pRovenna(rovenna), m_ui(std::move(ui))
    {
    }

    // The device's stored values.
    tagDATABASEFIELDS Load(int device) const;
    // Stores the values; 1 when stored. Kind 1 without an absolute folder
    // shows the path message and stores nothing (0).
    int Store(int device, const tagDATABASEFIELDS& fields);

    // Stores, then creates the database and its capture table, asking before
    // anything existing is replaced. True when created (the message says so).
    bool Create(int device, const tagDATABASEFIELDS& fields);
    // Stores, then connects and opens the capture table.
    bool Test(int device, const tagDATABASEFIELDS& fields);
    // Compacts the kind-1 database file in place.
    bool Compact(int device);

private:
    bool CreateAccess(int device);
    bool CreateServer(int device, const tagDATABASEFIELDS& fields);
    // Probes the capture table; when it exists asks before dropping it. 1
    // created, 0 failed, -1 the user said No.
    int MakeCaptureTable(textdb::CAdoConnection& conn, int kind);
    void Message(const std::string& text) const;
    bool Ask(const std::string& text) const;

    CPradonExt& m_pradon;
    CRovennaExt* m_pRovenna;
    tagDATABASEUI m_ui;
};

} // namespace textcapture
