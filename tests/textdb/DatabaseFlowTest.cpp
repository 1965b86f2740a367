/*
 * Runs CTextDatabaseFlow against real databases, with message boxes replaced by Boxes, which logs
 * the texts shown and supplies the answers. A flow test builds a CPradonExt and a Boxes, hands
 * boxes.Ui() to the flow, makes a call, and then compares the exact list of messages and what is
 * on disk or on the server. Access cases work on files below testsupport::Root(), while the server
 * cases run once per kind against a PgServer. The logs pile up across calls, so a test clears them
 * between steps when it wants to see one call's messages alone.
 */
#include "TextDbSupport.h"

#include "PradonExt.h"
#include "RovennaExt.h"
#include "TempRoot.h"
#include "TextDatabaseFlow.h"
#include "textdb/Ado.h"
#include "textdb/Compact.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace textcapture;
using namespace textdbtest;
namespace fs = std::filesystem;

namespace {

// Reads in binary mode so that two results can be compared byte for byte. A file that cannot be
// opened gives an empty string, not an error.
std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Message boxes that record what they showed and answer as told.
struct Boxes {
    std::vector<std::string> shown;
    std::vector<std::string> asked;
    std::vector<bool> answers; // one per question; Yes when they run out
    // Read through the callback at the moment the flow asks, so a test can flip it after the flow
    // has been built.
    bool captureRunning = false;
    // Not wired into Ui(): the connection's own reports gather here, apart from the flow's
    // messages in shown.
    CapturedReports reports;

