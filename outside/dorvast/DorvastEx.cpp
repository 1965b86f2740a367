/*
 * Runs the recorder's login and decides who gets in. DoModal() reads the settings file, finds
 * which registry hive holds the user list, and lets the state of that list choose one of three
 * windows: a notice when it is unreadable, the creation of a first administrator when it is empty,
 * and the skinned login otherwise. The login compares the typed fields with the loaded records
 * through CheckUser() and then tests the rights through GrantsRights(). The windows report back
 * through the code they pass to done(). The caller's USERINFO carries the requested rights in and,
 * after an accepted login only, the user's record out.
 */
#include "DorvastEx.h"

#include "Gdi.h"
#include "Registry.h"
#include "SettingStore.h"
#include "UserList.h"

#include <nettle/memops.h>

#include <QAbstractButton>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

constexpr int kFieldBytes = USER_NAME_SIZE - 1;  // a name or password without its NUL

// A fixed-size, zero-padded copy, so that every comparison covers the same bytes.
void Pad(const char* bytes, std::size_t length, unsigned char (&out)[USER_NAME_SIZE])
{
    // Clearing the whole buffer first also keeps its last byte zero, since at most kFieldBytes
    // bytes are copied. Longer input would be cut silently, which is why CheckUser() turns it away
    // before calling this.
    std::memset(out, 0, sizeof(out));
    std::memcpy(out, bytes, std::min<std::size_t>(length, kFieldBytes));
}

QRect ToRect(const win::RECT* r)
{
    return r ? gdi::ToQRect(*r) : QRect();
}

// A button painted from two pieces of the skin picture.
class CFaceButton : public QAbstractButton {
public:
    CFaceButton(QWidget* parent, const QImage& normal, const QImage& pressed)
        : QAbstractButton(parent), m_imgNormal(normal), m_imgPressed(pressed)
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Without a pressed picture the normal face stays while the button is held down. When the
        // chosen face is null a plain push frame is drawn, so a missing skin part still leaves a
        // visible button.
        const QImage& face = isDown() && !m_imgPressed.isNull() ? m_imgPressed : m_imgNormal;
        if (!face.isNull())
            painter.drawImage(rect(), face);
        else
            gdi::DrawPushFrame(painter, rect());
    }

private:
    QImage m_imgNormal;
    QImage m_imgPressed;
};

// The skinned login window.
class CLoginDialog : public QDialog {
public:
    CLoginDialog(const QImage& background, const QRect& window) : m_imgBackground(background)
    {
        setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        setWindowTitle(QStringLiteral("Login"));
        // Tells Qt not to clear the window before painting, so paintEvent() has to fill it. The
        // picture is drawn unscaled from the top left corner and should therefore be at least as
        // large as the window.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setGeometry(window);
        setFixedSize(window.size());
    }

    QLineEdit* AddField(const QRect& rect, const char* name, bool password)
    {
        auto* field = new QLineEdit(this);
        field->setObjectName(QString::fromLatin1(name));
        field->setGeometry(rect);
        // This limit counts UTF-16 units, while CheckUser() measures the converted bytes, so the
        // length is tested again there.
        field->setMaxLength(kFieldBytes);
        field->setFrame(false);
        QFont font(QStringLiteral("Liberation Sans"));
        // Half the field's height, but at least 10 pixels: a field 36 high gets 18, one 16 high
        // gets 10 instead of 8.
        font.setPixelSize(std::max(10, rect.height() / 2));
        field->setFont(font);
        field->setStyleSheet(QStringLiteral("QLineEdit { background: #FFFFFF; color: #000000; padding: 0 6px; }"));
        if (password)
            field->setEchoMode(QLineEdit::Password);
        return field;
    }

    CFaceButton* AddButton(const QRect& rect, const char* name, const QImage& normal, const QImage& pressed)
    {
        auto* button = new CFaceButton(this, normal, pressed);
        button->setObjectName(QString::fromLatin1(name));
        button->setGeometry(rect);
        return button;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.drawImage(0, 0, m_imgBackground);
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        // The frameless window has no title bar to drag, so a press on the background starts a
        // move by the window system. Presses on the fields and buttons go to those widgets first.
        if (windowHandle())
            windowHandle()->startSystemMove();
        QDialog::mousePressEvent(event);
    }

private:
    QImage m_imgBackground;
};

