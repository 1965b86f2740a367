#pragma once

// Parse rules as the rule dialogs show and store them: the rule record, the
// coding of the library's bytes A and B, the texts of the list, and which
// fields the edit dialog offers per rule type. All pure.
//
//   byte A: mode << 4 | comparison (type 7: mode << 4 | use flag)
//   byte B: position << 4 | kind
// Type 6 keeps the replacement's form in the position.

#include "RovennaExt.h"

#include <string>
#include <vector>

// Rule types, as the parsing section numbers them.
inline constexpr int RULE_LINE_BREAK = 1;
inline constexpr int RULE_REPLACE = 6;
inline constexpr int RULE_EVENT = 7;
inline constexpr int RULE_ADDITIONAL = 8;
inline constexpr int RULE_INVALID = 5;

inline constexpr const char* kRuleTypeNames[9] = {"",        "Line break", "Transaction break",
                                                  "Include", "Exclude",    "Invalid",
                                                  "Replace", "Event",      "Additional"};

// The comparison stored for the list's "None" entry (the ninth).
inline constexpr int RULE_COMPARE_NONE = 9;
// The kind stored with every rule that has an offset.
inline constexpr int RULE_KIND_OFFSET = 8;

struct tagPARSERULE {
    int nMode = 0;        // 0 hex pairs, 1 characters
    int nPosition = 0;    // 0 None, 1 Start, 2 End; type 6: form of the replacement
    int nKind = 0;
    int nComparison = 0;  // type 7: the use flag
    int nOffset = 0;
    int nLength = 0;
    std::string strKeyword;
    std::string strReplacement;
    POSEVENTINFO* pEvent = nullptr;  // type 7: the row's record (not owned here)
};

// A stored rule (and for type 6 its replacement) as the list reads it, with
// its values clamped to what the lists offer.
tagPARSERULE DecodeRule(int type, const tagROVENNAENTRY& entry, const tagROVENNAENTRY* replacement);
// The keyword text of stored bytes: characters, or "%02X" pairs with blanks.
std::string KeywordText(int mode, const std::vector<win::BYTE>& bytes);
win::BYTE RuleByteA(int type, const tagPARSERULE& rule);
win::BYTE RuleByteB(int type, const tagPARSERULE& rule);
// The keyword's size in bytes: its characters, or the bytes its pairs give.
int KeywordByteCount(int mode, const std::string& keyword);
// Whether a row can be stored: type 6 needs keyword and replacement, type 7 a
// keyword.
bool IsStorableRule(int type, const tagPARSERULE& rule);

const char* ModeText(int mode);
const char* PositionText(int position);
const char* ComparisonText(int comparison);

// One list column: its heading (skin text) and width in units of an eighth.
struct tagRULECOLUMN {
    int nTextId;
    int nUnits;
};
std::vector<tagRULECOLUMN> RuleColumns(int type);
// The texts of a row, column by column.
std::vector<std::string> RuleRowTexts(int type, const tagPARSERULE& rule);

// What the edit dialog offers for a rule of types 1..5 and 8.
struct tagRULEFIELDS {
    int nComparisons;     // 6, or 9 for type 5 with a position
    bool bOffset;         // the offset field is enabled
    bool bLength;         // the length field is enabled
    bool bKeyword;        // the keyword field is enabled
};
tagRULEFIELDS RuleFields(int type, int position, int comparison);
// The comparison list's entry of a stored comparison (9 is the ninth entry),
// -1 when the list does not offer it.
int ComparisonEntry(int comparison, int entries);
