/*
 * Checks the editing rules of the user table grid and the saving, testing and dropping of the
 * tables it defines. The model tests work in memory: Rows builds a grid, a kind is picked, and
 * Form turns the resulting row into a word to compare. The engine tests run the same steps for
 * three database kinds, passing definitions made by Table to SaveUserTables and looking at the
 * result over a separate connection. Rows are counted from 1, because row 0 is there before a row
 * is added.
 */
#include "TextDbSupport.h"

#include "PradonExt.h"
#include "TempRoot.h"
#include "UserTableModel.h"
#include "textdb/Ado.h"

#include <gtest/gtest.h>

#include <memory>

using namespace textcapture;
using namespace textdbtest;

namespace {

// Builds rows from kinds: "R" a text root, "T" a table root, "S" a sub row,
// each with texts so that clearing shows.
CUserTableModel Rows(const std::string& kinds)
{
    // The kinds go in as plain texts and the caller runs OnKindPicked afterwards. "TSR" gives row
    // 1 as a table root "e1" with no length, row 2 as a sub "f2" of length 5 and row 3 as a text
    // root "e3" of length 7. The row number in each name makes a mixed-up row visible.
    CUserTableModel m;
    int r = 0;
    for (char k : kinds) {
        m.AddElementRow();
        ++r;
        m.SetText(r, COL_KIND, k == 'S' ? kSub : kRoot);
        if (k == 'S') {
            m.SetText(r, COL_FIELD, "f" + std::to_string(r));
            m.SetText(r, COL_LENGTH, "5");
        } else {
            m.SetText(r, COL_ELEMENT, "e" + std::to_string(r));
            m.SetText(r, COL_LENGTH, k == 'T' ? "" : "7");
            if (k == 'T')
                m.SetText(r, COL_TYPE, kTable);
        }
    }
    return m;
}

// A row's form in one word: its type and which of columns 1, 2, 4 are
// editable (E) or read-only (-), then whether its texts were cleared.
std::string Form(const CUserTableModel& m, int r)
{
    // A text root reads "TEXT:E-E": name and length editable, field not. A table root reads
    // "TABLE:E--", and a sub row "TEXT:-EE".
    std::string s = m.Text(r, COL_TYPE) + ":";
    for (int c : {COL_ELEMENT, COL_FIELD, COL_LENGTH})
        s += m.ReadOnly(r, c) ? '-' : 'E';
    // All three texts must be gone. A previous row that lost its length alone still has its name
    // or field and is not reported as cleared, which is why the length has a test of its own
    // below.
    const bool cleared = m.Text(r, COL_ELEMENT).empty() && m.Text(r, COL_FIELD).empty() && m.Text(r, COL_LENGTH).empty();
    return s + (cleared ? " cleared" : "");
}

// One pick and the forms expected after it. The word "same" in prev or picked stands for the form
// the row had before the pick.
struct RuleCase {
    const char* rows;  // before the pick, with the picked kind already in row b
    int b;
    const char* prev;  // form of row b-1 after the rule
    const char* picked;
};

// GoogleTest finds this by its name and argument type and prints a failing case as "RRSS@2"
// instead of raw bytes.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.rows << "@" << c.b; }

class KindRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(KindRules, FormsAfterThePick)
{
    const RuleCase& c = GetParam();
    CUserTableModel m = Rows(c.rows);
    // Taken before the pick, since OnKindPicked may change the row above as well. For b = 1 this
    // reads row 0.
    const std::string before = Form(m, c.b - 1);
    m.OnKindPicked(c.b);
    EXPECT_EQ(Form(m, c.b - 1), std::string(c.prev) == "same" ? before : std::string(c.prev)) << c.rows;
    // The model has already been changed here, so "same" is worked out from a freshly built one.
    EXPECT_EQ(Form(m, c.b), std::string(c.picked) == "same" ? Form(Rows(c.rows), c.b) : std::string(c.picked));
}

// In "RRSS" at 2, row 2 has become a root with a sub below it, so it turns into a table, loses its
// field and length cells and is cleared; row 1 is now followed by a root and stays a text. In
// "RSR" at 2 the new sub makes row 1 the table. The last row has no row below to decide by, so
// those cases stand apart.
INSTANTIATE_TEST_SUITE_P(Table, KindRules,
    ::testing::Values(
        // became root, in the middle
        RuleCase{"RRRR", 2, "TEXT:E-E", "TEXT:E-E cleared"}, RuleCase{"RRSS", 2, "TEXT:E-E", "TABLE:E-- cleared"},
        RuleCase{"TSRR", 3, "TEXT:-EE", "TEXT:E-E cleared"}, RuleCase{"TSRS", 3, "TEXT:-EE", "TABLE:E-- cleared"},
        // became root, the last row
        RuleCase{"RR", 2, "TEXT:E-E", "TEXT:E-E cleared"}, RuleCase{"TSR", 3, "same", "TEXT:E-E cleared"},
        // became sub, in the middle
        RuleCase{"RSR", 2, "TABLE:E--", "TEXT:-EE cleared"}, RuleCase{"TSSR", 3, "same", "TEXT:-EE cleared"},
        RuleCase{"TSSS", 3, "TEXT:-EE", "TEXT:-EE cleared"},
        // became sub, the last row
        RuleCase{"RS", 2, "TABLE:E--", "TEXT:-EE cleared"}, RuleCase{"TSS", 3, "same", "TEXT:-EE cleared"},
        // no change: row 1 not last, a neighbour of another kind text
        RuleCase{"RR", 1, "same", "same"}));

TEST(KindRulesEdge, SubAfterSubKeepsLengthOnlyWhenTheNextIsARoot)
{
    // Row 2 is the sub above the picked row 3. With a sub in row 4 its length "5" is emptied; with
    // a root there it stays. Form cannot tell the two apart, hence the look at the text itself.
    CUserTableModel m = Rows("TSSS");
    m.OnKindPicked(3);
    EXPECT_EQ(m.Text(2, COL_LENGTH), "") << "the previous sub's length is emptied";
    CUserTableModel k = Rows("TSSR");
    k.OnKindPicked(3);
    EXPECT_EQ(k.Text(2, COL_LENGTH), "5");
    CUserTableModel other = Rows("RRR");
    // Neither kRoot nor kSub, so no rule matches the row below the pick.
    other.SetText(3, COL_KIND, "OTHER");
    const std::string before = Form(other, 2);
    other.OnKindPicked(2);
    EXPECT_EQ(Form(other, 2), before) << "a neighbour with another text changes nothing";
}

TEST(UserTableModelTest, StartsWithOneTextRootAndAddsComboRows)
{
    CUserTableModel m;
    m.AddElementRow();
    // Row 0 and the added one. The first added row has to be a root and gets no kind combo; the
    // second may be either and gets one.
    EXPECT_EQ(m.RowCount(), 2);
    EXPECT_EQ(m.Text(1, COL_KIND), kRoot);
    EXPECT_FALSE(m.Row(1).bKindCombo);
    EXPECT_TRUE(m.ReadOnly(1, COL_FIELD));
    EXPECT_TRUE(m.ReadOnly(1, COL_TYPE));
    m.AddElementRow();
    EXPECT_TRUE(m.Row(2).bKindCombo);
}

TEST(UserTableModelTest, LoadsATextRootAndATableOfTwoSubs)
{
    _tagUSERTABLEINFO text;
    text.strName = "Header";
    text.nLength = 40;
    _tagUSERTABLEINFO table;
    table.strName = "Items";
    for (auto [n, l] : {std::pair{"Code", 10}, std::pair{"Price", 12}}) {
        _tagUSERTABLEINFO s;
        s.strName = n;
        s.nLength = l;
        table.subs.push_back(s);
    }
    table.nSubCount = 2;
    CUserTableModel m;
    m.Load({text, table});
    // Row 0, the text root, the table root and its two subs.
    ASSERT_EQ(m.RowCount(), 5);
    EXPECT_EQ(m.Text(1, COL_ELEMENT), "Header");
    EXPECT_EQ(m.Text(1, COL_LENGTH), "40");
    EXPECT_EQ(m.Text(2, COL_ELEMENT), "Items");
    EXPECT_EQ(m.Text(3, COL_KIND), kSub);
    EXPECT_EQ(m.Text(4, COL_FIELD), "Price");
    EXPECT_EQ(m.Text(4, COL_LENGTH), "12");
    EXPECT_TRUE(m.ReadOnly(3, COL_FIELD)) << "loaded sub rows keep the field cell read-only";
    // The table's type cell still says text, yet BuildRecords below returns two subs for it, so
    // that cell does not decide what is saved.
    EXPECT_EQ(m.Text(2, COL_TYPE), kText) << "loading writes texts only";
    std::vector<_tagUSERTABLEINFO> back;
    std::string message;
    ASSERT_TRUE(m.BuildRecords(back, message));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].nSubCount, 2);
    EXPECT_EQ(back[1].nLength, 0);
    EXPECT_EQ(back[1].subs[0].strName, "Code");
    EXPECT_EQ(back[0].byUsed, 1);
}

