/*
 * Logs a user in to a stored profile and creates new ones. CLoginDlg fills a popup list with names
 * and slots from CProfileStore, and the popup's current row is the record of which profile is
 * selected, even while the popup is hidden. Logging in and editing both go through CheckPassword,
 * which reads the stored password for that row. CNewProfileDlg saves a profile and marks it as the
 * last one, which is how its slot gets back to CLoginDlg. SetLastProfile has to come before
 * FillList, because FillList ends by selecting the last profile.
 */
#include "window/LoginDlg.h"

#include "SkinLook.h"
#include "Gdi.h"
#include "Vinchar.h"
#include "SkinMessageBox.h"
#include "app/SkinText.h"
#include "profile/ProfileStore.h"
#include "window/ByteLimit.h"
#include "window/SetupDlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cstring>

namespace {

// The limit of 19 leaves room for the terminator in the char[20] buffers that names and passwords
// are read into. setMaxLength counts UTF-16 units, not the bytes of the converted text, so it
// cannot hold that limit alone.
QLineEdit* MakeEdit(QWidget* parent, bool secret)
{
    auto* edit = new QLineEdit(parent);
    edit->setMaxLength(19);
    if (secret)
        edit->setEchoMode(QLineEdit::Password);
    new CByteLimit(edit, 19);
    return edit;
}

// Writes through a volatile pointer, so the compiler may not drop the stores although the buffer
// is not read again afterwards.
void Wipe(char* p, std::size_t n)
{
    volatile char* v = p;
    for (std::size_t i = 0; i < n; ++i)
        v[i] = 0;
}

} // namespace

// A length difference is put into diff first, and the loop then runs over all of a without an
// early exit. For "abc" against "ab", diff starts at 1 and the third step compares 'c' with b[0],
// so the index stays inside b. An empty b still has its terminator to read at index 0.
bool SamePassword(const char* a, const char* b)
{
    const std::size_t la = std::strlen(a), lb = std::strlen(b);
    unsigned char diff = la == lb ? 0 : 1;
    for (std::size_t i = 0; i < la; ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i < lb ? i : 0]);
    return diff == 0;
}

CProfileListDlg::CProfileListDlg(QWidget* owner) : QDialog(owner, Qt::Popup | Qt::FramelessWindowHint)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pList = new QListWidget(this);
    m_pList->setObjectName(QStringLiteral("list1008"));
    layout->addWidget(m_pList);
    // Passes on the slot stored in the item, not its row: the two differ as soon as a slot in the
    // store is unused.
    connect(m_pList, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        emit Chosen(item->data(Qt::UserRole).toInt());
        hide();
    });
}

void CProfileListDlg::AddItem(const std::string& text, int slot)
{
    // Giving the list as parent appends the item and makes the list its owner, so clear() in Reset
    // deletes it.
    auto* item = new QListWidgetItem(gdi::FromAnsi(text), m_pList);
    item->setData(Qt::UserRole, slot);
}

void CProfileListDlg::Reset() { m_pList->clear(); }

// Falls back to the first row when no item has this slot, so a list with items always ends up with
// a selection.
void CProfileListDlg::SelectBySlot(int slot)
{
    for (int i = 0; i < m_pList->count(); ++i)
        if (m_pList->item(i)->data(Qt::UserRole).toInt() == slot) {
            m_pList->setCurrentRow(i);
            return;
        }
    if (m_pList->count() > 0)
        m_pList->setCurrentRow(0);
}

int CProfileListDlg::GetCurSel() const { return m_pList->currentRow(); }

int CProfileListDlg::GetSelectedSlot() const
{
    const QListWidgetItem* item = m_pList->currentItem();
    return item ? item->data(Qt::UserRole).toInt() : -1;
}

