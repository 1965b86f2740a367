/*
 * Checks that the default sender address and the backup passphrase come from ostrel.ini when it
 * holds usable values, and from built-in constants otherwise.
 */
#include "InstallationSettings.h"

#include "TempRoot.h"

#include <gtest/gtest.h>

TEST(InstallationSettingsTest, BuiltInValuesUntilTheSystemSettingsFileSaysOtherwise)
{
    EXPECT_EQ(GetDefaultSenderAddress(), INSTALLATION_DEFAULT_SENDER);
    EXPECT_EQ(GetBackupPassphrase(), INSTALLATION_DEFAULT_PASSPHRASE);

    testsupport::WriteFile("ostrel.ini", "[Mail]\r\nDefaultSender=recorder@site.example\r\n"
                                         "[Backup]\r\nPassphrase=#\r\n");
    // Nothing is reloaded in between, so the getters must notice a file that appears after their
    // first call.
    EXPECT_EQ(GetDefaultSenderAddress(), "recorder@site.example");
    EXPECT_EQ(GetBackupPassphrase(), "#");
}

TEST(InstallationSettingsTest, UnusableValuesGiveTheBuiltInOnes)
{
    // The four values are empty, two characters long, a control character and a character outside
    // ASCII.
    for (const char* passphrase : {"", "ab", "\x7F", "\xC3\xA9"}) {
        testsupport::WriteFile("ostrel.ini", std::string("[Backup]\r\nPassphrase=") + passphrase + "\r\n");
        EXPECT_EQ(GetBackupPassphrase(), INSTALLATION_DEFAULT_PASSPHRASE) << passphrase;
    }
    // A sender address must fit the record's 50-byte field.
    testsupport::WriteFile("ostrel.ini", "[Mail]\r\nDefaultSender=" + std::string(50, 'a') + "\r\n");
    EXPECT_EQ(GetDefaultSenderAddress(), INSTALLATION_DEFAULT_SENDER);
    // 49 characters and the terminating zero fill the 50 bytes exactly.
    testsupport::WriteFile("ostrel.ini", "[Mail]\r\nDefaultSender=" + std::string(49, 'a') + "\r\n");
    EXPECT_EQ(GetDefaultSenderAddress(), std::string(49, 'a'));
}
