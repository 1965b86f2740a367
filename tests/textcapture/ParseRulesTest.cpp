/*
 * Checks how a stored rule entry, two packed bytes with a keyword, an offset and a length, becomes
 * a tagPARSERULE and goes back to bytes. The other tests check what is derived from such a rule:
 * its row texts, the fields that are open for it and whether it may be stored. The functions under
 * test take their input as arguments, so the tests need no fixture and no order among themselves.
 */
#include "ParseRules.h"

#include <gtest/gtest.h>

namespace {

// The length is read from e.keyword after the move, because the parameter no longer holds the
// bytes then. nRuleLength is the rule's own length and need not match the keyword.
tagROVENNAENTRY Entry(win::BYTE a, win::BYTE b, std::vector<win::BYTE> keyword = {}, int offset = 0, int length = 0)
{
    tagROVENNAENTRY e;
    e.byA = a;
    e.byB = b;
    e.keyword = std::move(keyword);
    e.nLength = static_cast<int>(e.keyword.size());
    e.nOffset = offset;
    e.nRuleLength = length;
    return e;
}

} // namespace

TEST(ParseRulesTest, StoredBytesDecodeWithClamps)
{
    // A = 0x1F: Ascii, comparison 15 -> 0; B = 0x3A: position 3 -> 0, kind 10 -> 0.
    tagPARSERULE r = DecodeRule(3, Entry(0x1F, 0x3A, {'V', 'O', 'I', 'D'}, 4, 7), nullptr);
    EXPECT_EQ(r.nMode, 1);
    EXPECT_EQ(r.nComparison, 0);
    EXPECT_EQ(r.nPosition, 0);
    EXPECT_EQ(r.nKind, 0);
    EXPECT_EQ(r.strKeyword, "VOID");
    EXPECT_EQ(r.nOffset, 4);
    EXPECT_EQ(r.nLength, 7);

    struct Case {
        win::BYTE a, b;
        int mode, comparison, position, kind;
    };
    // The high half of a byte gives the mode or position, the low half the comparison or kind.
    // 0x25 has mode 2, which falls back to 0, and comparison 5; 0x1A has comparison 10, which
    // falls back to 0; 0x29 keeps position 2 but its kind 9 becomes 0.
    const Case cases[] = {
        {0x09, 0x28, 0, 9, 2, 8}, {0x25, 0x18, 0, 5, 1, 8}, {0x1A, 0x29, 1, 0, 2, 0}, {0x00, 0x00, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const tagPARSERULE d = DecodeRule(1, Entry(c.a, c.b), nullptr);
        EXPECT_EQ(d.nMode, c.mode) << int(c.a);
        EXPECT_EQ(d.nComparison, c.comparison) << int(c.a);
        EXPECT_EQ(d.nPosition, c.position) << int(c.b);
        EXPECT_EQ(d.nKind, c.kind) << int(c.b);
    }
    // Hex keywords show as blank-separated pairs.
    EXPECT_EQ(DecodeRule(2, Entry(0x00, 0, {0x0D, 0x0A}), nullptr).strKeyword, "0D 0A");
    // Type 6: the replacement's form comes from its own byte A.
    const tagROVENNAENTRY replacement = Entry(0x10, 0, {'<', 'b', 'r', '>'});
    const tagPARSERULE six = DecodeRule(6, Entry(0x00, 0, {0x0D}), &replacement);
    EXPECT_EQ(six.nMode, 0);
    // For type 6 nPosition holds the replacement's form: 0x10 has 1 in its high half, so the
    // replacement reads as characters while the keyword stays in hex.
    EXPECT_EQ(six.nPosition, 1);
    EXPECT_EQ(six.strKeyword, "0D");
    EXPECT_EQ(six.strReplacement, "<br>");
}

TEST(ParseRulesTest, BytesEncodeBack)
{
    tagPARSERULE r;
    r.nMode = 1;
    r.nComparison = RULE_COMPARE_NONE;
    r.nPosition = 2;
    r.nKind = RULE_KIND_OFFSET;
    // 1 * 16 + 9 gives 0x19, and 2 * 16 + 8 gives 0x28.
    EXPECT_EQ(RuleByteA(5, r), 0x19);
    EXPECT_EQ(RuleByteB(5, r), 0x28);
    r.nComparison = 1;  // type 7: the use flag
    EXPECT_EQ(RuleByteA(7, r), 0x11);
    // Type 6 stores no comparison, so the 1 in nComparison must not reach the low half.
    EXPECT_EQ(RuleByteA(6, r), 0x10);
}

TEST(ParseRulesTest, KeywordSizes)
{
    EXPECT_EQ(KeywordByteCount(0, "0D 0A"), 2);
    EXPECT_EQ(KeywordByteCount(1, "abc"), 3);
    EXPECT_EQ(KeywordByteCount(0, ""), 0);
    EXPECT_EQ(KeywordByteCount(0, "1 22 333"), 2);  // a long part ends the reading
}

TEST(ParseRulesTest, RowTextsPerType)
{
    tagPARSERULE r;
    r.nMode = 1;
    r.nPosition = 1;
    r.nComparison = 9;
    r.nOffset = 3;
    r.nLength = 2;
    r.strKeyword = "TOTAL";
    EXPECT_EQ(RuleRowTexts(1, r), (std::vector<std::string>{"Ascii", "Start", "3", "None", "2", "TOTAL"}));
    r.nComparison = 8;
    EXPECT_EQ(RuleRowTexts(8, r)[3], "None");
    r.nComparison = 0;
    EXPECT_EQ(RuleRowTexts(7, r), (std::vector<std::string>{"Ascii", "TOTAL", "NOT USE"}));
    r.nComparison = 1;
    EXPECT_EQ(RuleRowTexts(7, r)[2], "USE");
    r.strReplacement = "T";
    r.nPosition = 0;
    EXPECT_EQ(RuleRowTexts(6, r), (std::vector<std::string>{"Ascii", "TOTAL", "Hexa", "T"}));
    EXPECT_EQ(RuleColumns(6).size(), 4u);
    EXPECT_EQ(RuleColumns(7).size(), 3u);
    EXPECT_EQ(RuleColumns(2).size(), 6u);
    EXPECT_EQ(RuleColumns(2)[5].nUnits, 3);
}

TEST(ParseRulesTest, FieldRulesPerType)
{
    struct Case {
        int type, position, comparison;
        int entries;
        bool offset, length, keyword;
    };
    // Type 5 offers nine comparisons once the position is 1 or 2, and there 8 and 9 swap the
    // keyword for a length; at position 0 even 9 keeps the keyword.
    const Case cases[] = {
        {5, 0, 0, 6, false, false, true},  {5, 1, 0, 9, true, false, true},  {5, 2, 9, 9, true, true, false},
        {5, 1, 8, 9, true, true, false},   {5, 0, 9, 6, false, false, true}, {1, 1, 9, 6, true, false, true},
        {8, 0, 0, 6, false, false, true},  {3, 2, 5, 6, true, false, true},
    };
    for (const Case& c : cases) {
        const tagRULEFIELDS f = RuleFields(c.type, c.position, c.comparison);
        EXPECT_EQ(f.nComparisons, c.entries) << c.type << c.position << c.comparison;
        EXPECT_EQ(f.bOffset, c.offset);
        EXPECT_EQ(f.bLength, c.length);
        EXPECT_EQ(f.bKeyword, c.keyword);
    }
    // Index and value differ here: 9 sits at index 8 of the nine-entry list.
    EXPECT_EQ(ComparisonEntry(9, 9), 8);
    EXPECT_EQ(ComparisonEntry(9, 6), -1);  // the list does not offer it
    EXPECT_EQ(ComparisonEntry(5, 6), 5);
    EXPECT_EQ(ComparisonEntry(7, 6), -1);
}

TEST(ParseRulesTest, StorableRows)
{
    tagPARSERULE r;
    EXPECT_TRUE(IsStorableRule(1, r));  // an empty keyword is accepted
    EXPECT_FALSE(IsStorableRule(7, r));
    EXPECT_FALSE(IsStorableRule(6, r));
    r.strKeyword = "K";
    EXPECT_TRUE(IsStorableRule(7, r));
    EXPECT_FALSE(IsStorableRule(6, r));
    r.strReplacement = "R";
    EXPECT_TRUE(IsStorableRule(6, r));
}