TEST(UserTableModelTest, CheckLastRowMessages)
{
    CUserTableModel m;
    m.AddElementRow();
    // Name and length are both empty here and the name is reported first; the length message comes
    // once the name is filled. A sub row goes through the same order with its field in place of
    // the element.
    EXPECT_EQ(m.CheckLastRow(), kRootEmpty);
    m.SetText(1, COL_ELEMENT, "x");
    EXPECT_EQ(m.CheckLastRow(), kLengthEmpty);
    m.SetText(1, COL_LENGTH, "3");
    EXPECT_EQ(m.CheckLastRow(), "");
    m.AddElementRow();
    m.SetText(2, COL_KIND, kSub);
    EXPECT_EQ(m.CheckLastRow(), kSubEmpty);
    m.SetText(2, COL_FIELD, "f");
    EXPECT_EQ(m.CheckLastRow(), kLengthEmpty);
}

TEST(UserTableModelTest, SubRowsAboveTheFirstRootStopTheSave)
{
    // Row 1 is a sub with no root above to belong to. The whole build fails, and the valid root in
    // row 2 is not handed out either.
    CUserTableModel m = Rows("SR");
    std::vector<_tagUSERTABLEINFO> roots;
    std::string message;
    EXPECT_FALSE(m.BuildRecords(roots, message));
    EXPECT_EQ(message, kRootEmpty);
    EXPECT_TRUE(roots.empty());
}

