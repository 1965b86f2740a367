// The computer's accounts as NetUserEnum and GetUserNameA give them, read
// from account files of the test's own and from the system's database.

#include "Accounts.h"

#include "AccountFiles.h"
#include "System.h"

#include <gtest/gtest.h>

#include <QString>

#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace win;
using testsupport::CScopedAccountFiles;

namespace {

// The part of an entry that the tests compare. It owns its name, so it stays valid after the
// buffer of the call is freed, and the defaulted comparison lets whole lists be checked at once,
// order included.
struct tagLISTED {
    std::string name;
    DWORD priv;
    bool operator==(const tagLISTED&) const = default;
};

// A null name becomes visible text, so it shows up as a mismatch in the list instead of crashing
// the test.
std::string Narrow(const char16_t* text)
{
    return text ? QString::fromUtf16(text).toStdString() : "<null>";
}

// Every entry, the way the logon dialog asks: whole pages while more data waits.
std::vector<tagLISTED> Enumerate(DWORD prefMaxLen = MAX_PREFERRED_LENGTH, int* calls = nullptr)
{
    std::vector<tagLISTED> out;
    // The position is kept outside the loop: zero starts the list, and each call goes on from what
    // the call before left here.
    DWORD resume = 0;
    NET_API_STATUS status = 0;
    int n = 0;
    do {
        LPBYTE buffer = nullptr;
        DWORD read = 0, total = 0;
        status = NetUserEnum(nullptr, 1, FILTER_NORMAL_ACCOUNT, &buffer, prefMaxLen, &read, &total, &resume);
        EXPECT_TRUE(status == NERR_Success || status == static_cast<NET_API_STATUS>(ERROR_MORE_DATA)) << status;
        EXPECT_GE(total, read);
        // Level 1 was asked for, so the buffer is an array of USER_INFO_1. Names are copied out of
        // it before it is freed below.
        const auto* info = reinterpret_cast<const USER_INFO_1*>(buffer);
        for (DWORD i = 0; i < read; ++i) {
            EXPECT_EQ(info[i].usri1_password, nullptr) << "no password ever leaves the layer";
            EXPECT_EQ(info[i].usri1_flags & UF_NORMAL_ACCOUNT, UF_NORMAL_ACCOUNT);
            out.push_back({Narrow(info[i].usri1_name), info[i].usri1_priv});
        }
        NetApiBufferFree(buffer);
        // The limit of 100 calls stops a list that never advances. The position would then
        // normally not be zero, and the check after the loop reports it.
        ++n;
    } while (status == static_cast<NET_API_STATUS>(ERROR_MORE_DATA) && n < 100);
    EXPECT_EQ(resume, 0u) << "the handle starts over once the list is complete";
    if (calls)
        *calls = n;
    return out;
}

// Rec and Ops belong to admins by being listed as members, while Administrator belongs to it
// through group id 900 in its own account line.
const std::string kGroups = "root:x:0:\nadmins:x:900:Rec,Ops\nstaff:x:901:Guest\nopsgroup:x:902:\n";

// The ids are chosen around the limits: daemon lies below the normal range, nobody has the
// overflow id and far lies above. The last two have admins as their group, which must not get them
// listed.
std::string Passwd()
{
    return "root:x:0:0:root:/root:/bin/bash\n" + CScopedAccountFiles::User("daemon", 1) +
           CScopedAccountFiles::User("Administrator", 1000, 900) + CScopedAccountFiles::User("Rec", 1001) +
           CScopedAccountFiles::User("Ops", 1002) + CScopedAccountFiles::User("Guest", 1003) +
           CScopedAccountFiles::User("nobody", 65534, 900) + CScopedAccountFiles::User("far", 70000, 900);
}

TEST(NetUserEnum, ListsNormalAccountsWithTheirPrivilegeInFileOrder)
{
    CScopedAccountFiles files(Passwd(), kGroups);
    // The id of root, 0, lies below the normal range, yet root is expected. Guest is a member of
    // staff, which gives no administrator privilege.
    const std::vector<tagLISTED> expected = {
        {"root", USER_PRIV_ADMIN},           // the built-in administrator
        {"Administrator", USER_PRIV_ADMIN},  // primary group
        {"Rec", USER_PRIV_ADMIN},            // listed member
        {"Ops", USER_PRIV_ADMIN},
        {"Guest", USER_PRIV_USER},
    };
    EXPECT_EQ(Enumerate(), expected) << "system accounts, the overflow id and ids past UID_MAX are not normal accounts";
}

TEST(NetUserEnum, UidRangeComesFromLoginDefs)
{
    struct Row {
        const char* defs;
        std::vector<std::string> names;
    };
    // Both limits are inclusive: 1002 lets Ops in and 70000 lets far in, while nobody with 65534
    // stays out although it lies between them. In the second row the commented line does not count
    // and 0x3E9 is 1001, so Administrator with 1000 drops out. In the last row neither value is
    // usable, and the result is the same as without any settings.
    const Row rows[] = {
        {"UID_MIN 1002\nUID_MAX 70000\n", {"root", "Ops", "Guest", "far"}},
        {"# UID_MIN 1002\nUID_MIN\t0x3E9\n", {"root", "Rec", "Ops", "Guest"}},
        {"UID_MIN 0\nUID_MAX 1000\n", {"root", "daemon", "Administrator"}},
        {"UID_MIN -5\nUID_MAX twelve\nMAIL_DIR /var/mail\n", {"root", "Administrator", "Rec", "Ops", "Guest"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.defs);
        CScopedAccountFiles files(Passwd(), kGroups, r.defs);
        std::vector<std::string> names;
        for (const tagLISTED& l : Enumerate())
            names.push_back(l.name);
        EXPECT_EQ(names, r.names);
    }
}

TEST(NetUserEnum, SmallPagesResumeWhereTheLastEnded)
{
    CScopedAccountFiles files(Passwd(), kGroups);
    const std::vector<tagLISTED> whole = Enumerate();
    // Even a size of one byte, too small for an entry, must make progress on each call, or the
    // list would never be completed. The joined pages have to equal the list read in one go.
    for (DWORD size : {1u, 60u, 150u}) {
        SCOPED_TRACE(size);
        int calls = 0;
        EXPECT_EQ(Enumerate(size, &calls), whole);
        EXPECT_GT(calls, 1);
    }
    int calls = 0;
    Enumerate(MAX_PREFERRED_LENGTH, &calls);
    EXPECT_EQ(calls, 1);
}

TEST(NetUserEnum, RefusesWhatItCannotDo)
{
    CScopedAccountFiles files(Passwd(), kGroups);
    // The outputs start with values that no call would give, so the checks below show that a
    // refused call clears them.
    LPBYTE buffer = reinterpret_cast<LPBYTE>(1);
    DWORD read = 7, total = 7, resume = 0;
    EXPECT_EQ(NetUserEnum(u"\\\\other", 1, FILTER_NORMAL_ACCOUNT, &buffer, MAX_PREFERRED_LENGTH, &read, &total, &resume),
              NERR_InvalidComputer);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(NetUserEnum(nullptr, 3, FILTER_NORMAL_ACCOUNT, &buffer, MAX_PREFERRED_LENGTH, &read, &total, &resume),
              static_cast<NET_API_STATUS>(ERROR_INVALID_LEVEL));
    EXPECT_EQ(NetUserEnum(nullptr, 1, FILTER_NORMAL_ACCOUNT, nullptr, MAX_PREFERRED_LENGTH, &read, &total, &resume),
              static_cast<NET_API_STATUS>(ERROR_INVALID_PARAMETER));
    // Trust accounts and the like do not exist here.
    EXPECT_EQ(NetUserEnum(nullptr, 1, 0x0008, &buffer, MAX_PREFERRED_LENGTH, &read, &total, &resume), NERR_Success);
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(buffer, nullptr);
    // A handle past the end gives nothing and starts over.
    resume = 99;
    // Only five accounts are listed from these files, so 99 lies well past the end. That counts as
    // success, not as an error.
    EXPECT_EQ(NetUserEnum(nullptr, 1, FILTER_NORMAL_ACCOUNT, &buffer, MAX_PREFERRED_LENGTH, &read, &total, &resume),
              NERR_Success);
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(resume, 0u);
}

TEST(NetUserEnum, MissingOrDamagedFilesGiveWhatCanBeRead)
{
    {
        CScopedAccountFiles files(Passwd(), kGroups);
        win::tagACCOUNTFILES gone;
        gone.passwd = testsupport::Root() + "/accounts/none";
        gone.group = testsupport::Root() + "/accounts/none";
        win::SetAccountFilesForTesting(&gone);
        // Without an account file not even root is listed. Enumerate accepts success or more data
        // as a status, so a missing file must not turn into an error.
        EXPECT_TRUE(Enumerate().empty());
    }
    // Names in UTF-8 arrive as UTF-16; a line without its fields is skipped.
    CScopedAccountFiles files("broken line\n" + CScopedAccountFiles::User("J\xc3\xb6rg", 1005) +
                                  CScopedAccountFiles::User("Ops", 1002),
                              "admins:x:900:J\xc3\xb6rg\n");
    // The member list in the group file has to match the account name in its UTF-8 form to make
    // the first entry an administrator. Ops is an ordinary user here because this group file does
    // not name it.
    const std::vector<tagLISTED> expected = {{"J\xc3\xb6rg", USER_PRIV_ADMIN}, {"Ops", USER_PRIV_USER}};
    EXPECT_EQ(Enumerate(), expected);
}

TEST(GetUserName, NamesTheCurrentUserWithinTheRoomGiven)
{
    // The last argument makes 1001 the current user's id, which is Rec in the account file.
    CScopedAccountFiles files(Passwd(), kGroups, "", 1001);
    char name[128] = {};
    DWORD size = sizeof(name);
    ASSERT_TRUE(GetUserNameA(name, &size));
    EXPECT_STREQ(name, "Rec");
    EXPECT_EQ(size, 4u) << "characters with the terminator";
    // Three bytes hold the letters of "Rec" but not the terminator. The call must fail and give
    // the needed size, 4, in place of the 3 passed in.
    char small[3] = {'x', 'x', 'x'};
    size = sizeof(small);
    EXPECT_FALSE(GetUserNameA(small, &size));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(small[0], 'x') << "nothing written";
}

TEST(GetUserName, UnknownUserIsAFailure)
{
    // No account line has the id 4242, so there is no name to give, and the error differs from
    // that of a buffer too small.
    CScopedAccountFiles files(Passwd(), kGroups, "", 4242);
    char name[128] = {};
    DWORD size = sizeof(name);
    EXPECT_FALSE(GetUserNameA(name, &size));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NONE_MAPPED));
}

TEST(GetUserName, SystemDatabaseNamesTheEffectiveUser)
{
    // No account files of the test's own are set up here, so the names come from the system. The
    // user running the tests needs an entry there.
    const passwd* pw = ::getpwuid(::geteuid());
    ASSERT_NE(pw, nullptr);
    char name[128] = {};
    DWORD size = sizeof(name);
    ASSERT_TRUE(GetUserNameA(name, &size));
    EXPECT_STREQ(name, pw->pw_name);
    // The system's database answers too (its contents are the machine's).
    LPBYTE buffer = nullptr;
    DWORD read = 0, total = 0, resume = 0;
    // Which accounts come back depends on the machine, so just the status is checked. With no size
    // limit, the whole list has to fit in one call.
    const NET_API_STATUS status =
        NetUserEnum(nullptr, 1, FILTER_NORMAL_ACCOUNT, &buffer, MAX_PREFERRED_LENGTH, &read, &total, &resume);
    EXPECT_EQ(status, NERR_Success);
    NetApiBufferFree(buffer);
}

} // namespace
