/*
 * Keeps the table editor's rows, turns them into definition records, and creates, tests or drops
 * the matching database tables. Row 0 stands for the header, so data rows start at 1. Picking a
 * kind reshapes that row and often the one above, because a root followed by subs is a table while
 * a root without them is a text element. BuildRecords folds the flat rows into roots with subs;
 * SaveUserTables turns these into a script, runs it in a transaction and stores the definition
 * last.
 */
#include "UserTableModel.h"

#include "textdb/Ado.h"

#include <cstdlib>
#include <sstream>

namespace textcapture {
namespace {

// Empty lines are dropped, so a text of A, a blank line and B gives two entries, and a trailing
// newline adds no empty statement.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> out;
    std::stringstream ss(text);
    for (std::string line; std::getline(ss, line);)
        if (!line.empty())
            out.push_back(line);
    return out;
}

int LengthOf(const std::string& text)
{
    // Decimal digits as typed; no digits give 0.
    long v = 0;
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    // Stops at the first non-digit, so "12a" gives 12. The bound on v lets at most nine
    // significant digits in, 999999999, which still fits an int.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && v < 100000000; ++i)
        v = v * 10 + (text[i] - '0');
    return int(v);
}

} // namespace

CUserTableModel::CUserTableModel() { m_rows.emplace_back(); }

// An index outside the rows or the five columns gives an empty text, so callers may ask without
// checking first.
std::string CUserTableModel::Text(int r, int c) const
{
    return r >= 0 && r < RowCount() && c >= 0 && c < 5 ? m_rows[size_t(r)].text[size_t(c)] : std::string();
}

bool CUserTableModel::ReadOnly(int r, int c) const
{
    return r >= 0 && r < RowCount() && c >= 0 && c < 5 && m_rows[size_t(r)].readOnly[size_t(c)];
}

void CUserTableModel::SetText(int r, int c, const std::string& text)
{
    if (r >= 0 && r < RowCount() && c >= 0 && c < 5)
        m_rows[size_t(r)].text[size_t(c)] = text;
}

void CUserTableModel::AddElementRow()
{
    const int n = RowCount();
    tagGRIDROW row;
    row.text[COL_KIND] = kRoot;
    // n is taken before the push: with only the header present it is 1, so row 1 gets no kind list
    // and later rows do.
    row.bKindCombo = n != 1;
    row.readOnly[COL_FIELD] = true;
    row.text[COL_TYPE] = kText;
    row.readOnly[COL_TYPE] = true;
    m_rows.push_back(row);
}

void CUserTableModel::DeleteRow(int r)
{
    // Row 0 is refused, which keeps the header in place; rows out of range are ignored.
    if (r >= 1 && r < RowCount())
        m_rows.erase(m_rows.begin() + r);
}

void CUserTableModel::Load(const std::vector<_tagUSERTABLEINFO>& roots)
{
    // Cut back to the header, then given one row, so an empty definition still leaves row 1 to
    // type in. The first record reuses that row, and next adds a row only once r has passed the
    // end.
    m_rows.resize(1);
    AddElementRow();
    int r = 1;
    auto next = [&] {
        if (r >= RowCount())
            AddElementRow();
    };
    for (const auto& root : roots) {
        next();
        SetText(r, COL_KIND, kRoot);
        SetText(r, COL_ELEMENT, root.strName);
        if (root.subs.empty()) {
            SetText(r, COL_LENGTH, std::to_string(root.nLength));
            ++r;
            continue;
        }
        // A table's root row keeps the empty length it was created with; the lengths are written
        // to its subs. A root with two subs fills rows 1 to 3.
        ++r;
        for (const auto& sub : root.subs) {
            next();
            SetText(r, COL_KIND, kSub);
            SetText(r, COL_FIELD, sub.strName);
            SetText(r, COL_LENGTH, std::to_string(sub.nLength));
            ++r;
        }
    }
}

// Gives row r the shape of a root without subs: name and length editable, field name unused. The
// caller passes clear for the row whose kind changed and leaves it off for a neighbour, whose
// typed texts must survive.
void CUserTableModel::FormTextRoot(int r, bool clear)
{
    auto& row = m_rows[size_t(r)];
    if (clear)
        row.text[COL_ELEMENT] = row.text[COL_LENGTH] = "";
    row.text[COL_FIELD] = "";
    row.text[COL_TYPE] = kText;
    row.readOnly[COL_ELEMENT] = false;
    row.readOnly[COL_LENGTH] = false;
    row.readOnly[COL_FIELD] = true;
}