// The popup, the name label and the password edit must exist before FillList runs at the end,
// since it writes to all three.
CLoginDlg::CLoginDlg(QWidget* parent) : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog)
{
    setObjectName(QStringLiteral("login"));
    setWindowTitle(QStringLiteral("Tulvar"));
    m_pPopup = new CProfileListDlg(this);
    connect(m_pPopup, &CProfileListDlg::Chosen, this, &CLoginDlg::SelectProfile);
    win::RECT face{};
    Vinchar_GetItemRect(133, &face, VINCHAR_SET_MAIN);
    setFixedSize(face.right - face.left, face.bottom - face.top);
    // Skin rectangles share one coordinate system, and subtracting the face's corner gives dialog
    // coordinates: an item at left 110 on a face at left 100 sits at x 10.
    const QPoint origin(face.left, face.top);
    m_pName = new CLiveSkinLabel(this, 134, origin);
    const struct {
        int id, item;
        ELiveButtonKind kind;
        const char* caption;
    } buttons[] = {{1012, 136, LIVE_BUTTON_PUSH, "v"},   {1010, 138, LIVE_BUTTON_PUSH, "Login"},
                   {1001, 139, LIVE_BUTTON_PUSH, "Exit"}, {1016, 140, LIVE_BUTTON_PUSH, "New"},
                   {1017, 141, LIVE_BUTTON_PUSH, "Edit"}, {1014, 142, LIVE_BUTTON_TOGGLE, "Hide"}};
    for (const auto& b : buttons) {
        auto* button = new CLiveSkinButton(this, b.id, b.caption, b.kind);
        button->SetItem(b.item, 0, origin);
        m_buttons.push_back(button);
    }
    m_pPassword = MakeEdit(this, true);
    m_pPassword->setObjectName(QStringLiteral("edit1148"));
    win::RECT edit{};
    if (Vinchar_GetItemRect(137, &edit, VINCHAR_SET_MAIN)) {
        m_pPassword->setGeometry(gdi::ToQRect(edit).translated(-origin));
        // The password field says what it is for, in the name's look, in
        // the room between the name and the field.
        m_pPasswordCaption = new CLiveSkinLabel(this, 134, origin);
        m_pPasswordCaption->setObjectName(QStringLiteral("passwordCaption"));
        m_pPasswordCaption->SetText(GetSkinText(506));
        const QRect field = m_pPassword->geometry();
        // Up to 22 pixels above the field, but never over the name. With the field at 60 and the
        // name's bottom at 45, top is max(46, 38) = 46 and the caption is 14 high.
        const int top = std::max(m_pName->geometry().bottom() + 1, field.top() - 22);
        m_pPasswordCaption->setGeometry(field.left(), top, field.width(), field.top() - top);
    }
    connect(Button(1012), &CLiveSkinButton::Command, this, [this] {
        if (m_pPopup->isVisible()) {
            m_pPopup->hide();
        } else if (m_nCount > 0) {
            // Under the name, as wide as it.
            const QRect name = m_pName->geometry();
            // The popup is a window of its own, so it needs screen coordinates.
            m_pPopup->setGeometry(QRect(mapToGlobal(name.bottomLeft()), QSize(name.width(), 120)));
            m_pPopup->show();
        }
    });
    connect(Button(1010), &CLiveSkinButton::Command, this, &CLoginDlg::Login);
    connect(Button(1001), &CLiveSkinButton::Command, this, &CLoginDlg::reject);
    connect(Button(1016), &CLiveSkinButton::Command, this, &CLoginDlg::NewProfile);
    connect(Button(1017), &CLiveSkinButton::Command, this, [this] {
        const int slot = CheckPassword();
        if (slot < 0)
            return;
        // An accepted setup makes its profile the one offered for the log-in;
        // a cancelled one leaves the list as the user left it.
        if (RunSetupWindow(slot, this) != QDialog::Accepted)
            return;
        CProfileStore::SetLastProfile(slot);
        FillList();
    });
    FillList();
}

// Returns null for an id outside the constructor's table. The callers here use the result
// unchecked, so their ids must stay in that table.
CLiveSkinButton* CLoginDlg::Button(int id) const
{
    for (CLiveSkinButton* b : m_buttons)
        if (b->Id() == id)
            return b;
    return nullptr;
}

bool CLoginDlg::IsHideChecked() const { return Button(1014)->IsPressed(); }

// Slots may have gaps, so the loop tries them in turn until it has found m_nCount profiles or
// passed m_nMax. With profiles in slots 0 and 3, slots 1 and 2 fail to read and are skipped. Only
// the name goes into the list.
void CLoginDlg::FillList()
{
    m_pPopup->Reset();
    m_pName->SetText({});
    m_pPassword->clear();
    m_nCount = CProfileStore::GetProfileCount();
    m_nMax = CProfileStore::GetProfileMax();
    int taken = 0;
    for (int slot = 0; m_nCount > 0 && slot <= m_nMax && taken < m_nCount; ++slot) {
        char name[20] = {}, password[20] = {};
        if (CProfileStore::ReadCredentials(slot, name, password)) {
            m_pPopup->AddItem(name, slot);
            ++taken;
        }
        Wipe(password, sizeof password);
    }
    SelectProfile(CProfileStore::GetLastProfile());
}

// Clears the password first, so text typed for one profile is not left standing for another. A
// slot above m_nMax is replaced by 0, and SelectBySlot takes the first row if slot 0 is not
// listed.
void CLoginDlg::SelectProfile(int slot)
{
    m_pPassword->clear();
    if (m_pPopup->List()->count() == 0) {
        m_pName->SetText({});
        return;
    }
    m_pPopup->SelectBySlot(slot > m_nMax ? 0 : slot);
    const QListWidgetItem* item = m_pPopup->List()->currentItem();
    m_pName->SetText(item ? gdi::ToAnsi(item->text()) : std::string());
}

