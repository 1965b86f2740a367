/*
 * Checks the rules behind an item search entry: the source kinds offered, the choice lists, what
 * AcceptEntry copies from form to record, and how CItemSearchList saves through CPradonExt. The
 * rule tests call free functions on plain values, while the list test stores, reloads and clears a
 * real setting.
 */
#include "ItemSearchRules.h"
#include "PradonExt.h"
#include "TempRoot.h"

#include <gtest/gtest.h>

using namespace textcapture;

namespace {

// def numbers the kinds in the order of the three flags: 0 name pair, 1 table field, 2 text pair.
struct OfferCase {
    bool xml;
    int type;
    bool namePair, tableField, textPair;
    int def;
};

// GoogleTest finds this by argument lookup and prints a failing case as, say, xml3 instead of raw
// bytes.
void PrintTo(const OfferCase& c, std::ostream* os) { *os << (c.xml ? "xml" : "text") << c.type; }

class Offers : public ::testing::TestWithParam<OfferCase> {};

TEST_P(Offers, KindsAndDefault)
{
    const auto& c = GetParam();
    const auto o = OfferedKinds(c.xml, c.type);
    EXPECT_EQ(o.bNamePair, c.namePair);
    EXPECT_EQ(o.bTableField, c.tableField);
    EXPECT_EQ(o.bTextPair, c.textPair);
    EXPECT_EQ(o.nDefault, c.def);
}

// XML type 3 is the one row with two kinds on offer, and it defaults to the name pair.
INSTANTIATE_TEST_SUITE_P(Table, Offers,
    ::testing::Values(OfferCase{true, 1, false, true, false, 1}, OfferCase{true, 2, false, true, false, 1},
        OfferCase{true, 3, true, true, false, 0}, OfferCase{false, 1, false, false, true, 2},
        OfferCase{false, 2, false, false, true, 2}, OfferCase{false, 3, false, false, true, 2}));

TEST(ItemSearchLists, TheTwoSpellingsAndNotUse)
{
    EXPECT_EQ(InitialFieldChoices().front().first, "No item");
    EXPECT_EQ(FieldChoicesAfterTable({"a"}).front().first, "No Item");
    EXPECT_EQ(TableChoices({"T"}).front().first, "No Item");
    const auto choices = TextPairChoices({"a", "b", "c", "d"});
    // The entry is found by its data value -1, not by its place in the list; with the four names
    // it makes five.
    EXPECT_EQ(choices[size_t(FindDataPosition(choices, -1))].first, "Not Use");
    EXPECT_EQ(choices.size(), 5u);
}

TEST(ItemSearchLists, LinksNeverOfferTheEntryItself)
{
    const std::vector<tagITEMSEARCHREF> refs{{"one", 1}, {"two", 2}, {"three", 3}};
    // Entry 2 is being edited: three references less itself plus the leading no-selection row give
    // three. With 0 nothing is left out, giving four.
    const auto editing = LinkChoices(refs, 1, 2);
    ASSERT_EQ(editing.size(), 3u);
    EXPECT_EQ(editing[0].first, "<Not Select Data>");
    for (const auto& [text, data] : editing)
        EXPECT_NE(data, 2);
    EXPECT_EQ(LinkChoices(refs, 0, 0).size(), 4u);
}

TEST(ItemSearchLists, AVanishedTableLeavesNoSelection)
{
    const auto tables = TableChoices({"Items", "Header"});
    // Position 0 is the "No Item" row, so "Header" lands at 2. An empty name means that row, while
    // -1 means a stored name that is no longer listed.
    EXPECT_EQ(FindStoredPosition(tables, "Header"), 2);
    EXPECT_EQ(FindStoredPosition(tables, "header"), -1) << "exact match only";
    EXPECT_EQ(FindStoredPosition(tables, "Gone"), -1);
    EXPECT_EQ(FindStoredPosition(tables, ""), 0);
}

TEST(ItemSearchAccept, ChecksAndWrites)
{
    _tagITEMSEARCHINFO r;
    tagITEMSEARCHFORM f;
    EXPECT_EQ(AcceptEntry(f, r), kTextNameEmpty);
    f.strName = std::string(60, 'n');
    f.bNamePair = true;
    EXPECT_EQ(AcceptEntry(f, r), kTextNoNames);
    // A refused entry still alters the record: the 60-character name was cut to 49 and written
    // before the missing names were noticed.
    EXPECT_EQ(r.strItemName, std::string(49, 'n')) << "written before the check stopped";
    f.strName2 = "second";
    EXPECT_EQ(AcceptEntry(f, r), 0);
    EXPECT_EQ(r.nSourceKind, 0);
    EXPECT_EQ(r.strName2, "second");

    tagITEMSEARCHFORM t;
    t.strName = "Code";
    t.bTableField = true;
    // Position 0 is the no-item row, so it counts as no choice, for the table here and for the
    // field below.
    t.nTablePos = 0;
    t.nFieldCount = 1;
    _tagITEMSEARCHINFO r2;
    EXPECT_EQ(AcceptEntry(t, r2), kTextNoTableField);
    t.nTablePos = 1;
    t.strTable = std::string(70, 't');
    t.nFieldCount = 3;
    t.nFieldPos = 0;
    EXPECT_EQ(AcceptEntry(t, r2), kTextNoTableField);
    t.nFieldPos = 2;
    t.strField = "Price";
    t.bLink = true;
    t.nLinkData = 3;
    t.bSecondFlag = true;
    t.nSecondChoice = 1;
    EXPECT_EQ(AcceptEntry(t, r2), 0);
    EXPECT_EQ(r2.strTable, std::string(59, 't'));
    EXPECT_EQ(r2.strField, "Price");
    EXPECT_EQ(r2.nLink, 3);
    EXPECT_EQ(r2.nFlag, 1);
    EXPECT_EQ(r2.nSecond, 1);
    // Switching the link off resets the stored 3 to 0 instead of leaving the old target.
    t.bLink = false;
    EXPECT_EQ(AcceptEntry(t, r2), 0);
    EXPECT_EQ(r2.nLink, 0);
}

TEST(ItemSearchListTest, NumbersAreNeverRenumberedAndAnEmptyListClears)
{
    CPradonExt pradon;
    CItemSearchList list;
    _tagITEMSEARCHINFO e;
    for (const char* n : {"a", "b", "c"}) {
        e.strItemName = n;
        list.Add(e);
    }
    ASSERT_TRUE(list.Delete(0));
    // Deleting "a" leaves numbers 2 and 3 in place, so links that refer to entries by number stay
    // right.
    EXPECT_EQ(list.Data(0), 2);
    EXPECT_EQ(list.Data(1), 3);
    e.strItemName = "d";
    EXPECT_EQ(list.Add(e), 3);
    ASSERT_EQ(list.Store(pradon, 1), 1);
    EXPECT_EQ(pradon.GetItemSearchElementsCount(1), 3);
    CItemSearchList loaded;
    loaded.Load(pradon, 1);
    ASSERT_EQ(loaded.Count(), 3);
    EXPECT_EQ(loaded.Entry(2).strItemName, "d");
    EXPECT_EQ(loaded.Refs()[1].strName, "c");
    while (loaded.Count())
        loaded.Delete(0);
    // Storing an empty list succeeds and removes the saved entries.
    ASSERT_EQ(loaded.Store(pradon, 1), 1);
    EXPECT_EQ(pradon.GetItemSearchElementsCount(1), 0);
}

} // namespace