// Gives row r the shape of a root with subs. The length is emptied and locked because the subs
// carry the lengths; touchName false leaves the name's read-only flag as it was.
void CUserTableModel::FormTableRoot(int r, bool clear, bool touchName)
{
    auto& row = m_rows[size_t(r)];
    if (clear)
        row.text[COL_ELEMENT] = "";
    row.text[COL_FIELD] = "";
    row.text[COL_TYPE] = kTable;
    row.text[COL_LENGTH] = "";
    if (touchName)
        row.readOnly[COL_ELEMENT] = false;
    row.readOnly[COL_FIELD] = true;
    row.readOnly[COL_LENGTH] = true;
}

// A sub belongs to the root above it, so its element name is emptied and locked while field name
// and length open for typing.
void CUserTableModel::FormSub(int r, bool clear)
{
    auto& row = m_rows[size_t(r)];
    if (clear)
        row.text[COL_FIELD] = row.text[COL_LENGTH] = "";
    row.text[COL_ELEMENT] = "";
    row.text[COL_TYPE] = kText;
    row.readOnly[COL_ELEMENT] = true;
    row.readOnly[COL_FIELD] = false;
    row.readOnly[COL_LENGTH] = false;
}

void CUserTableModel::OnKindPicked(int b)
{
    if (Text(b, COL_KIND) == kRoot)
        OnRowBecameRoot(b);
    else
        OnRowBecameSub(b);
}

void CUserTableModel::OnRowBecameRoot(int b)
{
    const int n = RowCount();
    const int d = b - 1, g = b + 1;
    // For the last row, a root directly above has just lost its only sub and turns back into a
    // text element. With row 1 ROOT and row 2 changed from SUB to ROOT, row 1 becomes TEXT and row
    // 2 an empty text root.
    if (b == n - 1 && b >= 1) {
        if (IsRoot(d))
            FormTextRoot(d, false);
        FormTextRoot(b, true);
        return;
    }
    // A row in the middle is reshaped only when both neighbours have a known kind. Row 1 is left
    // alone here, since only the header lies above it.
    if (b < 2 || b >= n - 1 || !(IsRoot(d) || IsSub(d)) || !(IsRoot(g) || IsSub(g)))
        return;
    if (IsRoot(d))
        FormTextRoot(d, false);
    else
        FormSub(d, false);
    // Subs that follow now belong to this row, which makes it a table; before another root it is a
    // text element.
    if (IsRoot(g))
        FormTextRoot(b, true);
    else
        FormTableRoot(b, true);
}

void CUserTableModel::OnRowBecameSub(int b)
{
    const int n = RowCount();
    const int d = b - 1, g = b + 1;
    if (b == n - 1 && b >= 1) {
        if (IsRoot(d))
            FormTableRoot(d, false, false);
        FormSub(b, true);
        return;
    }
    if (b < 2 || b >= n - 1 || !(IsRoot(d) || IsSub(d)) || !(IsRoot(g) || IsSub(g)))
        return;
    if (IsRoot(d)) {
        FormTableRoot(d, false);
    } else if (IsSub(g)) {
        FormSub(d, false);
        m_rows[size_t(d)].text[COL_LENGTH] = "";
    }
    // Subs further down fall to the nearest root above, because BuildRecords attaches each sub to
    // the last root it has seen.
    FormSub(b, true);
}

std::string CUserTableModel::CheckLastRow() const
{
    const int r = RowCount() - 1;
    if (r < 1)
        return {};
    // A root in last place has no subs below it, so it needs a length of its own as well as a
    // name.
    if (Text(r, COL_KIND) == kRoot) {
        if (Text(r, COL_ELEMENT).empty())
            return kRootEmpty;
        if (Text(r, COL_LENGTH).empty())
            return kLengthEmpty;
        return {};
    }
    if (Text(r, COL_FIELD).empty())
        return kSubEmpty;
    if (Text(r, COL_LENGTH).empty())
        return kLengthEmpty;
    return {};
}

bool CUserTableModel::BuildRecords(std::vector<_tagUSERTABLEINFO>& roots, std::string& message) const
{
    roots.clear();
    // ROOT A, SUB x 10, SUB y 20, ROOT B 5 gives two records: A with two subs and length 0, and B
    // with length 5. An empty length cell counts as 0.
    for (int r = 1; r < RowCount(); ++r) {
        _tagUSERTABLEINFO e;
        e.byUsed = 1;
        e.nLength = LengthOf(Text(r, COL_LENGTH));
        if (Text(r, COL_KIND) == kRoot) {
            e.strName = Text(r, COL_ELEMENT);
            roots.push_back(e);
            continue;
        }
        if (roots.empty()) {
            // A sub row needs a table above it to belong to.
            message = kRootEmpty;
            roots.clear();
            return false;
        }
        e.strName = Text(r, COL_FIELD);
        roots.back().subs.push_back(e);
        roots.back().nSubCount = int(roots.back().subs.size());
        roots.back().nLength = 0;
    }
    return true;
}