// An empty list returns -1 without a message. A slot that cannot be read counts as a wrong
// password, because the comparison is then skipped.
int CLoginDlg::CheckPassword()
{
    const int slot = m_pPopup->GetSelectedSlot();
    if (m_pPopup->List()->count() == 0 || slot < 0)
        return -1;
    char name[20] = {}, stored[20] = {}, typed[20] = {};
    const std::string text = gdi::ToAnsi(m_pPassword->text());
    // Copies at most 19 bytes into a zeroed array, so the last byte stays as terminator.
    std::strncpy(typed, text.c_str(), sizeof typed - 1);
    const bool ok = CProfileStore::ReadCredentials(slot, name, stored) && SamePassword(typed, stored);
    Wipe(stored, sizeof stored);
    Wipe(typed, sizeof typed);
    if (ok)
        return slot;
    ShowSkinTextMessage(1001, this);
    m_pPassword->clear();
    return -1;
}

void CLoginDlg::Login()
{
    const int slot = CheckPassword();
    if (slot < 0)
        return;
    CProfileStore::SetLastProfile(slot);
    // Set before accept() ends the dialog, so that GetChosenSlot is valid for the caller; it stays
    // -1 if no log-in succeeds.
    m_nChosen = slot;
    accept();
}

void CLoginDlg::NewProfile()
{
    CNewProfileDlg dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The new profile has no sites yet: its setup follows at once.
    RunSetupWindow(CProfileStore::GetLastProfile(), this);
    // Runs whatever the setup returned, since the profile is already stored by then.
    FillList();
}

// Enter goes straight to Login and does not reach QDialog, which would look for a default push
// button.
void CLoginDlg::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        Login();
        return;
    }
    QDialog::keyPressEvent(event); // Escape cancels
}

void CLoginDlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    win::RECT face{};
    Vinchar_GetItemRect(133, &face, VINCHAR_SET_MAIN);
    // Lets the face be drawn at its skin coordinates and still land at the dialog's corner; the
    // fallback fill uses the same shifted coordinates.
    painter.translate(-face.left, -face.top);
    if (!Vinchar_DrawItem(133, &painter, 0, VINCHAR_SET_MAIN))
        painter.fillRect(QRect(face.left, face.top, width(), height()), QColor(0x14, 0x1B, 0x23));
}

// The popup does not move with its parent by itself, so it is put back under the name.
void CLoginDlg::moveEvent(QMoveEvent* event)
{
    QDialog::moveEvent(event);
    m_pPopup->move(mapToGlobal(m_pName->geometry().bottomLeft()));
}

CNewProfileDlg::CNewProfileDlg(QWidget* parent) : QDialog(parent)
{
    ApplySkinLook(this);
    setWindowTitle(QStringLiteral("Tulvar"));
    auto* form = new QFormLayout(this);
    m_pUser = MakeEdit(this, false);
    m_pPassword = MakeEdit(this, true);
    m_pConfirm = MakeEdit(this, true);
    m_pUser->setObjectName(QStringLiteral("edit1045"));
    m_pPassword->setObjectName(QStringLiteral("edit1148"));
    m_pConfirm->setObjectName(QStringLiteral("edit1009"));
    form->addRow(gdi::FromAnsi(GetSkinText(504)), m_pUser);
    form->addRow(gdi::FromAnsi(GetSkinText(506)), m_pPassword);
    form->addRow(gdi::FromAnsi(GetSkinText(507)), m_pConfirm);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(gdi::FromAnsi(GetSkinText(1324)), QDialogButtonBox::AcceptRole)->setObjectName("ok");
    buttons->addButton(gdi::FromAnsi(GetSkinText(1325)), QDialogButtonBox::RejectRole)->setObjectName("cancel");
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CNewProfileDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CNewProfileDlg::reject);
}

// Each failed check returns before QDialog::accept, which keeps the dialog open with its text. The
// order is confirmation, duplicate name, then saving.
void CNewProfileDlg::accept()
{
    const std::string user = gdi::ToAnsi(m_pUser->text());
    std::string password = gdi::ToAnsi(m_pPassword->text());
    const std::string confirm = gdi::ToAnsi(m_pConfirm->text());
    if (password != confirm) {
        ShowSkinTextMessage(1358, this);
        return;
    }
    const int count = CProfileStore::GetProfileCount();
    const int max = CProfileStore::GetProfileMax();
    for (int slot = 0; count > 0 && slot <= max; ++slot) {
        char name[20] = {}, stored[20] = {};
        const bool read = CProfileStore::ReadCredentials(slot, name, stored);
        Wipe(stored, sizeof stored);
        // Names are compared exactly, so case matters. A slot that was not read is ignored, as its
        // zeroed name could equal an empty user.
        if (read && user == name) {
            ShowSkinTextMessage(1355, this);
            return;
        }
    }
    const int slot = CProfileStore::SaveProfile(-1, user.c_str(), password.c_str());
    Wipe(password.data(), password.size());
    if (slot < 0) {
        // Nothing stored: the focus goes to the empty edit.
        (user.empty() ? m_pUser : m_pPassword)->setFocus();
        return;
    }
    // NewProfile reads the slot back through GetLastProfile to open the setup.
    CProfileStore::SetLastProfile(slot);
    QDialog::accept();
}
