/*
 * Runs a table of command lines through ParseSearchCommandLine and compares the user, password,
 * address and port that come out. An option is a slash and a letter of either case, and its value
 * runs up to the next space or slash. Options that are absent leave an empty string or port 0.
 */
#include "SearchCommandLine.h"

#include <gtest/gtest.h>

TEST(SearchCommandLine, Cases)
{
    // Nine digits are at most 999999999, which fits a 32-bit int, so a longer port is cut before
    // it can overflow.
    struct Case {
        const char* what;
        std::string line;
        std::string user, password, address;
        int port;
    } cases[] = {
        {"live-view form", "/r10.0.0.5 /h1234 /p3000 /aadmin /bpw", "admin", "pw", "10.0.0.5", 3000},
        {"upper case letters", "/R10.0.0.5 /P3001 /AADMIN /Bx", "ADMIN", "x", "10.0.0.5", 3001},
        {"other letter and its value skipped", "/x12345 /r1.2.3.4", "", "", "1.2.3.4", 0},
        {"a value ends at a slash", "/auser/bpass", "user", "pass", "", 0},
        {"ten digits keep nine", "/p1234567890", "", "", "", 123456789},
        {"non-numeric port", "/pabc", "", "", "", 0},
        {"empty line", "", "", "", "", 0},
        {"text outside options", "hello /aUser world", "User", "", "", 0},
        {"long value cut, rest skipped to the next slash",
         "/a" + std::string(300, 'u') + " tail /bpw", std::string(254, 'u'), "pw", "", 0},
        {"slash at the end", "/a", "", "", "", 0},
    };
    for (const Case& c : cases) {
        tagSEARCHCOMMANDLINE out = ParseSearchCommandLine(c.line);
        EXPECT_EQ(out.strUser, c.user) << c.what;
        EXPECT_EQ(out.strPassword, c.password) << c.what;
        EXPECT_EQ(out.strAddress, c.address) << c.what;
        EXPECT_EQ(out.nPort, c.port) << c.what;
    }
}
