#pragma once

// Account files of a test's own (passwd, group, login.defs) under its data
// root, for the account layer to read in place of the system's database.
// Administrators are the members of the group "admins" (OSTREL_ADMIN_GROUP).

#include "Accounts.h"
#include "TempRoot.h"

#include <cstdint>
#include <optional>
#include <string>

namespace testsupport {

class CScopedAccountFiles {
public:
    // Texts as the files hold them; an empty login.defs text writes no file.
    CScopedAccountFiles(const std::string& passwd, const std::string& group, const std::string& loginDefs = "",
                        std::optional<std::uint32_t> currentUid = std::nullopt)
        : m_admin("OSTREL_ADMIN_GROUP", "admins")
    {
        WriteFile("accounts/passwd", passwd);
        WriteFile("accounts/group", group);
        win::tagACCOUNTFILES files;
        files.passwd = Root() + "/accounts/passwd";
        files.group = Root() + "/accounts/group";
        if (!loginDefs.empty()) {
            WriteFile("accounts/login.defs", loginDefs);
            files.loginDefs = Root() + "/accounts/login.defs";
        } else {
            files.loginDefs = Root() + "/accounts/no-login.defs";
        }
        files.currentUid = currentUid;
        win::SetAccountFilesForTesting(&files);
    }
    ~CScopedAccountFiles() { win::SetAccountFilesForTesting(nullptr); }
    CScopedAccountFiles(const CScopedAccountFiles&) = delete;
    CScopedAccountFiles& operator=(const CScopedAccountFiles&) = delete;

    // One passwd line of a login account.
    static std::string User(const std::string& name, std::uint32_t uid, std::uint32_t gid = 100)
    {
        return name + ":x:" + std::to_string(uid) + ":" + std::to_string(gid) + ":" + name + " account,,,:/home/" +
               name + ":/bin/sh\n";
    }

private:
    ScopedEnv m_admin;
};

} // namespace testsupport
