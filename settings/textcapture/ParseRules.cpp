/*
 * Translates between the library's packed rule bytes and the plain fields that the dialogs show.
 * DecodeRule unpacks on reading, and RuleByteA and RuleByteB pack the same bits again on writing.
 * The remaining functions turn a rule into list texts or decide which fields and comparisons can
 * be edited. None of them keeps state, so they can be called in any order.
 */
#include "ParseRules.h"

#include "text/HexText.h"

#include <array>

namespace {

// The limit itself is already out of range, and such values fall back to 0 instead of the nearest
// valid one: with limit 10, 9 stays 9 but 12 becomes 0.
int Clamp(int value, int limit) { return value >= limit ? 0 : value; }

} // namespace

std::string KeywordText(int mode, const std::vector<win::BYTE>& bytes)
{
    if (mode != 0)
        return std::string(bytes.begin(), bytes.end());
    // Each byte gets room for three characters, plus one for the terminator, so two bytes get 7.
    // The text is then cut at the terminator.
    std::string text(bytes.size() * 3 + 1, '\0');
    BytesToHexText(bytes.data(), static_cast<int>(bytes.size()), text.data(), static_cast<int>(text.size()), win::TRUE);
    text.resize(std::char_traits<char>::length(text.c_str()));
    return text;
}

tagPARSERULE DecodeRule(int type, const tagROVENNAENTRY& entry, const tagROVENNAENTRY* replacement)
{
    tagPARSERULE rule;
    // Each byte holds two values of four bits. A byte A of 0x13 gives mode 1 and comparison 3, and
    // a byte B of 0x28 gives position 2 and kind 8.
    rule.nMode = Clamp(entry.byA >> 4, 2);
    rule.strKeyword = KeywordText(entry.byA >> 4, entry.keyword);
    if (type == RULE_REPLACE) {
        if (replacement) {
            rule.nPosition = Clamp(replacement->byA >> 4, 2);
            rule.strReplacement = KeywordText(replacement->byA >> 4, replacement->keyword);
        }
        return rule;
    }
    rule.nPosition = Clamp(entry.byB >> 4, 3);
    rule.nKind = Clamp(entry.byB & 15, 9);
    rule.nComparison = Clamp(entry.byA & 15, 10);
    rule.nOffset = entry.nOffset;
    rule.nLength = entry.nRuleLength;
    return rule;
}

win::BYTE RuleByteA(int type, const tagPARSERULE& rule)
{
    if (type == RULE_REPLACE)
        return static_cast<win::BYTE>(rule.nMode << 4);
    // The masks keep a value from spilling into its neighbour's bits; mode 1 with comparison 9
    // gives 0x19.
    return static_cast<win::BYTE>((rule.nMode & 15) << 4 | (rule.nComparison & 15));
}

win::BYTE RuleByteB(int, const tagPARSERULE& rule)
{
    return static_cast<win::BYTE>((rule.nPosition & 15) << 4 | (rule.nKind & 15));
}

int KeywordByteCount(int mode, const std::string& keyword)
{
    if (mode != 0)
        return static_cast<int>(keyword.size());
    // A byte takes two digits, so half the length plus a reserve of 2 is enough: "0D 0A" has 5
    // characters and gets 4 bytes of room.
    std::vector<win::BYTE> bytes(keyword.size() / 2 + 2);
    return HexTextToBytes(static_cast<int>(keyword.size()), keyword.c_str(), bytes.data(),
                          static_cast<int>(bytes.size()));
}

bool IsStorableRule(int type, const tagPARSERULE& rule)
{
    if (type == RULE_REPLACE)
        return !rule.strKeyword.empty() && !rule.strReplacement.empty();
    if (type == RULE_EVENT)
        return !rule.strKeyword.empty();
    // An empty keyword is accepted here, as an invalid rule that compares with None has its
    // keyword field disabled.
    return true;
}

const char* ModeText(int mode) { return mode == 1 ? "Ascii" : "Hexa"; }

const char* PositionText(int position)
{
    static const char* const kTexts[] = {"None", "Start", "End"};
    return position >= 0 && position < 3 ? kTexts[position] : "None";
}

const char* ComparisonText(int comparison)
{
    // Both 8 and 9 read as None, which is why the table has ten texts for nine list entries.
    static const char* const kTexts[] = {"=", "<", "<=", ">", ">=", "~", "Until (IN)", "Until (EX)", "None", "None"};
    return comparison >= 0 && comparison < 10 ? kTexts[comparison] : "";
}

std::vector<tagRULECOLUMN> RuleColumns(int type)
{
    // The order and number of columns must match the texts that RuleRowTexts returns for the same
    // type.
    if (type == RULE_REPLACE)
        return {{836, 1}, {837, 3}, {836, 1}, {838, 3}};
    if (type == RULE_EVENT)
        return {{836, 1}, {839, 3}, {840, 3}};
    return {{836, 1}, {841, 1}, {842, 1}, {843, 1}, {844, 1}, {839, 3}};
}

std::vector<std::string> RuleRowTexts(int type, const tagPARSERULE& rule)
{
    if (type == RULE_REPLACE)
        return {ModeText(rule.nMode), rule.strKeyword, ModeText(rule.nPosition), rule.strReplacement};
    if (type == RULE_EVENT)
        return {ModeText(rule.nMode), rule.strKeyword, rule.nComparison == 1 ? "USE" : "NOT USE"};
    return {ModeText(rule.nMode),         PositionText(rule.nPosition), std::to_string(rule.nOffset),
            ComparisonText(rule.nComparison), std::to_string(rule.nLength), rule.strKeyword};
}

tagRULEFIELDS RuleFields(int type, int position, int comparison)
{
    tagRULEFIELDS fields{};
    fields.nComparisons = type == RULE_INVALID && position != 0 ? 9 : 6;
    fields.bOffset = position != 0;
    // For type 5 at position 1, comparison 9 enables the length and disables the keyword. At
    // position 0 only 6 comparisons remain, so the same value leaves the keyword enabled.
    const bool none = type == RULE_INVALID && fields.nComparisons == 9 && (comparison == 8 || comparison == 9);
    fields.bLength = none;
    fields.bKeyword = !none;
    return fields;
}

int ComparisonEntry(int comparison, int entries)
{
    // A stored 9 selects entry 8 in a list of nine, but gives -1 in a list of six.
    const int entry = comparison == RULE_COMPARE_NONE ? 8 : comparison;
    return entry >= 0 && entry < entries ? entry : -1;
}
