// The user change list against its baseline, as sequences of changes, its
// log texts, and its records in the change log.

#include "HarnixTestSupport.h"
#include "TempRoot.h"
#include "UserChangeList.h"
#include "UserModel.h"
#include "settinglog/SettingLog.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Builds a complete record for 16 channels. Every user here gets the password "pw", the text that
// the log test later searches for.
USERINFO User(const char* name, int level = USER_LEVEL_USER)
{
    USERINFO u = usermodel::NewUserDefaults(16);
    std::strcpy(u.szName, name);
    std::strcpy(u.szPassword, "pw");
    usermodel::ApplyLevelPreset(u, level, 16, 0);
    return u;
}

// Starts each test with admin and kim as the baseline, and with a clock that counts its own calls.
class UserChanges : public ::testing::Test {
protected:
    void SetUp() override
    {
        const USERINFO baseline[2] = {User("admin", USER_LEVEL_ADMIN), User("kim")};
        m_list.SetBaseline(baseline, 2);
        // Each reading of the clock is one minute later than the last, starting at 1, so the
        // minute in an entry tells which reading stamped it.
        m_list.SetClock([this] {
            win::SYSTEMTIME t{};
            t.wYear = 2024;
            t.wMinute = static_cast<win::WORD>(++m_nMinute);
            return t;
        });
    }
    // The record comes in by value, so the caller's own stays as it was and can serve as the
    // "before" of a step.
    static USERINFO Changed(USERINFO u, int value4)
    {
        u.nValue4 = value4;
        return u;
    }

    CUserChangeList m_list;
    int m_nMinute = 0;
};

TEST_F(UserChanges, Sequences)
{
    const USERINFO kim = User("kim");
    const USERINFO lee = User("lee");
    struct tagSTEP {
        char op;  // a add, m modify, d delete
        USERINFO before;
        USERINFO after;
    };
    // Expected entries are pairs of kind (1 add, 2 modify, 3 delete) and minute. Two modifies of
    // one user stay one entry with the first time, minute 1, but with the newest record, value 6.
    // A delete after a modify replaces it with its own time, minute 2. An add followed by a
    // delete, or a modify back to the baseline, leaves nothing.
    const struct {
        const char* what;
        std::vector<tagSTEP> steps;
        std::vector<std::pair<int, int>> entries;  // kind, minute
        int lastValue4;
    } cases[] = {
        {"modify then modify back", {{'m', kim, Changed(kim, 5)}, {'m', Changed(kim, 5), kim}}, {}, 0},
        {"modify twice", {{'m', kim, Changed(kim, 5)}, {'m', Changed(kim, 5), Changed(kim, 6)}}, {{2, 1}}, 6},
        {"add then delete", {{'a', lee, lee}, {'d', lee, lee}}, {}, 0},
        {"modify then delete", {{'m', kim, Changed(kim, 5)}, {'d', Changed(kim, 5), Changed(kim, 5)}}, {{3, 2}}, 5},
        {"a modify to the baseline record", {{'m', kim, kim}}, {}, 0},
        {"delete of a user not in the baseline", {{'d', lee, lee}}, {}, 0},
        {"add, and modify of the added user",
         {{'a', lee, lee}, {'m', lee, Changed(lee, 3)}},
         {{1, 1}, {2, 2}},
         3},
    };
    for (const auto& c : cases) {
        m_list.Clear();
        // Without going back to 0, the expected minutes would depend on how many steps the cases
        // before had taken.
        m_nMinute = 0;
        for (const tagSTEP& s : c.steps) {
            if (s.op == 'a')
                m_list.RecordAdd(s.after);
            else if (s.op == 'm')
                m_list.RecordModify(s.before, s.after);
            else
                m_list.RecordDelete(s.before);
        }
        // Stops the test on a wrong count, because the loop below indexes the list by the number
        // of expected entries.
        ASSERT_EQ(m_list.GetCount(), static_cast<int>(c.entries.size())) << c.what;
        for (std::size_t i = 0; i < c.entries.size(); ++i) {
            EXPECT_EQ(m_list.GetEntry(static_cast<int>(i)).nKind, c.entries[i].first) << c.what;
            EXPECT_EQ(m_list.GetEntry(static_cast<int>(i)).stTime.wMinute, c.entries[i].second) << c.what;
        }
        if (!c.entries.empty()) {
            EXPECT_EQ(m_list.GetEntry(m_list.GetCount() - 1).user.nValue4, c.lastValue4) << c.what;
        }
    }
}

