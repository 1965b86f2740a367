#pragma once

// The user-table editor's grid as data: rows of five cells (kind, element
// name, field name, type, length) with a read-only flag per cell, the kind
// rules that run when a kind is picked, the check of the last row and the
// element records built for the save. Row 0 is the header, as in the grid.
// Also the editor's save and test against the device's database.

#include "PradonExt.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace textcapture {

inline constexpr const char* kRoot = "ROOT";
inline constexpr const char* kSub = "SUB";
inline constexpr const char* kText = "TEXT";
inline constexpr const char* kTable = "TABLE";
inline constexpr const char* kRootEmpty = "The Root_Element Field is Empty!!";
inline constexpr const char* kLengthEmpty = "The Element_Len Field is Empty!!";
inline constexpr const char* kSubEmpty = "The Sub_Element Field is Empty!!";

enum EUserTableColumn { COL_KIND = 0, COL_ELEMENT = 1, COL_FIELD = 2, COL_TYPE = 3, COL_LENGTH = 4 };

struct tagGRIDROW {
    std::array<std::string, 5> text;
    std::array<bool, 5> readOnly{};
    bool bKindCombo = false; // row 1's kind cell is plain text
};

class CUserTableModel {
public:
    CUserTableModel();

    int RowCount() const { return int(m_rows.size()); } // with the header row
    const tagGRIDROW& Row(int r) const { return m_rows[size_t(r)]; }
    std::string Text(int r, int c) const;
    bool ReadOnly(int r, int c) const;
    // Text typed or picked in a cell (the grid writes read-only cells too).
    void SetText(int r, int c, const std::string& text);

    // Appends a text root row.
    void AddElementRow();
    void DeleteRow(int r);
    // Rows for a stored definition: texts only, states as AddElementRow left them.
    void Load(const std::vector<_tagUSERTABLEINFO>& roots);

    // The kind rules, after the kind of row b was picked.
    void OnKindPicked(int b);
    void OnRowBecameRoot(int b);
    void OnRowBecameSub(int b);

    // "" when the last row is complete, else the message to show.
    std::string CheckLastRow() const;
    // The definition of the rows; false with the message when a row cannot
    // belong anywhere (sub rows above the first root).
    bool BuildRecords(std::vector<_tagUSERTABLEINFO>& roots, std::string& message) const;

private:
    bool IsRoot(int r) const { return r >= 1 && r < RowCount() && m_rows[size_t(r)].text[COL_KIND] == kRoot; }
    bool IsSub(int r) const { return r >= 1 && r < RowCount() && m_rows[size_t(r)].text[COL_KIND] == kSub; }
    void FormTextRoot(int r, bool clear);
    void FormTableRoot(int r, bool clear, bool touchName = true);
    void FormSub(int r, bool clear);

    std::vector<tagGRIDROW> m_rows;
};

// What the editor's Create and Test buttons do, without the dialog. The ids
// returned are the skin texts to show.
struct tagUSERTABLEUI {
    std::function<bool(const std::string& question)> fnAskYesNo;
};

inline constexpr int kTextTablesOpen = 743;
inline constexpr int kTextTablesDoNotOpen = 744;
inline constexpr int kTextTablesCreated = 745;
inline constexpr int kTextTablesNotCreated = 746;

// Drops the tables of the definition that exist (after asking) and creates
// them all, in one transaction; stores the definition only when that worked.
int SaveUserTables(CPradonExt& pradon, int device, const std::vector<_tagUSERTABLEINFO>& roots,
    const tagUSERTABLEUI& ui);
// 743 when the last stored table opens, else 744.
int TestUserTables(CPradonExt& pradon, int device);
// Drops the device's user tables (results ignored) and clears the
// definition, also when the database cannot be reached.
void DropUserTables(CPradonExt& pradon, int device);

} // namespace textcapture