    // The callbacks hold this object's address, so the Boxes must stay where it is and outlive the
    // flow that received them.
    tagDATABASEUI Ui()
    {
        tagDATABASEUI ui;
        ui.fnMessage = [this](const std::string& t) { shown.push_back(t); };
        ui.fnAskYesNo = [this](const std::string& t) {
            asked.push_back(t);
            if (answers.empty())
                return true;
            // front() of a vector<bool> is a proxy into the vector, so the value is copied out
            // before erase shifts the elements. With answers = {false} the first question gets No
            // and the second, finding the list empty, gets Yes.
            const bool a = answers.front();
            answers.erase(answers.begin());
            return a;
        };
        ui.fnCaptureRunning = [this] { return captureRunning; };
        return ui;
    }
};

// The path is the folder alone; the file name inside it comes from CPradonExt::AccessFileName and
// the device number.
tagDATABASEFIELDS AccessIn(const std::string& folder)
{
    tagDATABASEFIELDS f;
    f.nKind = DB_ACCESS;
    f.strPath = folder;
    return f;
}

TEST(DatabaseView, KindsShowTheirControls)
{
    EXPECT_FALSE(ViewForKind(DB_NONE).bActions);
    EXPECT_FALSE(ViewForKind(DB_NONE).bFolder);
    EXPECT_FALSE(ViewForKind(DB_NONE).bServer);
    EXPECT_TRUE(ViewForKind(DB_ACCESS).bFolder);
    EXPECT_FALSE(ViewForKind(DB_ACCESS).bServer);
    for (int kind : {DB_SQLSERVER, DB_SQLSERVER2005}) {
        EXPECT_TRUE(ViewForKind(kind).bServer);
        EXPECT_FALSE(ViewForKind(kind).bFolder);
        EXPECT_TRUE(ViewForKind(kind).bActions);
    }
}

TEST(DatabaseFlow, NoneStoresUseZeroInBothLibraries)
{
    CPradonExt pradon;
    CRovennaExt rovenna;
    Boxes boxes;
    CTextDatabaseFlow flow(pradon, &rovenna, boxes.Ui());
    // A nonzero type is stored first, so that the zero read back later shows a reset and not just
    // the initial state.
    ASSERT_EQ(flow.Store(1, AccessIn(testsupport::Root())), 1);
    EXPECT_EQ(pradon.GetDatabaseTypeEx(1), 1);
    tagDATABASEFIELDS none;
    ASSERT_EQ(flow.Store(1, none), 1);
    EXPECT_EQ(pradon.GetDatabaseTypeEx(1), 0);
    EXPECT_EQ(rovenna.GetUseDatabase(1), 0);
    // A negative device number is refused with 0.
    EXPECT_EQ(flow.Store(-1, none), 0);
}

TEST(DatabaseFlow, AccessWithoutAFolderShowsThePathMessageAndCreatesNothing)
{
    CPradonExt pradon;
    Boxes boxes;
    CTextDatabaseFlow flow(pradon, nullptr, boxes.Ui());
    // The relative folder matters as much as the empty one: if accepted, it would be created below
    // the working directory, which the last check rules out.
    for (const std::string folder : {"", "relative/dir"}) {
        boxes.shown.clear();
        EXPECT_FALSE(flow.Create(1, AccessIn(folder)));
        EXPECT_EQ(boxes.shown, std::vector<std::string>{kPathInvalid});
        EXPECT_EQ(pradon.GetDatabaseTypeEx(1), 0) << "nothing stored";
    }
    EXPECT_FALSE(fs::exists("relative"));
}

TEST(DatabaseFlow, AccessCreateRecreateAndNo)
{
    CPradonExt pradon;
    Boxes boxes;
    CTextDatabaseFlow flow(pradon, nullptr, boxes.Ui());
    const std::string folder = testsupport::Root() + "/db";
    fs::create_directories(folder);
    // No file exists yet, so nothing is asked and the single message is the success text.
    ASSERT_TRUE(flow.Create(1, AccessIn(folder)));
    EXPECT_EQ(boxes.shown, std::vector<std::string>{kCreated});
    EXPECT_TRUE(boxes.asked.empty());
    const std::string file = folder + "/" + CPradonExt::AccessFileName(1);
    ASSERT_TRUE(fs::exists(file));

    // Again with Yes: a fresh file with its table.
    boxes.shown.clear();
    // The answers list is empty here, so the question falls back to Yes.
    ASSERT_TRUE(flow.Create(1, AccessIn(folder)));
    EXPECT_EQ(boxes.asked, std::vector<std::string>{kDatabaseQuestion});
    EXPECT_EQ(boxes.shown, std::vector<std::string>{kCreated});

    // No: no result message and the file as it was.
    boxes.shown.clear();
    boxes.asked.clear();
    boxes.answers = {false};
    const std::string before = Slurp(file);
    // Create returns false for a No just as for a failure; the empty message list is what tells
    // the two apart.
    EXPECT_FALSE(flow.Create(1, AccessIn(folder)));
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(Slurp(file), before);

    // Test finds the table.
    boxes.shown.clear();
    EXPECT_TRUE(flow.Test(1, AccessIn(folder)));
    EXPECT_EQ(boxes.shown, std::vector<std::string>{kConnected});
}

TEST(DatabaseFlow, AccessTestWithoutTheFileReportsTheConnection)
{
    CPradonExt pradon;
    Boxes boxes;
    CTextDatabaseFlow flow(pradon, nullptr, boxes.Ui());
    // Device 2 has had no Create, so its file is missing.
    EXPECT_FALSE(flow.Test(2, AccessIn(testsupport::Root())));
    EXPECT_EQ(boxes.shown, std::vector<std::string>{kConnectFailed});
    EXPECT_EQ(boxes.reports.texts.size(), 1u) << "the connection's own report first";
    // SQLite creates a missing file on a default open, so this makes sure that testing a
    // connection leaves nothing behind.
    EXPECT_FALSE(fs::exists(testsupport::Root() + "/" + CPradonExt::AccessFileName(2)));
}

tagDATABASEFIELDS ServerFields(const testsupport::PgServer& server, const std::string& name, int kind)
{
    tagDATABASEFIELDS f;
    f.nKind = kind;
    f.strServer = server.folder;
    f.strName = name;
    f.strUser = server.user;
    f.strPassword = server.password;
    return f;
}

// The parameter is the database kind, passed on to ServerFields.
class ServerFlow : public ::testing::TestWithParam<int> {};

TEST_P(ServerFlow, CreatesTheDatabaseThenAsksAboutTheTable)
{
    testsupport::PgServer server;
    ASSERT_TRUE(Server(server));
    // The name mixes a space, both quote characters, a closing bracket and a semicolon, so it
    // breaks any statement that pastes it in unquoted. The false leaves the database uncreated, as
    // Create has to make it.
    ScopedPgDatabase db(server, UniqueDatabaseName(" it's \"q\" ]; x"), false);
    CPradonExt pradon;
    Boxes boxes;
    CTextDatabaseFlow flow(pradon, nullptr, boxes.Ui());
    const auto fields = ServerFields(server, db.Name(), GetParam());
    ASSERT_TRUE(flow.Create(3, fields));
    EXPECT_EQ(boxes.shown, std::vector<std::string>{kCreated});
    EXPECT_TRUE(boxes.asked.empty());
    boxes.shown.clear();
    EXPECT_TRUE(flow.Test(3, fields));
    EXPECT_EQ(boxes.shown, std::vector<std::string>{kConnected});

    // Existing database and table: the table question; No stops silently.
    boxes.shown.clear();
    boxes.answers = {false};
    EXPECT_FALSE(flow.Create(3, fields));
    EXPECT_EQ(boxes.asked, std::vector<std::string>{kTableQuestion});
    EXPECT_TRUE(boxes.shown.empty());
    // The No above was used up by its question, so the answer is set afresh.
    boxes.answers = {true};
    EXPECT_TRUE(flow.Create(3, fields));
    EXPECT_EQ(boxes.shown, std::vector<std::string>{kCreated});

    // The loaded values are those stored.
    const auto loaded = flow.Load(3);
    EXPECT_EQ(loaded.nKind, GetParam());
    EXPECT_EQ(loaded.strName, db.Name());
    EXPECT_EQ(loaded.strPassword, server.password);
}

TEST_P(ServerFlow, ExistingDatabaseWithoutTheTableGetsItWithoutAQuestion)
{
    testsupport::PgServer server;
    ASSERT_TRUE(Server(server));
    ScopedPgDatabase db(server, UniqueDatabaseName());
    // The database is there but empty, which separates this case from the one where the table
    // exists and a question is due.
    ASSERT_TRUE(db.Created());
    CPradonExt pradon;
    Boxes boxes;
    CTextDatabaseFlow flow(pradon, nullptr, boxes.Ui());
    ASSERT_TRUE(flow.Create(4, ServerFields(server, db.Name(), GetParam())));
    EXPECT_TRUE(boxes.asked.empty());
    // A separate connection looks for the table, so the result does not rest on the flow's own
    // report.
    textdb::CAdoConnection conn;
    ASSERT_TRUE(conn.Connect(db.ConnectionString().c_str()));
    textdb::CAdoRecordset rs;
    EXPECT_TRUE(rs.Open(&conn, CPradonExt::kCaptureTable));
}

TEST_P(ServerFlow, WrongPasswordFailsWithTheReportAndTheMessage)
{
    testsupport::PgServer server;
    ASSERT_TRUE(Server(server));
    CPradonExt pradon;
    Boxes boxes;
    CTextDatabaseFlow flow(pradon, nullptr, boxes.Ui());
    auto fields = ServerFields(server, UniqueDatabaseName(), GetParam());
    fields.strPassword = "not it";
    EXPECT_FALSE(flow.Create(5, fields));
    EXPECT_EQ(boxes.shown, std::vector<std::string>{kCreateFailed});
    boxes.shown.clear();
    EXPECT_FALSE(flow.Test(5, fields));
    EXPECT_EQ(boxes.shown, std::vector<std::string>{kConnectFailed});
    // Create and Test add one report each. The count is asserted first because the loop below
    // would pass on an empty list without checking anything.
    ASSERT_EQ(boxes.reports.texts.size(), 2u);
    // Reports may be shown to the user, so the password that was tried must not appear in them.
    for (const auto& t : boxes.reports.texts)
        EXPECT_EQ(t.find("not it"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ServerFlow, ::testing::Values(2, 3));

TEST(DatabaseFlow, CompactRefusedWhileCaptureRunsAndDoneOtherwise)
{
    CPradonExt pradon;
    Boxes boxes;
    CTextDatabaseFlow flow(pradon, nullptr, boxes.Ui());
    const std::string folder = testsupport::Root();
    ASSERT_TRUE(flow.Create(1, AccessIn(folder)));
    const std::string file = folder + "/" + CPradonExt::AccessFileName(1);
    {
        // Writes 3000 rows of 300 characters, about 900,000 bytes, and deletes them again. SQLite
        // keeps the freed pages in the file, which gives Compact something to remove. The handle
        // is closed before the file is read, so pending changes are no longer held by this
        // connection.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        sqlite3_exec(db,
            "CREATE TABLE filler (a text);"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < 3000)"
            " INSERT INTO filler SELECT printf('%0300d', i) FROM n; DELETE FROM filler;",
            nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    const std::string before = Slurp(file);
    boxes.shown.clear();
    boxes.captureRunning = true;
    EXPECT_FALSE(flow.Compact(1));
    EXPECT_EQ(boxes.shown, std::vector<std::string>{kInUse});
    EXPECT_EQ(Slurp(file), before) << "byte-identical";
    boxes.shown.clear();
    boxes.captureRunning = false;
    EXPECT_TRUE(flow.Compact(1));
    EXPECT_EQ(boxes.shown, std::vector<std::string>{kCompacted});
    // The refused call left the file unchanged, so before still has the size it had ahead of
    // compacting.
    EXPECT_LT(fs::file_size(file), before.size());
    // Compacting rewrites the file, and the engine type has to come through that as 2.
    EXPECT_EQ(textdb::GetJetEngineType(file.c_str()), 2);
    // A server kind has nothing to compact.
    boxes.shown.clear();
    tagDATABASEFIELDS server;
    server.nKind = DB_SQLSERVER;
    // Replaces the Access setting of device 1 while its file is still on disk, so the failure
    // follows from the stored kind and not from a missing file.
    flow.Store(1, server);
    EXPECT_FALSE(flow.Compact(1));
    EXPECT_EQ(boxes.shown, std::vector<std::string>{kCompactFailed});
}

} // namespace