_tagUSERTABLEINFO Table(const std::string& name, const std::vector<std::pair<std::string, int>>& fields)
{
    _tagUSERTABLEINFO r;
    r.strName = name;
    for (const auto& [n, l] : fields) {
        _tagUSERTABLEINFO s;
        s.strName = n;
        s.nLength = l;
        r.subs.push_back(s);
    }
    // The count is stored beside the vector and has to agree with it.
    r.nSubCount = int(r.subs.size());
    return r;
}

// The parameter is the database kind given to SetUseDatabase: 1 works in a folder under the test
// root, 2 and 3 on a PostgreSQL database made for the test. Members are destroyed in reverse
// order, so m_db drops its database while m_pradon still exists; the forced drop copes with a
// session left open there.
class UserTablesOnEngine : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        if (GetParam() == 1) {
            const std::string folder = testsupport::Root();
            ASSERT_EQ(m_pradon.SetUseDatabase(kDev, 1, 1, folder.c_str(), nullptr, nullptr, nullptr), 1);
            // Set before CreateDatabase, so that a question asked on the way is answered with yes.
            m_pradon.SetAsker([](const std::string&) { return true; });
            ASSERT_EQ(m_pradon.CreateDatabase(kDev, 1, "q"), 1);
        } else {
            testsupport::PgServer server;
            ASSERT_TRUE(Server(server));
            m_db = std::make_unique<ScopedPgDatabase>(server, UniqueDatabaseName());
            ASSERT_TRUE(m_db->Created());
            ASSERT_EQ(m_pradon.SetUseDatabase(kDev, 1, GetParam(), server.folder.c_str(), m_db->Name().c_str(),
                          server.user.c_str(), server.password.c_str()),
                1);
        }
    }
    bool Opens(const std::string& table)
    {
        // A new connection for each look, so the answer comes from the database and not from what
        // m_pradon remembers. The recordset is declared second and therefore goes before the
        // connection it uses.
        textdb::CAdoConnection c;
        textdb::CAdoRecordset rs;
        return c.Connect(m_pradon.ConnectionStringFor(kDev).c_str()) && rs.Open(&c, table.c_str());
    }
    static constexpr int kDev = 6;
    CPradonExt m_pradon;
    std::unique_ptr<ScopedPgDatabase> m_db;
};

