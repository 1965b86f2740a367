/*
 * Builds the choice lists of the item-search dialog as pairs of text and item data, finds stored
 * values in them again, and turns the filled form into a record. Position 0 of each list is a
 * fixed entry for no choice, so real rows start at 1. CItemSearchList keeps the entries beside
 * their numbers between Load and Store; Refs hands those numbers out for LinkChoices, and
 * AcceptEntry stores the number the form carries as the link.
 */
#include "ItemSearchRules.h"

#include "text/TextCut.h"

namespace textcapture {
namespace {

std::string Cut(const std::string& text, size_t bytes) { return std::string(CutToBytes(text, bytes)); }

} // namespace

tagSOURCEOFFER OfferedKinds(bool parsesXml, int databaseType)
{
    tagSOURCEOFFER o;
    if (!parsesXml) {
        o.bTextPair = true;
        o.nDefault = SOURCE_TEXT_PAIR;
        return o;
    }
    o.bTableField = true;
    o.bNamePair = databaseType == 3;
    o.nDefault = o.bNamePair ? SOURCE_NAME_PAIR : SOURCE_TABLE_FIELD;
    return o;
}

Choices TableChoices(const std::vector<std::string>& tables)
{
    Choices c{{kNoItemTable, 0}};
    for (size_t i = 0; i < tables.size(); ++i)
        c.emplace_back(tables[i], int(i + 1));
    return c;
}

Choices InitialFieldChoices() { return {{kNoItemField, 0}}; }

Choices FieldChoicesAfterTable(const std::vector<std::string>& fields)
{
    Choices c{{kNoItemTable, 0}};
    for (size_t i = 0; i < fields.size(); ++i)
        c.emplace_back(fields[i], int(i + 1));
    return c;
}

// With entries numbered 1, 2 and 3 and number 2 being modified, the list carries the data 0, 1 and
// 3, so an entry is not offered a link to itself.
Choices LinkChoices(const std::vector<tagITEMSEARCHREF>& refs, int mode, int editedData)
{
    Choices c{{kNotSelectData, 0}};
    for (const auto& r : refs)
        if (!(mode == 1 && r.nData == editedData))
            c.emplace_back(r.strName, r.nData);
    return c;
}

// Item data runs one behind the position: the text at position 1 carries 0. At most four texts are
// taken, even if more are passed.
Choices TextPairChoices(const std::vector<std::string>& skinTexts)
{
    Choices c{{kNotUse, -1}};
    for (size_t i = 0; i < skinTexts.size() && i < 4; ++i)
        c.emplace_back(skinTexts[i], int(i));
    return c;
}

int FindStoredPosition(const Choices& list, const std::string& stored)
{
    if (stored.empty())
        return list.empty() ? -1 : 0;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].first == stored)
            return int(i);
    return -1;
}

int FindDataPosition(const Choices& list, int data)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].second == data)
            return int(i);
    return -1;
}

int AcceptEntry(const tagITEMSEARCHFORM& f, _tagITEMSEARCHINFO& r)
{
    r.strItemName = Cut(f.strName, 49);
    if (f.strName.empty())
        return kTextNameEmpty;
    r.nLink = int16_t(f.bLink ? f.nLinkData : 0);
    // The ticks are tested in turn and the last one set wins; with none ticked the record keeps
    // its stored kind.
    int kind = r.nSourceKind;
    if (f.bNamePair)
        kind = SOURCE_NAME_PAIR;
    if (f.bTableField)
        kind = SOURCE_TABLE_FIELD;
    if (f.bTextPair)
        kind = SOURCE_TEXT_PAIR;
    r.nSourceKind = uint8_t(kind);
    r.nChoice = int16_t(f.nTextPairChoice);
    r.strText1 = Cut(f.strText1, 49);
    r.strText2 = Cut(f.strText2, 49);
    if (kind == SOURCE_NAME_PAIR) {
        r.strName1 = Cut(f.strName1, 49);
        r.strName2 = Cut(f.strName2, 49);
        if (r.strName1.empty() && r.strName2.empty())
            return kTextNoNames;
    }
    if (kind == SOURCE_TABLE_FIELD) {
        if (f.nTablePos > 0)
            r.strTable = Cut(f.strTable, 59);
        // Position 0 is the no-item row and counts as no field. A table without a field passes
        // only while the field list is empty: table position 2 with 0 fields is accepted and
        // strField stays as it was, with 5 fields the result is 779.
        if (f.nFieldPos > 0)
            r.strField = Cut(f.strField, 59);
        else if (f.nFieldCount > 0 || f.nTablePos <= 0)
            return kTextNoTableField;
    }
    r.strExtra = Cut(f.strExtra, 49);
    r.nSecond = int16_t(f.nSecondChoice);
    r.nFlag = f.bSecondFlag ? 1 : 0;
    return 0;
}

void CItemSearchList::Load(const CPradonExt& pradon, int device)
{
    m_entries.clear();
    for (const auto& e : pradon.ItemSearch(device))
        Add(e);
}

int CItemSearchList::Add(const _tagITEMSEARCHINFO& entry)
{
    const int data = Count() + 1;
    m_entries.emplace_back(entry, data);
    return data;
}

bool CItemSearchList::Replace(int row, const _tagITEMSEARCHINFO& entry)
{
    if (row < 0 || row >= Count())
        return false;
    // Only the entry changes; the row keeps its number, so references made by number still find
    // it.
    m_entries[size_t(row)].first = entry;
    return true;
}

bool CItemSearchList::Delete(int row)
{
    if (row < 0 || row >= Count())
        return false;
    m_entries.erase(m_entries.begin() + row);
    return true;
}

std::vector<tagITEMSEARCHREF> CItemSearchList::Refs() const
{
    std::vector<tagITEMSEARCHREF> refs;
    for (const auto& [e, data] : m_entries)
        refs.push_back({Cut(e.strItemName, 99), data});
    return refs;
}

int CItemSearchList::Store(CPradonExt& pradon, int device) const
{
    std::vector<_tagITEMSEARCHINFO> all;
    for (const auto& [e, data] : m_entries)
        all.push_back(e);
    // Entries go out in row order without their numbers; Load numbers them afresh from 1.
    return pradon.SetItemSearchElement(device, all.empty() ? nullptr : all.data(), int(all.size()));
}

} // namespace textcapture