// Shared by the first-administrator window and the unreadable-list notice. The selectors with #
// match object names, so renaming the title, error or create widget loses its style.
const char* kFirstAdminStyle = R"(
QDialog { background: #141B23; border: 1px solid #2E4050; }
QLabel { color: #C9D6E2; font-family: "Liberation Sans"; font-size: 14px; }
QLabel#title { color: #E8EEF4; font-size: 20px; font-weight: bold; }
QLabel#error { color: #FF8A80; }
QLineEdit { background: #FFFFFF; color: #000000; border: 1px solid #3B4E60; padding: 4px 6px;
            font-family: "Liberation Sans"; font-size: 15px; }
QPushButton { background: #243140; color: #E8EEF4; border: 1px solid #3B4E60; padding: 7px 20px;
              font-family: "Liberation Sans"; font-size: 14px; font-weight: bold; }
QPushButton:pressed { background: #1B2530; }
QPushButton#create { background: #1F6E8C; border-color: #3FB6DC; }
QPushButton#create:pressed { background: #185A73; }
)";

// Shown instead of the login while the user list is empty.
class CFirstAdminDialog : public QDialog {
public:
    // Keeps a reference to the store, which must outlive the window and should already have loaded
    // its users, because Create() writes into the store's own list.
    CFirstAdminDialog(const QRect& around, CSettingStore& store, int channelCount)
        : m_store(store), m_nChannelCount(channelCount)
    {
        setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        setWindowTitle(QStringLiteral("Create the administrator"));
        setStyleSheet(QString::fromLatin1(kFirstAdminStyle));

        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(28, 24, 28, 22);
        layout->setSpacing(8);
        auto* title = new QLabel(QStringLiteral("Create the administrator"), this);
        title->setObjectName(QStringLiteral("title"));
        layout->addWidget(title);
        auto* intro = new QLabel(QStringLiteral("No user has been set up yet. Choose the name and the password "
                                                "of the recorder's first administrator."),
                                 this);
        intro->setWordWrap(true);
        layout->addWidget(intro);
        layout->addSpacing(6);
        m_pName = AddField(layout, "User name", "name", false);
        m_pPassword = AddField(layout, "Password", "password", true);
        m_pPassword2 = AddField(layout, "Password again", "password2", true);
        m_pError = new QLabel(this);
        m_pError->setObjectName(QStringLiteral("error"));
        m_pError->setWordWrap(true);
        layout->addWidget(m_pError);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
        cancel->setObjectName(QStringLiteral("cancel"));
        // Inside a QDialog an auto-default button takes over the Enter key when it has the focus.
        // Turning that off here leaves Create as the button that Enter presses.
        cancel->setAutoDefault(false);
        auto* create = new QPushButton(QStringLiteral("Create"), this);
        create->setObjectName(QStringLiteral("create"));
        create->setDefault(true);
        buttons->addWidget(cancel);
        buttons->addWidget(create);
        layout->addLayout(buttons);
        connect(cancel, &QPushButton::clicked, this, [this] { done(CDorvastEx::LOGIN_CANCELLED); });
        connect(create, &QPushButton::clicked, this, [this] { Create(); });

        // The order matters: the fixed width decides how the intro text wraps, adjustSize() then
        // finds the height, and only then can the window be centred on the login's rectangle. A
        // login 300 wide gives 420 here, one 800 wide gives 800.
        setFixedWidth(std::max(420, around.width()));
        adjustSize();
        move(around.center() - QPoint(width() / 2, height() / 2));
    }

    const USERINFO& Created() const { return m_user; }

private:
    QLineEdit* AddField(QVBoxLayout* layout, const char* caption, const char* name, bool password)
    {
        auto* row = new QHBoxLayout;
        auto* label = new QLabel(QString::fromLatin1(caption), this);
        label->setFixedWidth(130);
        auto* field = new QLineEdit(this);
        field->setObjectName(QString::fromLatin1(name));
        field->setMaxLength(kFieldBytes);
        if (password)
            field->setEchoMode(QLineEdit::Password);
        row->addWidget(label);
        row->addWidget(field);
        layout->addLayout(row);
        return field;
    }

    // Checks the input, stores the administrator and closes the window. The first rule that fails
    // sets the message and the window stays open for another try. For example, the name "a,b"
    // stops at the comma rule before the passwords are looked at.
    void Create()
    {
        const std::string name = gdi::ToAnsi(m_pName->text());
        const std::string password = gdi::ToAnsi(m_pPassword->text());
        const std::string again = gdi::ToAnsi(m_pPassword2->text());
        const char* problem = nullptr;
        if (name.empty())
            problem = "Please enter a user name.";
        else if (name.find(',') != std::string::npos)
            problem = "A user name cannot contain a comma.";
        else if (name.size() > static_cast<std::size_t>(kFieldBytes))
            problem = "The user name is too long.";
        else if (password.empty())
            problem = "Please enter a password.";
        else if (password.size() > static_cast<std::size_t>(kFieldBytes))
            problem = "The password is too long.";
        else if (password != again)
            problem = "The two passwords differ.";
        // Null means that every check passed. The failures inside this block set it again, so the
        // line that shows the message below always has a text to show.
        if (!problem) {
            USERINFO admin = CDorvastEx::MakeAdministrator(name, password);
            USERINFO* users = m_store.GetUsers();
            if (!users) {
                problem = "The user list could not be read.";
            } else {
                // The list is empty when this window is shown, so the new record takes slot 0 and
                // 1 is passed to SaveUsers(). After a failed save the record stays in that slot,
                // and the next try overwrites it.
                users[0] = admin;
                if (m_store.SaveUsers(1, m_nChannelCount)) {
                    // Taken only once the list has been written, so Created() returns an empty
                    // record until then.
                    m_user = admin;
                    done(CDorvastEx::LOGIN_ACCEPTED);
                    return;
                }
                problem = "The user list could not be written. The password may hold characters that cannot "
                          "be stored; please choose another.";
            }
        }
        m_pError->setText(QString::fromLatin1(problem));
    }

    CSettingStore& m_store;
    int m_nChannelCount;
    QLineEdit* m_pName = nullptr;
    QLineEdit* m_pPassword = nullptr;
    QLineEdit* m_pPassword2 = nullptr;
    QLabel* m_pError = nullptr;
    USERINFO m_user{};
};

// Told instead of the login when the user list cannot be trusted: offering a
// first administrator would let anyone who can damage the file take over.
class CUnreadableListDialog : public QDialog {
public:
    CUnreadableListDialog(const QRect& around, const std::string& file)
    {
        setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        setWindowTitle(QStringLiteral("Login"));
        setStyleSheet(QString::fromLatin1(kFirstAdminStyle));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(28, 24, 28, 22);
        layout->setSpacing(10);
        auto* title = new QLabel(QStringLiteral("The user list cannot be read"), this);
        title->setObjectName(QStringLiteral("title"));
        layout->addWidget(title);
        auto* text = new QLabel(QStringLiteral("The user list in %1 cannot be read; restore it from a settings "
                                               "backup. Nobody can log in until then.")
                                    .arg(QString::fromLocal8Bit(file.c_str())),
                                this);
        text->setObjectName(QStringLiteral("message"));
        text->setWordWrap(true);
        layout->addWidget(text);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        auto* ok = new QPushButton(QStringLiteral("OK"), this);
        ok->setObjectName(QStringLiteral("ok"));
        ok->setDefault(true);
        buttons->addWidget(ok);
        layout->addLayout(buttons);
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
        setFixedWidth(std::max(460, around.width()));
        adjustSize();
        move(around.center() - QPoint(width() / 2, height() / 2));
    }
};

} // namespace

CDorvastEx::CDorvastEx() = default;

CDorvastEx::~CDorvastEx() = default;

// Looks for the record whose name and password both equal the typed ones, byte for byte and
// including upper and lower case. Copies that record to match if one is given; on failure match is
// left untouched.
bool CDorvastEx::CheckUser(const std::string& name, const std::string& password, const USERINFO* users, int count,
                           USERINFO* match)
{
    // An empty name is refused because it would equal the zeroed name of a blank record. Overlong
    // input is refused because Pad() would cut it, and it could then match a stored value that is
    // only its beginning.
    if (!users || name.empty() || name.size() > static_cast<std::size_t>(kFieldBytes) ||
        password.size() > static_cast<std::size_t>(kFieldBytes))
        return false;
    // Keeps the loop inside the table whatever count was passed: a negative one becomes 0 and
    // matches nobody.
    count = std::clamp(count, 0, MAX_USER);
    unsigned char typedName[USER_NAME_SIZE];
    unsigned char typedPassword[USER_NAME_SIZE];
    Pad(name.data(), name.size(), typedName);
    Pad(password.data(), password.size(), typedPassword);

    int found = -1;
    // Goes through all the records without leaving at a match, so the running time does not tell
    // where in the list the match was.
    for (int i = 0; i < count; ++i) {
        unsigned char storedName[USER_NAME_SIZE];
        unsigned char storedPassword[USER_NAME_SIZE];
        // The bounded length copes with a stored field that has no NUL.
        Pad(users[i].szName, strnlen(users[i].szName, kFieldBytes), storedName);
        Pad(users[i].szPassword, strnlen(users[i].szPassword, kFieldBytes), storedPassword);
        // Returns 1 for equal buffers and 0 otherwise, in a time that does not depend on where
        // they differ. Both results are computed first and joined with & so that a wrong name does
        // not skip the password comparison.
        const int nameEqual = nettle_memeql_sec(typedName, storedName, USER_NAME_SIZE);
        const int passwordEqual = nettle_memeql_sec(typedPassword, storedPassword, USER_NAME_SIZE);
        // Keeps the first match, so of two records with the same name and password the one earlier
        // in the list decides the rights.
        if ((nameEqual & passwordEqual) && found < 0)
            found = i;
    }
    std::memset(typedPassword, 0, sizeof(typedPassword));
    if (found < 0)
        return false;
    if (match)
        *match = users[found];
    return true;
}

// True when the user holds every right that is non-zero in asked. If asked has right 0 set and the
// user does not, the answer is false; a record that asks for nothing is met by any user.
bool CDorvastEx::GrantsRights(const USERINFO& user, const USERINFO& asked)
{
    for (std::size_t i = 0; i < std::size(asked.nRights); ++i)
        if (asked.nRights[i] != 0 && user.nRights[i] == 0)
            return false;
    return true;
}

USERINFO CDorvastEx::MakeAdministrator(const std::string& name, const std::string& password)
{
    // Starts zeroed, and at most kFieldBytes bytes are copied into each text, so both end with a
    // NUL. A longer name would be cut, which Create() prevents by checking the sizes first.
    USERINFO user{};
    std::memcpy(user.szName, name.data(), std::min<std::size_t>(name.size(), kFieldBytes));
    std::memcpy(user.szPassword, password.data(), std::min<std::size_t>(password.size(), kFieldBytes));
    for (auto& right : user.nRights)
        right = 1;
    user.nLevel = USER_LEVEL_ADMIN;
    for (auto& channel : user.nChannels)
        channel = 1;
    user.nDefault = 1;
    return user;
}

// Runs one login and returns a LOGIN_ code. The skin, window, background and user are required; a
// null field or button rectangle leaves that control out, and a null face rectangle gives the
// button a plain frame. On entry user names the wanted rights, and it is overwritten only when the
// result is LOGIN_ACCEPTED.
int CDorvastEx::DoModal(const QImage* skin, const win::RECT* window, const win::RECT* nameField,
                        const win::RECT* passwordField, const win::RECT* loginButton, const win::RECT* cancelButton,
                        const win::RECT* clearButton, const win::RECT* background, const win::RECT* loginNormal,
                        const win::RECT* loginPressed, const win::RECT* cancelNormal, const win::RECT* cancelPressed,
                        const win::RECT* clearNormal, const win::RECT* clearPressed, USERINFO* user)
{
    if (!skin || skin->isNull() || !window || !background || !user)
        return LOGIN_FAILED;
    const QImage face = gdi::CopyPart(*skin, *background);
    const QRect windowRect = gdi::ToQRect(*window);
    if (face.isNull() || windowRect.isEmpty())
        return LOGIN_FAILED;

    // The login runs before the program has copied its settings: the user
    // list's hive and the camera count come from the settings file here.
    CSettingStore store;
    // The file is set twice because the flag that SetFile() takes is itself read from that file:
    // first with 0 to get it, then with the value found, before the users are loaded.
    store.SetFile(kSettingsFile, 0);
    const int allUsers = store.GetAllUsers();
    store.SetFile(kSettingsFile, allUsers);
    const int channelCount = store.GetChannelCount();
    const win::HKEY root = allUsers ? win::HKEY_LOCAL_MACHINE : win::HKEY_CURRENT_USER;
    // Inspected apart from loading, because an unreadable list must not be treated as an empty
    // one, which would offer to create an administrator.
    const userlist::ListState state = userlist::InspectUsers(root);
    if (state == userlist::ListState::Unreadable) {
        CUnreadableListDialog message(windowRect, win::RegHiveFile(root));
        message.exec();
        return LOGIN_CANCELLED;
    }
    const int count = store.LoadUsers(channelCount);

    if (state == userlist::ListState::Empty) {
        CFirstAdminDialog first(windowRect, store, channelCount);
        const int result = first.exec();
        if (result == LOGIN_ACCEPTED)
            *user = first.Created();
        // Closing the window in another way, such as with Escape, also counts as cancelled, and
        // user then keeps the caller's values.
        return result == LOGIN_ACCEPTED ? LOGIN_ACCEPTED : LOGIN_CANCELLED;
    }

    // The caller's record names the rights the login is for.
    const USERINFO asked = *user;
    CLoginDialog dialog(face, windowRect);
    // Without a name field the typed name is empty, and CheckUser() then refuses every try.
    QLineEdit* name = nameField ? dialog.AddField(ToRect(nameField), "name", false) : nullptr;
    QLineEdit* password = passwordField ? dialog.AddField(ToRect(passwordField), "password", true) : nullptr;
    auto part = [skin](const win::RECT* r) { return r ? gdi::CopyPart(*skin, *r) : QImage(); };
    // One try ends the window, whatever its outcome: a wrong password and a missing right both
    // give LOGIN_REFUSED, and the caller has to call DoModal() again for another try. It captures
    // locals by reference, which works because exec() returns before they go out of scope.
    auto tryLogin = [&] {
        const std::string typedName = name ? gdi::ToAnsi(name->text()) : std::string();
        std::string typedPassword = password ? gdi::ToAnsi(password->text()) : std::string();
        USERINFO match{};
        const bool ok = CheckUser(typedName, typedPassword, store.GetUsers(), count, &match) &&
                        GrantsRights(match, asked);
        std::fill(typedPassword.begin(), typedPassword.end(), '\0');
        if (password)
            password->clear();
        // The full stored record replaces the caller's request, so the caller learns all the
        // rights and channels of the user and not only those it asked for.
        if (ok)
            *user = match;
        dialog.done(ok ? LOGIN_ACCEPTED : LOGIN_REFUSED);
    };
    if (loginButton) {
        CFaceButton* button = dialog.AddButton(ToRect(loginButton), "login", part(loginNormal), part(loginPressed));
        QObject::connect(button, &QAbstractButton::clicked, &dialog, tryLogin);
    }
    if (cancelButton) {
        CFaceButton* button =
            dialog.AddButton(ToRect(cancelButton), "cancel", part(cancelNormal), part(cancelPressed));
        QObject::connect(button, &QAbstractButton::clicked, &dialog, [&dialog] { dialog.done(LOGIN_CANCELLED); });
    }
    if (clearButton) {
        CFaceButton* button = dialog.AddButton(ToRect(clearButton), "clear", part(clearNormal), part(clearPressed));
        // The field pointers are captured by value and either may be null, so each is tested
        // before use.
        QObject::connect(button, &QAbstractButton::clicked, &dialog, [name, password] {
            if (name) {
                name->clear();
                name->setFocus();
            }
            if (password)
                password->clear();
        });
    }
    // Enter in a field logs in, as the log-in button does.
    if (name)
        QObject::connect(name, &QLineEdit::returnPressed, &dialog, [password] {
            // From the name field Enter only moves on to the password; the try itself starts from
            // there.
            if (password)
                password->setFocus();
        });
    // The skinned buttons are not QPushButtons, so QDialog finds no default button to press on
    // Enter. This connection is what makes the key work, even when no login button was asked for.
    if (password)
        QObject::connect(password, &QLineEdit::returnPressed, &dialog, tryLogin);
    if (name)
        name->setFocus();

    const int result = dialog.exec();
    // Any other code, such as the one QDialog gives when Escape closes it, is turned into
    // LOGIN_CANCELLED, so the caller sees only known results.
    return result == LOGIN_ACCEPTED || result == LOGIN_REFUSED ? result : LOGIN_CANCELLED;
}