TEST_P(UserTablesOnEngine, SaveResaveNoAndTest)
{
    // Bracket, double quote, apostrophe, semicolon and blank would each break a statement that
    // pasted the names in unquoted.
    const std::vector<_tagUSERTABLEINFO> def{Table("My]Items", {{"Co\"de", 10}, {"it's", 20}}), Table("se;mi x", {{"a", 5}})};
    std::vector<std::string> asked;
    tagUSERTABLEUI yes{[&](const std::string& q) {
        asked.push_back(q);
        return true;
    }};
    EXPECT_EQ(SaveUserTables(m_pradon, kDev, def, yes), kTextTablesCreated);
    // Nothing exists before the first save, so it asks nothing. The second save finds the tables
    // and asks once, for both together.
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(Opens("My]Items"));
    EXPECT_TRUE(Opens("se;mi x"));
    EXPECT_EQ(m_pradon.GetUserTableElementsCount(kDev), 2);
    EXPECT_EQ(TestUserTables(m_pradon, kDev), kTextTablesOpen);

    EXPECT_EQ(SaveUserTables(m_pradon, kDev, def, yes), kTextTablesCreated);
    EXPECT_EQ(asked.size(), 1u);

    tagUSERTABLEUI no{[](const std::string&) { return false; }};
    const std::vector<_tagUSERTABLEINFO> other{Table("My]Items", {{"x", 3}})};
    EXPECT_EQ(SaveUserTables(m_pradon, kDev, other, no), kTextTablesNotCreated);
    // The refused definition had one field; the stored one still has its two.
    EXPECT_EQ(m_pradon.UserTables(kDev)[0].subs.size(), 2u) << "the definition is unchanged";
}

TEST_P(UserTablesOnEngine, FailingCreateKeepsTheOldTables)
{
    tagUSERTABLEUI yes{[](const std::string&) { return true; }};
    ASSERT_EQ(SaveUserTables(m_pradon, kDev, {Table("Keep", {{"a", 5}})}, yes), kTextTablesCreated);
    // Two fields of one name: the creation fails after the drop.
    EXPECT_EQ(SaveUserTables(m_pradon, kDev, {Table("Keep", {{"b", 5}, {"b", 6}})}, yes), kTextTablesNotCreated);
    // The old table is back although the drop had already run, and the stored definition still
    // names field "a": both change together or not at all.
    EXPECT_TRUE(Opens("Keep"));
    EXPECT_EQ(m_pradon.UserTables(kDev)[0].subs[0].strName, "a");
    // A length outside 1..4000 fails before anything is dropped.
    EXPECT_EQ(SaveUserTables(m_pradon, kDev, {Table("Keep", {{"c", 4001}})}, yes), kTextTablesNotCreated);
    EXPECT_TRUE(Opens("Keep"));
}

TEST_P(UserTablesOnEngine, TestCountsTheLastTable)
{
    const std::vector<_tagUSERTABLEINFO> def{Table("First", {{"a", 5}}), Table("Last", {{"b", 5}})};
    // This stores the definition without creating tables, so the test that follows finds nothing
    // to open.
    ASSERT_EQ(m_pradon.SetUserTableElements(kDev, def.data(), 2), 1);
    EXPECT_EQ(TestUserTables(m_pradon, kDev), kTextTablesDoNotOpen);
    textdb::CAdoConnection c;
    ASSERT_TRUE(c.Connect(m_pradon.ConnectionStringFor(kDev).c_str()));
    ASSERT_TRUE(c.Execute("CREATE TABLE \"Last\" (b int);"));
    // "First" still does not exist. The result is that of the last table in the definition, and a
    // missing earlier one does not show.
    EXPECT_EQ(TestUserTables(m_pradon, kDev), kTextTablesOpen);
}

TEST_P(UserTablesOnEngine, DropClearsTheDefinitionAndTheTables)
{
    tagUSERTABLEUI yes{[](const std::string&) { return true; }};
    // The names carry the quoting characters again, this time for the drop.
    ASSERT_EQ(SaveUserTables(m_pradon, kDev, {Table("Gone]\"", {{"a", 5}}), Table("Too", {{"b", 5}})}, yes),
        kTextTablesCreated);
    DropUserTables(m_pradon, kDev);
    EXPECT_FALSE(Opens("Gone]\""));
    EXPECT_FALSE(Opens("Too"));
    EXPECT_EQ(m_pradon.GetUseUserTable(kDev), 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, UserTablesOnEngine, ::testing::Values(1, 2, 3));

TEST(UserTablesUnreachable, DropClearsTheDefinitionAnyway)
{
    // Declared before pradon so that it outlives it; the texts of the failed connects land here.
    CapturedReports reports;
    CPradonExt pradon;
    ASSERT_EQ(pradon.SetUseDatabase(2, 1, 2, "/tmp/no-such-socket-folder", "db", "u", "p"), 1);
    const auto def = Table("T", {{"a", 5}});
    ASSERT_EQ(pradon.SetUserTableElements(2, &def, 1), 1);
    DropUserTables(pradon, 2);
    // The tables could not be reached, but the definition is forgotten all the same.
    EXPECT_EQ(pradon.GetUseUserTable(2), 0);
    EXPECT_EQ(TestUserTables(pradon, 2), kTextTablesDoNotOpen);
}

} // namespace