TEST_F(UserChanges, EntriesKeepTheirOwnTimesWhenAnEarlierOneGoes)
{
    const USERINFO lee = User("lee");
    const USERINFO park = User("park");
    m_list.RecordAdd(lee);    // minute 1
    m_list.RecordAdd(park);   // minute 2
    m_list.RecordModify(User("kim"), Changed(User("kim"), 9));  // minute 3
    // This cancels the add of lee at index 0, so park moves down to index 0 and kim's change to
    // index 1, each with the time it was first given.
    m_list.RecordDelete(lee);
    ASSERT_EQ(m_list.GetCount(), 2);
    EXPECT_STREQ(m_list.GetEntry(0).user.szName, "park");
    EXPECT_EQ(m_list.GetEntry(0).stTime.wMinute, 2);
    EXPECT_EQ(m_list.GetEntry(1).stTime.wMinute, 3);
}

TEST_F(UserChanges, NamesAreComparedWithCase)
{
    // Deleting a user outside the baseline leaves no entry, so a count of 0 proves that KIM was
    // not taken for kim.
    m_list.RecordDelete(User("KIM"));
    EXPECT_EQ(m_list.GetCount(), 0) << "KIM is not in the baseline";
    m_list.RecordDelete(User("kim"));
    EXPECT_EQ(m_list.GetCount(), 1);
}

TEST_F(UserChanges, AFullListRecordsNoMore)
{
    // 210 adds are more than the list holds. MAX_USER is 203: adds fill 202 places, kim's modify
    // takes the 203rd, and the modify of admin after that is dropped without disturbing the
    // entries.
    for (int i = 0; i < 210; ++i) {
        USERINFO u = User(("u" + std::to_string(i)).c_str());
        m_list.RecordAdd(u);
    }
    EXPECT_EQ(m_list.GetCount(), MAX_USER - 1) << "adds stop at 202";
    m_list.RecordModify(User("kim"), Changed(User("kim"), 4));
    EXPECT_EQ(m_list.GetCount(), MAX_USER) << "a modify may take the last place";
    m_list.RecordModify(User("admin", USER_LEVEL_ADMIN), Changed(User("admin", USER_LEVEL_ADMIN), 4));
    EXPECT_EQ(m_list.GetCount(), MAX_USER);
}

TEST_F(UserChanges, LogTexts)
{
    tagUSERCHANGE entry{USER_CHANGE_ADD, {}, User("kim")};
    // The fields are the person who made the change, the user, the level word and nine marks, O
    // for on and X for off.
    EXPECT_EQ(CUserChangeList::LogText(entry, "admin"), "admin, kim, User, X, X, X, O, O, O, O, X, X");
    entry.user = User("boss", USER_LEVEL_ADMIN);
    entry.user.nDefault = 1;
    EXPECT_EQ(CUserChangeList::LogText(entry, ""), ", boss, Admin, O, O, O, O, O, O, O, X, O");
    entry.user = User("g", USER_LEVEL_GUEST);
    // In this test the eighth mark is O just for the records whose nValue5 is set.
    entry.user.nValue5 = 3;
    EXPECT_EQ(CUserChangeList::LogText(entry, "a"), "a, g, Guest, X, X, X, X, X, X, O, O, X");
    // A level without a word loses its whole field, separator included, so the text has 11 fields
    // instead of 12.
    entry.user.nLevel = 7;
    EXPECT_EQ(CUserChangeList::LogText(entry, "a"), "a, g, X, X, X, X, X, X, O, O, X") << "no level word";
    const std::string longUser(400, 'u');
    EXPECT_EQ(CUserChangeList::LogText(entry, longUser).find("pw"), std::string::npos) << "never a password";
}

TEST_F(UserChanges, WrittenToTheChangeLogOncePerEntry)
{
    testsupport::WriteFile("drives/c/keep", "");  // drive C, where the log lives
    m_list.RecordAdd(User("lee"));
    m_list.RecordDelete(User("kim"));
    CSettingLog log;
    // The result is the number of records written. The 400 letters are longer than the record's
    // text field, to force the cut checked below.
    EXPECT_EQ(m_list.Log(log, std::string(400, 'a')), 2);
    const auto records = harnixtest::ReadChangeLog();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].nKind, 201);
    // The item number is the kind of change: 1 for the added lee, 3 for the deleted kim.
    EXPECT_EQ(records[0].nItem, 1);
    EXPECT_EQ(records[1].nItem, 3);
    EXPECT_EQ(records[0].stTime.wMinute, 1);
    EXPECT_EQ(std::strlen(records[0].szText), 299u) << "cut to the text field";
    // The log file opens with one header record of SETTINGLOG_SIZE bytes, ahead of the two
    // entries.
    const std::string header = testsupport::ReadFile("drives/c/SettingLog.dat").substr(0, SETTINGLOG_SIZE);
    EXPECT_EQ(header, std::string(SETTINGLOG_SIZE, '\0')) << "the settings program's header record is all zeros";
    // A list without entries reports 0 and leaves the two records in the log as they are.
    CUserChangeList empty;
    EXPECT_EQ(empty.Log(log, "a"), 0);
    EXPECT_EQ(harnixtest::ReadChangeLog().size(), 2u);
}

} // namespace
