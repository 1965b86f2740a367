/*
 * Checks that compacting a SQLite database gives a smaller file with the same rows, both as a copy
 * and in place. MakeFragmented builds a file that is mostly unused space, Contents compares rows,
 * and Slurp compares raw bytes where a file must not change at all. Other tests cover journal
 * mode, permissions, missing or foreign files, and a database still in use.
 */
#include "TextDbSupport.h"

#include "TempRoot.h"
#include "textdb/Compact.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

using namespace textdb;
using namespace textdbtest;
namespace fs = std::filesystem;

namespace {

// Gives an empty string when the file cannot be opened, so a missing file and an empty one look
// alike.
std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A database with many rows of which most are deleted again.
std::string MakeFragmented(const std::string& name, bool wal)
{
    const std::string path = testsupport::Root() + "/" + name;
    EXPECT_TRUE(MakeSqliteFile(path, wal));
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    // Writes 5000 rows of 200 digits and keeps those whose id divides by ten, which leaves 500.
    // Deleting frees room inside the file without shrinking it, and that room is what compacting
    // wins back.
    sqlite3_exec(db,
        "CREATE TABLE t (id integer primary key, line text);"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < 5000)"
        " INSERT INTO t SELECT i, printf('%0200d', i) FROM n;"
        "DELETE FROM t WHERE id % 10 <> 0;",
        nullptr, nullptr, nullptr);
    // In WAL mode, closing the last connection moves the log into the main file, so sizes taken
    // afterwards count all rows.
    sqlite3_close(db);
    return path;
}

// Joins all values in id order, each followed by a bar, so row 10 begins "10|000". The result is
// empty when the file cannot be opened or has no table t.
std::string Contents(const std::string& path)
{
    sqlite3* db = nullptr;
    std::string out;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
        sqlite3_exec(
            db, "SELECT id, line FROM t ORDER BY id",
            [](void* p, int n, char** v, char**) {
                for (int i = 0; i < n; ++i)
                    static_cast<std::string*>(p)->append(v[i] ? v[i] : "NULL").append("|");
                // Any other value would make sqlite3_exec stop after this row.
                return 0;
            },
            &out, nullptr);
    // Also needed after a failed open, which usually still hands back a handle; closing a null one
    // does nothing.
    sqlite3_close(db);
    return out;
}

TEST(Compact, ManyDeletedRowsGiveASmallerEqualCopy)
{
    const std::string src = MakeFragmented("text.mdb", false);
    const std::string before = Slurp(src);
    const std::string dst = testsupport::Root() + "/copy.mdb";
    ASSERT_TRUE(CompactAccessDatabase(src.c_str(), dst.c_str()));
    EXPECT_LT(fs::file_size(dst), fs::file_size(src));
    EXPECT_EQ(Contents(dst), Contents(src));
    // Two unreadable files would also compare equal, as two empty strings.
    EXPECT_FALSE(Contents(dst).empty());
    EXPECT_EQ(Slurp(src), before) << "the source is never changed";
    // The answer is 1 for a rollback journal, 2 for WAL and 0 for a file that is no SQLite
    // database.
    EXPECT_EQ(GetJetEngineType(dst.c_str()), 1);
}

TEST(Compact, WalSourceStaysWal)
{
    const std::string src = MakeFragmented("wal.mdb", true);
    ASSERT_EQ(GetJetEngineType(src.c_str()), 2);
    const std::string dst = testsupport::Root() + "/copy.mdb";
    ASSERT_TRUE(CompactAccessDatabase(src.c_str(), dst.c_str()));
    EXPECT_EQ(GetJetEngineType(dst.c_str()), 2);
    EXPECT_EQ(Contents(dst), Contents(src));
}

TEST(Compact, DestinationGoesEvenWhenTheSourceIsMissing)
{
    testsupport::WriteFile("old.dat", "stale");
    const std::string src = testsupport::Root() + "/missing.mdb";
    const std::string dst = testsupport::Root() + "/old.dat";
    EXPECT_FALSE(CompactAccessDatabase(src.c_str(), dst.c_str()));
    // The old destination is lost although nothing replaces it, so callers must not pass a file
    // they still need.
    EXPECT_FALSE(fs::exists(dst));
    EXPECT_FALSE(fs::exists(src)) << "a missing source is not created";
}

