#pragma once

// The login dialog of the settings program. It shows the skin's login window
// (a background piece of the skin picture with a name field, a password field
// and three buttons: log in, cancel, clear) and checks what was typed against
// the recorder's user list in the registry. There is no built-in account:
// while the list is empty, the dialog offers to create the first
// administrator instead (name and password twice) and writes it to the list.
// A list that cannot be read (a damaged hive or value) is never taken for an
// empty one: a message names the hive file to restore and the login ends as
// cancelled.

#include "UserInfo.h"
#include "WinTypes.h"

#include <string>

class QImage;

class CDorvastEx {
public:
    enum { LOGIN_FAILED = -1, LOGIN_CANCELLED = 0, LOGIN_ACCEPTED = 1, LOGIN_REFUSED = 2 };

    CDorvastEx();
    virtual ~CDorvastEx();
    CDorvastEx(const CDorvastEx&) = delete;
    CDorvastEx& operator=(const CDorvastEx&) = delete;

    // skin: the picture of skin set 0. window: the dialog's screen rectangle;
    // nameField, passwordField, loginButton, cancelButton, clearButton: its
    // parts in dialog coordinates; background: the dialog's piece of the
    // picture; the buttons' faces normal and pressed. On acceptance the whole
    // record of the user is copied to `user`.
    // -1 the dialog cannot run (no picture or background), 0 cancelled,
    // 1 accepted, 2 refused. The right flags set in `user` on entry are the
    // rights asked for: a listed user without one of them is refused.
    int DoModal(const QImage* skin, const win::RECT* window, const win::RECT* nameField,
                const win::RECT* passwordField, const win::RECT* loginButton, const win::RECT* cancelButton,
                const win::RECT* clearButton, const win::RECT* background, const win::RECT* loginNormal,
                const win::RECT* loginPressed, const win::RECT* cancelNormal, const win::RECT* cancelPressed,
                const win::RECT* clearNormal, const win::RECT* clearPressed, USERINFO* user);

    // Whether name and password (bytes) belong to one of the users; that
    // user's record goes to `match`. Every record is compared in full and in
    // constant time, so the time taken tells nothing about names or
    // passwords.
    static bool CheckUser(const std::string& name, const std::string& password, const USERINFO* users, int count,
                          USERINFO* match);

    // Whether the user holds every right the caller asked for: the right
    // flags set in `asked` (the record handed to DoModal) must be set in the
    // user's record too. Asking for none lets any listed user in.
    static bool GrantsRights(const USERINFO& user, const USERINFO& asked);

    // The first administrator's record: every right, every camera, default.
    static USERINFO MakeAdministrator(const std::string& name, const std::string& password);

    // The settings file the dialog reads "Alluser" and the camera count from
    // (in the Windows folder): the manual start's file.
    static constexpr const char* kSettingsFile = "cressikcam.dat";
};
