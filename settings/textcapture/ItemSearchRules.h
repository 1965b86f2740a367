#pragma once

// The item-search section's list and its mapping dialog's rules, without
// widgets: which source kinds a device offers, the dialog's lists, where a
// stored name is found again, the OK check that writes the record, and the
// list of entries with the numbers rows are added under.

#include "PradonExt.h"

#include <string>
#include <utility>
#include <vector>

namespace textcapture {

inline constexpr const char* kNoItemTable = "No Item"; // table list position 0, field list after a table choice
inline constexpr const char* kNoItemField = "No item"; // the field list before any table choice
inline constexpr const char* kNotUse = "Not Use";
inline constexpr const char* kNotSelectData = "<Not Select Data>";

inline constexpr int kTextNameEmpty = 755;
inline constexpr int kTextNoTableField = 779;
inline constexpr int kTextNoNames = 780;

enum ESourceKind { SOURCE_NAME_PAIR = 0, SOURCE_TABLE_FIELD = 1, SOURCE_TEXT_PAIR = 2 };

struct tagSOURCEOFFER {
    bool bNamePair = false;
    bool bTableField = false;
    bool bTextPair = false;
    int nDefault = SOURCE_TEXT_PAIR; // ticked for a new entry
};

// Name pairs only for XML devices on kind 3, table fields for XML devices,
// text pairs for the others.
tagSOURCEOFFER OfferedKinds(bool parsesXml, int databaseType);

using Choices = std::vector<std::pair<std::string, int>>; // text, item data

Choices TableChoices(const std::vector<std::string>& tables);
Choices InitialFieldChoices();
Choices FieldChoicesAfterTable(const std::vector<std::string>& fields);
// "<Not Select Data>" then every listed entry but the one being modified.
Choices LinkChoices(const std::vector<tagITEMSEARCHREF>& refs, int mode, int editedData);
// The text-pair choice list: "Not Use" (-1) then the four skin texts.
Choices TextPairChoices(const std::vector<std::string>& skinTexts622to625);

// Position of a stored name: 0 for an empty name, -1 when it is not listed
// (the list is left without a selection), else the first position whose
// text equals it exactly.
int FindStoredPosition(const Choices& list, const std::string& stored);
// Position whose item data equals data among the first count; -1 if none.
int FindDataPosition(const Choices& list, int data);

// The dialog's controls as the OK button reads them.
struct tagITEMSEARCHFORM {
    std::string strName;
    bool bLink = false;
    int nLinkData = 0;
    bool bNamePair = false, bTableField = false, bTextPair = false;
    int nTextPairChoice = -1;
    std::string strText1, strText2;
    std::string strName1, strName2;
    int nTablePos = -1;
    std::string strTable;
    int nFieldPos = -1;
    int nFieldCount = 0; // entries in the field list
    std::string strField;
    std::string strExtra;
    int nSecondChoice = 0;
    bool bSecondFlag = false;
};

// Writes the form into the record as the OK button does; 0 when accepted,
// else the skin text to show (the dialog stays open, the record keeps what
// was written so far).
int AcceptEntry(const tagITEMSEARCHFORM& form, _tagITEMSEARCHINFO& record);

// The section's list: entries with the numbers they were added under.
class CItemSearchList {
public:
    void Load(const CPradonExt& pradon, int device);
    // Appends an entry; its number is its position + 1 at the time.
    int Add(const _tagITEMSEARCHINFO& entry);
    bool Replace(int row, const _tagITEMSEARCHINFO& entry);
    bool Delete(int row);
    int Count() const { return int(m_entries.size()); }
    const _tagITEMSEARCHINFO& Entry(int row) const { return m_entries[size_t(row)].first; }
    int Data(int row) const { return m_entries[size_t(row)].second; }
    std::vector<tagITEMSEARCHREF> Refs() const;
    // Replaces the device's entries; an empty list clears them.
    int Store(CPradonExt& pradon, int device) const;

private:
    std::vector<std::pair<_tagITEMSEARCHINFO, int>> m_entries;
};

} // namespace textcapture