TEST(Compact, NullArguments)
{
    EXPECT_FALSE(CompactAccessDatabase(nullptr, "x"));
    EXPECT_EQ(GetJetEngineType(nullptr), 0);
}

TEST(Compact, EngineTypeOfOtherFiles)
{
    testsupport::WriteFile("text.txt", std::string(100, 'a'));
    // These 15 characters are one byte short of the SQLite header string, which ends in a zero
    // byte.
    testsupport::WriteFile("short", "SQLite format 3");
    EXPECT_EQ(GetJetEngineType((testsupport::Root() + "/text.txt").c_str()), 0);
    EXPECT_EQ(GetJetEngineType((testsupport::Root() + "/short").c_str()), 0);
    EXPECT_EQ(GetJetEngineType((testsupport::Root() + "/none").c_str()), 0);
}

TEST(CompactInPlace, ReplacesTheFileKeepingItsModeAndContents)
{
    for (bool wal : {false, true}) {
        const std::string path = MakeFragmented(wal ? "w.mdb" : "r.mdb", wal);
        // Set by hand so that a replacement with default permissions shows up: under the common
        // umask 022 it would be 0644.
        ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
        const std::string contents = Contents(path);
        const auto sizeBefore = fs::file_size(path);
        std::string error;
        ASSERT_TRUE(CompactDatabaseInPlace(path, error)) << error;
        EXPECT_LT(fs::file_size(path), sizeBefore);
        EXPECT_EQ(Contents(path), contents);
        EXPECT_EQ(GetJetEngineType(path.c_str()), wal ? 2 : 1);
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        // The mask drops the file type bits, turning 0100640 into 0640.
        EXPECT_EQ(st.st_mode & 0777, 0640u);
    }
    for (const auto& e : fs::directory_iterator(testsupport::Root()))
        EXPECT_EQ(e.path().filename().string().find(".compact-"), std::string::npos) << "no copy left behind";
}

TEST(CompactInPlace, FailureLeavesTheDatabaseWhole)
{
    // Not a database: refused before anything is written.
    testsupport::WriteFile("junk.mdb", std::string(4096, 'j'));
    std::string error;
    EXPECT_FALSE(CompactDatabaseInPlace(testsupport::Root() + "/junk.mdb", error));
    EXPECT_EQ(testsupport::ReadFile("junk.mdb"), std::string(4096, 'j'));
    EXPECT_FALSE(CompactDatabaseInPlace(testsupport::Root() + "/none.mdb", error));
    EXPECT_FALSE(fs::exists(testsupport::Root() + "/none.mdb"));

    // A folder where the copy cannot be made (read-only): the file stays.
    if (::geteuid() != 0) {
        fs::create_directories(testsupport::Root() + "/ro");
        const std::string path = testsupport::Root() + "/ro/text.mdb";
        ASSERT_TRUE(MakeSqliteFile(path));
        const std::string before = Slurp(path);
        ::chmod((testsupport::Root() + "/ro").c_str(), 0555);
        // EXPECT rather than ASSERT, so the test goes on to make the folder writable again even if
        // this check fails.
        EXPECT_FALSE(CompactDatabaseInPlace(path, error));
        ::chmod((testsupport::Root() + "/ro").c_str(), 0755);
        EXPECT_EQ(Slurp(path), before);
    }
}

TEST(CompactInPlace, RefusedWhileAWriterHoldsALog)
{
    const std::string path = MakeFragmented("busy.mdb", true);
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &writer), SQLITE_OK);
    // While writer stays open, this row may exist only in the log beside the database. Replacing
    // the main file now could lose it, hence the refusal.
    ASSERT_EQ(sqlite3_exec(writer, "INSERT INTO t VALUES (999999, 'late')", nullptr, nullptr, nullptr), SQLITE_OK);
    const std::string before = Contents(path);
    std::string error;
    EXPECT_FALSE(CompactDatabaseInPlace(path, error));
    EXPECT_FALSE(error.empty());
    sqlite3_close(writer);
    // The close above folds the log into the file, and the late row must still be there.
    EXPECT_EQ(Contents(path), before);
}

} // namespace