// ------------------------------------------------------------ save and test

int SaveUserTables(CPradonExt& pradon, int device, const std::vector<_tagUSERTABLEINFO>& roots,
    const tagUSERTABLEUI& ui)
{
    const int kind = pradon.GetDatabaseTypeEx(device);
    const std::string connection = pradon.ConnectionStringFor(device);
    if (kind == 0 || connection.empty() || roots.empty())
        return kTextTablesNotCreated;
    // The script is made and checked before anything is dropped.
    std::string script(16384, '\0');
    // The buffer is cut to the returned count, so the call has to return the number of characters
    // written, from 0 to 16384.
    script.resize(size_t(pradon.GetUserCreateQueryTest(device, roots.data(), int(roots.size()), script.data(), 16384)));
    std::string names(16384, '\0');
    names.resize(size_t(
        pradon.GetUserTableNamesByElements(device, names.data(), 16384, roots.data(), int(roots.size()))));
    if (script.empty() || names.empty())
        return kTextTablesNotCreated;
    textdb::CAdoConnection conn;
    if (!conn.Connect(connection.c_str()))
        return kTextTablesNotCreated;
    std::vector<std::string> existing;
    for (const auto& name : Lines(names)) {
        textdb::CAdoRecordset rs;
        // A table counts as existing when it can be opened; only those names are dropped later.
        if (rs.Open(&conn, name.c_str(), 2, 3, -1))
            existing.push_back(name);
    }
    // The question comes up only when a table would be dropped. An unset callback counts as No.
    if (!existing.empty()
        && !(ui.fnAskYesNo && ui.fnAskYesNo("A database already exist. Are you sure to create a database newly?")))
        return kTextTablesNotCreated;
    const auto dialect = pradon::CSqlDialect::ForKind(kind);
    // Drops and creates stand or fall together: a failed creation leaves
    // the old tables.
    bool ok = conn.BeginTrans();
    // Once a step fails, ok stays false and the remaining statements are skipped.
    for (const auto& name : existing)
        ok = ok && conn.Execute(dialect.DropTableSql(name).c_str());
    // Kind 1 gets the script one line at a time, so each of its statements must fit on one line;
    // other kinds get the whole script in one call.
    if (ok && kind == 1) {
        for (const auto& statement : Lines(script))
            ok = ok && conn.Execute(statement.c_str());
    } else if (ok) {
        ok = conn.Execute(script.c_str());
    }
    ok = ok && conn.CommitTrans();
    if (!ok) {
        conn.RollbackTrans();
        return kTextTablesNotCreated;
    }
    conn.Close();
    pradon.SetUserTableElements(device, roots.data(), int(roots.size()));
    return kTextTablesCreated;
}

int TestUserTables(CPradonExt& pradon, int device)
{
    const auto names = pradon.UserTableNames(device);
    if (names.empty())
        return kTextTablesDoNotOpen;
    textdb::CAdoConnection conn;
    if (!conn.Connect(pradon.ConnectionStringFor(device).c_str()))
        return kTextTablesDoNotOpen;
    bool last = false;
    for (const auto& name : names) {
        textdb::CAdoRecordset rs;
        last = rs.Open(&conn, name.c_str(), 2, 3, -1);
    }
    conn.Close();
    return last ? kTextTablesOpen : kTextTablesDoNotOpen;
}

void DropUserTables(CPradonExt& pradon, int device)
{
    if (pradon.GetUserTableElementsCount(device) > 0) {
        std::string drop(16384, '\0');
        // The query is fetched while the definition is still stored, as the call is given no
        // element list; the clearing comes last.
        drop.resize(size_t(pradon.GetUserDropQueryEx(device, drop.data(), 16384)));
        textdb::CAdoConnection conn;
        const std::string connection = pradon.ConnectionStringFor(device);
        if (!drop.empty() && !connection.empty() && conn.Connect(connection.c_str())) {
            if (pradon.GetDatabaseTypeEx(device) == 1) {
                for (const auto& statement : Lines(drop))
                    conn.Execute(statement.c_str());
            } else {
                conn.Execute(drop.c_str());
            }
            conn.Close();
        }
    }
    pradon.SetUserTableElements(device, nullptr, 0);
}

} // namespace textcapture
