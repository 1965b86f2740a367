/*
 * Runs a settings window over one profile held in memory, plus the smaller dialogs it opens. The
 * window loads the profile, gives each page a pointer to that same copy, and refills all pages but
 * the password one from it when they are shown. A page's save button writes its fields to the copy
 * and then to the profile store, so Apply and Close only end the window. Sites saved on one page
 * therefore become choices on the positions page at its next showing, while unsaved changes to the
 * site list are dropped. Function hooks can stand in for several of the dialogs in tests.
 */
#include "window/SetupDlg.h"

#include "FolderDialog.h"
#include "FolderPicker.h"
#include "Gdi.h"
#include "SkinLook.h"
#include "SkinMessageBox.h"
#include "app/SkinText.h"
#include "profile/ProfileStore.h"
#include "folder/WindowsPath.h"
#include "window/ByteLimit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QIntValidator>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QHeaderView>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstring>
#include <string.h>

namespace {

// The hook is a function-local static, built on first use, so it does not depend on the start-up
// order of other files. While it is empty the real dialog runs, and setting an empty function
// brings that back. The other hooks below work the same way.
CFolderBrowser::Override& BrowserOverride()
{
    static CFolderBrowser::Override hook;
    return hook;
}

// Receives the question's text and answers true for yes; DeleteUser asks it in place of the
// message box.
std::function<bool(const std::string&)>& QuestionHook()
{
    static std::function<bool(const std::string&)> hook;
    return hook;
}

QString Text(int id) { return gdi::FromAnsi(GetSkinText(id)); }

// The limit is given in bytes rather than characters, since names and paths end up in fixed char
// fields.
QLineEdit* MakeEdit(QWidget* parent, int bytes, bool secret = false)
{
    auto* edit = new QLineEdit(parent);
    new CByteLimit(edit, bytes);
    if (secret)
        edit->setEchoMode(QLineEdit::Password);
    return edit;
}

// Copies an edit's text into a fixed field, never past its size.
template <std::size_t N>
void TakeText(char (&field)[N], const QLineEdit* edit)
{
    const QByteArray bytes = edit->text().toUtf8();
    // One byte stays free for the terminator: for a 20-byte field, 25 bytes of text become 19
    // copied bytes and a zero in field[19]. Shorter text leaves the field's older bytes in place
    // behind its terminator, which matters to a caller that needs them gone.
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(bytes.size()), N - 1);
    std::memcpy(field, bytes.constData(), n);
    field[n] = '\0';
}

void WipeEdit(QLineEdit* edit)
{
    edit->clear();
}

// Each pair is a page number as Page() takes it and the text id of that page's title. The order of
// the pairs is the order of the list.
constexpr int kTreeItems[5][2] = {{0, 502}, {1, 501}, {2, 503}, {3, 499}, {4, 500}};

} // namespace

void CFolderBrowser::SetOverrideForTesting(Override choose) { BrowserOverride() = std::move(choose); }

// Returns 1 with the new folder in m_strPath, or 0 with m_strPath as it was, both on a cancel and
// on a refused folder. Callers should use the path only after a 1.
int CFolderBrowser::Browse(const std::string& stored)
{
    // The dialog walks the data root's drives, where the stored Windows
    // path lives, and the profile keeps the Windows form its peers read.
    const std::string start = DialogStartFolder(stored);
    std::string chosen;
    if (BrowserOverride())
        chosen = BrowserOverride()(m_strTitle, start);
    else
        chosen = RunFolderDialog(m_pOwner, gdi::FromAnsi(m_strTitle), QString::fromStdString(start));
    // An empty answer is a cancel and ends quietly; a folder refused further down gets a message.
    if (chosen.empty())
        return 0;
    std::string refusal;
    // An empty result means the chosen folder cannot be stored, and refusal then holds the reason
    // to show.
    const std::string folder = DriveFolderOf(chosen, &refusal);
    if (folder.empty()) {
        ShowSkinMessage(refusal.c_str(), m_pOwner);
        return 0;
    }
    m_strPath = folder;
    return 1;
}

// ---- Password ---------------------------------------------------------------------

CPasswordPage::CPasswordPage(QWidget* parent, int slot, SiteProfile* profile)
    : QWidget(parent), m_nSlot(slot), m_pProfile(profile)
{
    auto* form = new QFormLayout(this);
    m_pOld = MakeEdit(this, 19, true);
    m_pNew = MakeEdit(this, 19, true);
    m_pAgain = MakeEdit(this, 19, true);
    form->addRow(Text(519), m_pOld);
    form->addRow(Text(520), m_pNew);
    form->addRow(Text(521), m_pAgain);
    m_pSave = new QPushButton(Text(19), this);
    form->addRow(QString(), m_pSave);
    connect(m_pSave, &QPushButton::clicked, this, &CPasswordPage::Save);
}

// An unknown id gives null, which the caller has to allow for. The other lookups by id in these
// pages and dialogs do the same.
QLineEdit* CPasswordPage::Edit(int id) const
{
    switch (id) {
    case 1007: return m_pOld;
    case 1008: return m_pNew;
    case 1009: return m_pAgain;
    default: return nullptr;
    }
}

// Changes the password only if the old one matches and both new entries agree. Either failure
// shows the same message and leaves the edits and the profile as they were.
void CPasswordPage::Save()
{
    const QByteArray old = m_pOld->text().toUtf8();
    const QByteArray fresh = m_pNew->text().toUtf8();
    const QByteArray again = m_pAgain->text().toUtf8();
    if (old != QByteArray(m_pProfile->profilePassword) || fresh != again) {
        ShowSkinTextMessage(1003, this);
        return;
    }
    // The buffer starts as zeros and all 20 bytes are copied, so nothing of a longer previous
    // password stays behind the new terminator. profilePassword must be at least 20 bytes long for
    // this.
    char password[20] = {};
    TakeText(password, m_pNew);
    std::memcpy(m_pProfile->profilePassword, password, sizeof password);
    // The buffer is not read again, so a plain memset could be dropped by the optimiser;
    // explicit_bzero is not.
    explicit_bzero(password, sizeof password);
    CProfileStore::SaveProfile(m_nSlot, m_pProfile->profileName, m_pProfile->profilePassword);
    for (QLineEdit* edit : {m_pOld, m_pNew, m_pAgain})
        WipeEdit(edit);
    ShowSkinTextMessage(20, this);
}

// ---- Storage ----------------------------------------------------------------------

CStoragePage::CStoragePage(QWidget* parent, int slot, SiteProfile* profile)
    : QWidget(parent), m_nSlot(slot), m_pProfile(profile)
{
    auto* form = new QFormLayout(this);
    m_pAvi = MakeEdit(this, 259);
    // With typing blocked, a new path can come only from BrowseFolder, whose result has passed the
    // check in Browse.
    m_pAvi->setReadOnly(true);
    m_pBrowseAvi = new QPushButton(Text(67), this);
    m_pLog = MakeEdit(this, 259);
    m_pLog->setReadOnly(true);
    m_pBrowseLog = new QPushButton(Text(67), this);
    m_pSize = MakeEdit(this, 8);
    // This only keeps the entry numeric, and 99999999 has as many digits as the 8-byte limit. The
    // narrower range of 1 to 50 is checked in Save, where a message can explain it.
    m_pSize->setValidator(new QIntValidator(0, 99999999, m_pSize));
    m_pAutoHide = new QCheckBox(Text(91), this);
    m_pSave = new QPushButton(Text(19), this);
    form->addRow(Text(64), m_pAvi);
    form->addRow(QString(), m_pBrowseAvi);
    form->addRow(Text(65), m_pLog);
    form->addRow(QString(), m_pBrowseLog);
    form->addRow(Text(66), m_pSize);
    form->addRow(QString(), m_pAutoHide);
    form->addRow(QString(), m_pSave);
    // A negative slot means the global settings instead of a profile: only the folder in m_pAvi
    // can be changed there.
    if (slot < 0)
        for (QWidget* w : std::initializer_list<QWidget*>{m_pBrowseLog, m_pLog, m_pSize, m_pAutoHide})
            w->setEnabled(false);
    connect(m_pBrowseAvi, &QPushButton::clicked, this, [this] { BrowseFolder(false); });
    connect(m_pBrowseLog, &QPushButton::clicked, this, [this] { BrowseFolder(true); });
    connect(m_pSave, &QPushButton::clicked, this, &CStoragePage::Save);
}

QPushButton* CStoragePage::Button(int id) const
{
    switch (id) {
    case 1013: return m_pSave;
    case 1014: return m_pBrowseAvi;
    case 1015: return m_pBrowseLog;
    default: return nullptr;
    }
}

void CStoragePage::Refill()
{
    const GeneralBlock& g = m_pProfile->general;
    m_pAvi->setText(gdi::FromAnsi(g.AviPath));
    m_pLog->setText(gdi::FromAnsi(g.LogPath));
    m_pSize->setText(QString::number(g.LogSize));
    m_pAutoHide->setChecked(g.AutoHideTask != 0);
}

// Changes only the text of the edit; the profile and the store follow on Save. A cancelled or
// refused choice keeps the old path.
void CStoragePage::BrowseFolder(bool journal)
{
    CFolderBrowser browser("Save Directory of  Getting Folder.", this);
    QLineEdit* edit = journal ? m_pLog : m_pAvi;
    if (browser.Browse(edit->text().toStdString()))
        edit->setText(gdi::FromAnsi(browser.GetPath()));
}

void CStoragePage::Save()
{
    bool number = false;
    const int size = m_pSize->text().trimmed().toInt(&number);
    // This check comes before the first write to the profile, so a refused size leaves the profile
    // unchanged. Empty text makes toInt fail and is refused just as 0 or 51 is.
    if (!number || size < 1 || size > 50) {
        ShowSkinMessage("Please enter an integer between 1 and 50.", this);
        m_pSize->setFocus();
        return;
    }
    GeneralBlock& g = m_pProfile->general;
    TakeText(g.AviPath, m_pAvi);
    TakeText(g.LogPath, m_pLog);
    g.LogSize = size;
    g.AutoHideTask = m_pAutoHide->isChecked() ? 1 : 0;
    // The last argument is 1 for the global settings of a negative slot and 0 for a profile.
    CProfileStore::SaveGeneral(m_nSlot, &g, m_nSlot < 0 ? 1 : 0);
}

// ---- IP server --------------------------------------------------------------------

std::vector<tagINTERVALITEM> IpServerIntervals()
{
    // Each entry pairs its shown text with the interval in minutes, hours included, so two hours
    // is 120. The page stores that number and not the list position, so reordering the entries
    // does not change the meaning of saved profiles.
    const std::string minutes = GetSkinText(1377);
    const std::string hours = GetSkinText(1378);
    return {{"0  " + minutes, 0},  {"1  " + minutes, 1}, {"5  " + minutes, 5}, {"10 " + minutes, 10},
            {"30 " + minutes, 30}, {"1  " + hours, 60},  {"2  " + hours, 120}};
}

CIpServerPage::CIpServerPage(QWidget* parent, int slot, SiteProfile* profile)
    : QWidget(parent), m_nSlot(slot), m_pProfile(profile)
{
    auto* form = new QFormLayout(this);
    m_pUse = new QCheckBox(Text(1366), this);
    m_pAddress = MakeEdit(this, 49);
    m_pCode = MakeEdit(this, 19);
    m_pInterval = new QComboBox(this);
    for (const tagINTERVALITEM& item : IpServerIntervals())
        m_pInterval->addItem(gdi::FromAnsi(item.text), item.minutes);
    m_pInterval->setCurrentIndex(0);
    m_pSave = new QPushButton(Text(19), this);
    form->addRow(QString(), m_pUse);
    form->addRow(Text(1368), m_pAddress);
    form->addRow(Text(1367), m_pCode);
    form->addRow(Text(1376), m_pInterval);
    form->addRow(QString(), m_pSave);
    connect(m_pUse, &QCheckBox::toggled, this, &CIpServerPage::Follow);
    connect(m_pSave, &QPushButton::clicked, this, &CIpServerPage::Save);
}

void CIpServerPage::Follow()
{
    const bool on = m_pUse->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{m_pAddress, m_pCode, m_pInterval})
        w->setEnabled(on);
}

void CIpServerPage::Refill()
{
    m_pUse->setChecked(m_pProfile->UseIPServer != 0);
    m_pAddress->setText(gdi::FromAnsi(m_pProfile->ipServer.ipServerAddress));
    m_pCode->setText(gdi::FromAnsi(m_pProfile->ipServer.ipServerCode));
    // An interval that is not in the list, such as 15, gives -1 and the box keeps its present
    // choice.
    const int index = m_pInterval->findData(m_pProfile->ipServer.NotifyInterval);
    if (index >= 0)
        m_pInterval->setCurrentIndex(index);
    // Called directly because toggled fires only when the check mark changes. If the box already
    // had the right state, the other fields would not be brought in line with it.
    Follow();
}

void CIpServerPage::Save()
{
    m_pProfile->UseIPServer = m_pUse->isChecked() ? 1 : 0;
    // While the server is switched off, the address, code and interval keep their last saved
    // values in the profile, ready for when it is switched on again.
    if (m_pProfile->UseIPServer) {
        TakeText(m_pProfile->ipServer.ipServerAddress, m_pAddress);
        TakeText(m_pProfile->ipServer.ipServerCode, m_pCode);
        m_pProfile->ipServer.NotifyInterval = m_pInterval->currentData().toInt();
    }
    CProfileStore::SaveIpServer(m_nSlot, m_pProfile->UseIPServer, &m_pProfile->ipServer);
}

// ---- The window -------------------------------------------------------------------

namespace {

std::function<int(int)>& RunHook()
{
    static std::function<int(int)> hook;
    return hook;
}

} // namespace

void SetSetupRunForTesting(std::function<int(int slot)> run) { RunHook() = std::move(run); }

// Runs the window modally and returns its result: accepted after Apply or a deletion, rejected
// after Close. A hook's answer is returned as it is.
int RunSetupWindow(int slot, QWidget* parent)
{
    if (RunHook())
        return RunHook()(slot);
    CSetupDlg dlg(slot, parent);
    return dlg.exec();
}

void CSetupDlg::SetQuestionForTesting(std::function<bool(const std::string&)> ask) { QuestionHook() = std::move(ask); }

// The order of the steps matters. The profile is loaded before the pages, because CPositionPage
// reads it while being built; the pages exist before the list that offers them; and the list's
// signal is connected before the first item is selected, since that selection is what shows the
// first page.
CSetupDlg::CSetupDlg(int slot, QWidget* parent) : QDialog(parent), m_nSlot(slot)
{
    ApplySkinLook(this);
    setWindowTitle(Text(131));
    setFixedSize(600, 380);
    m_rcTitle = QRect(180, 10, 410, 28);
    m_rcPage = QRect(180, 44, 410, 280);
    if (slot >= 0) {
        // A profile that cannot be read is edited as a cleared one.
        CProfileStore store;
        store.LoadProfile(slot, &m_profile, 1);
    } else {
        CProfileStore::LoadGlobalPaths(&m_profile.general);
    }
    // The pages keep the address of m_profile and write to it directly. Without a profile slot
    // only this page is built, and Page() relies on the pointers of the others being null.
    m_pStorage = new CStoragePage(this, slot, &m_profile);
    if (slot >= 0) {
        m_pPositions = new CPositionPage(this, slot, &m_profile);
        m_pSites = new CSiteListPage(this, slot, &m_profile);
        m_pIpServer = new CIpServerPage(this, slot, &m_profile);
        m_pPassword = new CPasswordPage(this, slot, &m_profile);
    }
    // The pages share one rectangle and all start hidden; ShowPage reveals one at a time.
    for (int data = 0; data < 5; ++data)
        if (QWidget* page = Page(data)) {
            page->setGeometry(m_rcPage);
            page->hide();
        }

    m_pTree = new QTreeWidget(this);
    m_pTree->setHeaderHidden(true);
    m_pTree->setRootIsDecorated(false);
    m_pTree->setGeometry(10, 10, 160, 314);
    for (const auto& [data, title] : kTreeItems) {
        // Only the pages this window holds are offered.
        if (!Page(data))
            continue;
        // The page number is kept in the item because it can differ from the row: with a negative
        // slot, row 0 is page 2.
        auto* item = new QTreeWidgetItem(m_pTree, QStringList(Text(title)));
        item->setData(0, Qt::UserRole, data);
    }
    connect(m_pTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item)
            ShowPage(item->data(0, Qt::UserRole).toInt());
    });

    m_pDelete = new QPushButton(Text(527), this);
    m_pDelete->setGeometry(10, 338, 120, 30);
    m_pApply = new QPushButton(Text(18), this);
    m_pApply->setGeometry(370, 338, 106, 30);
    m_pClose = new QPushButton(Text(1216), this);
    m_pClose->setGeometry(484, 338, 106, 30);
    m_pDelete->setVisible(slot >= 0);
    connect(m_pDelete, &QPushButton::clicked, this, &CSetupDlg::DeleteUser);
    // Apply only ends the window: each page has saved its own part already.
    connect(m_pApply, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_pClose, &QPushButton::clicked, this, &QDialog::reject);

    // A profile with sites opens on its positions, one without on its sites.
    if (m_pTree->topLevelItemCount() > 0)
        m_pTree->setCurrentItem(m_pTree->topLevelItem(slot >= 0 && m_profile.SiteCount == 0 ? 1 : 0));
}

CSetupDlg::~CSetupDlg()
{
    // Runs however the window was ended. The site array belongs to m_profile, whether it was
    // loaded or put there by CSiteListPage::Save, so it is released here too.
    explicit_bzero(m_profile.profilePassword, sizeof m_profile.profilePassword);
    FreeProfileSites(&m_profile);
}

QWidget* CSetupDlg::Page(int data) const
{
    switch (data) {
    case 0: return m_pPositions;
    case 1: return m_pSites;
    case 2: return m_pStorage;
    case 3: return m_pIpServer;
    case 4: return m_pPassword;
    default: return nullptr;
    }
}

// The number must be that of a page this window holds, because the Refill calls use the page's
// pointer without a check. The list offers only such pages.
void CSetupDlg::ShowPage(int data)
{
    if (QWidget* current = Page(m_nPage))
        current->hide();
    m_nPage = data;
    for (const auto& [d, title] : kTreeItems)
        if (d == data)
            m_strTitle = GetSkinText(title);
    // Filling comes before showing, so the page appears with current data. Page 4 is left out: its
    // edits keep what was typed until a successful Save clears them.
    if (data == 0)
        m_pPositions->Refill();
    else if (data == 1)
        m_pSites->Refill();
    else if (data == 2)
        m_pStorage->Refill();
    else if (data == 3)
        m_pIpServer->Refill();
    if (QWidget* page = Page(data))
        page->show();
    // A page shown by the program (not by a click in the list) is marked
    // in the list too, so the two never disagree.
    for (int i = 0; i < m_pTree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_pTree->topLevelItem(i);
        if (item->data(0, Qt::UserRole).toInt() == data && m_pTree->currentItem() != item) {
            // Without the blocker, setCurrentItem would raise currentItemChanged and run ShowPage
            // a second time for the same page.
            const QSignalBlocker quiet(m_pTree);
            m_pTree->setCurrentItem(item);
        }
    }
    // The title is drawn by paintEvent and not held in a label, so a new text shows only after its
    // rectangle is repainted.
    update(m_rcTitle);
}

void CSetupDlg::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    QPainter painter(this);
    painter.fillRect(m_rcTitle, QColor(129, 129, 129));
    painter.setPen(Qt::white);
    painter.drawText(m_rcTitle.adjusted(8, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     gdi::FromAnsi(m_strTitle));
}

// After a yes the window closes as accepted, since the profile it was editing has been deleted.
void CSetupDlg::DeleteUser()
{
    const std::string text = GetSkinText(1207);
    const bool yes = QuestionHook() ? QuestionHook()(text)
                                    : ShowMessageBox(this, text.c_str(), win::MB_YESNO | win::MB_ICONQUESTION,
                                                     GetSkinText(131).c_str()) == win::IDYES;
    if (!yes)
        return;
    CProfileStore::DeleteProfile(m_nSlot);
    accept();
}

// ---- Ports ------------------------------------------------------------------------

namespace {

// The five ports shown, in the dialog's order, with their labels.
constexpr int kShownPorts[5][2] = {{1, 571}, {2, 572}, {4, 573}, {3, 574}, {7, 575}};

std::function<void(CPortsDlg&)>& PortsHook()
{
    static std::function<void(CPortsDlg&)> hook;
    return hook;
}

std::function<bool(SiteRecord&)>& SiteEditHook()
{
    static std::function<bool(SiteRecord&)> hook;
    return hook;
}

// Method 0 gives text 24, method 1 gives 25, and every other value is shown as 26.
std::string MethodText(int method) { return GetSkinText(method == 0 ? 24 : method == 1 ? 25 : 26); }

} // namespace

CPortsDlg::CPortsDlg(QWidget* parent, std::int32_t* ports[7]) : QDialog(parent)
{
    ApplySkinLook(this);
    // Only the seven pointers are copied. The numbers stay with the caller, must outlive the
    // dialog, and are written in accept() alone, so Cancel leaves them untouched.
    std::copy(ports, ports + 7, m_ports);
    auto* form = new QFormLayout(this);
    // Port numbers count from 1 and the arrays from 0: the pair {4, 573} uses index 3 and is shown
    // before port 3. Ports 5 and 6 get no edit, and their values pass through unchanged.
    for (const auto& [port, label] : kShownPorts) {
        // Eleven bytes are enough for the longest 32-bit value, -2147483648.
        m_edits[port - 1] = MakeEdit(this, 11);
        m_edits[port - 1]->setText(QString::number(*m_ports[port - 1]));
        form->addRow(Text(label), m_edits[port - 1]);
    }
    form->addRow(new QLabel(QStringLiteral("* (1024  ~  65535)"), this));
    auto* ok = new QPushButton(Text(1324), this);
    auto* cancel = new QPushButton(Text(1325), this);
    form->addRow(ok, cancel);
    connect(ok, &QPushButton::clicked, this, &CPortsDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CPortsDlg::reject);
}

QLineEdit* CPortsDlg::Edit(int port) const { return port >= 1 && port <= 7 ? m_edits[port - 1] : nullptr; }

void CPortsDlg::accept()
{
    // An edit left empty is stored as 0, which is what atoi gives for empty text.
    for (const auto& [port, label] : kShownPorts)
        *m_ports[port - 1] = std::atoi(m_edits[port - 1]->text().toLatin1().constData());
    QDialog::accept();
}

// ---- One site ---------------------------------------------------------------------

void CSiteDlg::SetPortsRunForTesting(std::function<void(CPortsDlg&)> run) { PortsHook() = std::move(run); }

void SetSiteEditForTesting(std::function<bool(SiteRecord& site)> edit) { SiteEditHook() = std::move(edit); }

// Edits the caller's site in place, but not before accept(); until then the ports live in the copy
// m_ports. With a null site the edits start empty and accept() stores nothing.
CSiteDlg::CSiteDlg(QWidget* parent, SiteRecord* site) : QDialog(parent), m_pSite(site)
{
    ApplySkinLook(this);
    setWindowTitle(Text(131));
    auto* form = new QFormLayout(this);
    m_pKey = MakeEdit(this, 19);
    m_pMethod = new QComboBox(this);
    // Dial-up is not offered: a site of that method exists only in old data.
    m_pMethod->addItem(Text(24), 0);
    m_pMethod->addItem(Text(26), 2);
    m_pAddress = MakeEdit(this, 49);
    m_pUser = MakeEdit(this, 19);
    m_pPassword = MakeEdit(this, 19, true);
    m_pPorts = new QPushButton(Text(551), this);
    form->addRow(Text(57), m_pKey);
    form->addRow(Text(538), m_pMethod);
    form->addRow(Text(69), m_pAddress);
    form->addRow(Text(546), m_pUser);
    form->addRow(Text(506), m_pPassword);
    form->addRow(Text(70), m_pPorts);
    auto* ok = new QPushButton(Text(1324), this);
    auto* cancel = new QPushButton(Text(1325), this);
    form->addRow(ok, cancel);
    if (site) {
        m_ports = *site;
        m_pKey->setText(gdi::FromAnsi(site->Key));
        m_pAddress->setText(gdi::FromAnsi(site->Address));
        m_pUser->setText(gdi::FromAnsi(site->siteUser));
        m_pPassword->setText(gdi::FromAnsi(site->sitePassword));
        // The entry is found by its data and not by its position, since method 2 sits at index 1.
        // A method without an entry leaves the first one selected.
        const int index = m_pMethod->findData(static_cast<int>(site->Method));
        if (index >= 0)
            m_pMethod->setCurrentIndex(index);
    }
    connect(ok, &QPushButton::clicked, this, &CSiteDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CSiteDlg::reject);
    connect(m_pPorts, &QPushButton::clicked, this, [this] {
        // The pointers lead into m_ports and not into the site, so ports confirmed in the inner
        // dialog are still dropped if this dialog is cancelled.
        std::int32_t* ports[7] = {&m_ports.Port1, &m_ports.Port2, &m_ports.Port3, &m_ports.Port4,
                                  &m_ports.Port5, &m_ports.Port6, &m_ports.Port7};
        CPortsDlg dlg(this, ports);
        if (PortsHook())
            PortsHook()(dlg);
        else
            dlg.exec();
    });
}

QLineEdit* CSiteDlg::Edit(int id) const
{
    switch (id) {
    case 1142: return m_pKey;
    case 1143: return m_pAddress;
    case 1045: return m_pUser;
    case 1148: return m_pPassword;
    default: return nullptr;
    }
}

void CSiteDlg::accept()
{
    if (m_pSite) {
        SiteRecord& s = *m_pSite;
        // The ports are copied one by one because the rest of m_ports still holds the values from
        // before the edit.
        s.Port1 = m_ports.Port1, s.Port2 = m_ports.Port2, s.Port3 = m_ports.Port3, s.Port4 = m_ports.Port4;
        s.Port5 = m_ports.Port5, s.Port6 = m_ports.Port6, s.Port7 = m_ports.Port7;
        TakeText(s.Key, m_pKey);
        TakeText(s.Address, m_pAddress);
        TakeText(s.siteUser, m_pUser);
        TakeText(s.sitePassword, m_pPassword);
        s.Method = static_cast<std::uint8_t>(m_pMethod->currentData().toInt());
    }
    QDialog::accept();
}

// ---- The site list ----------------------------------------------------------------

CSiteListPage::CSiteListPage(QWidget* parent, int slot, SiteProfile* profile)
    : QWidget(parent), m_nSlot(slot), m_pProfile(profile)
{
    // The buttons work on m_rows, a copy of the profile's sites, and table row r shows m_rows[r].
    // A change to one has to be made to the other as well, or later edits reach the wrong site.
    auto* box = new QVBoxLayout(this);
    m_pList = new QTableWidget(0, 3, this);
    m_pList->setHorizontalHeaderLabels({Text(57), Text(539), Text(538)});
    m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pList->verticalHeader()->hide();
    box->addWidget(m_pList);
    auto* row = new QHBoxLayout;
    m_pNew = new QPushButton(Text(1213), this);
    m_pDelete = new QPushButton(Text(1215), this);
    m_pUp = new QPushButton(QStringLiteral("\u25B2"), this);
    m_pDown = new QPushButton(QStringLiteral("\u25BC"), this);
    m_pSave = new QPushButton(Text(19), this);
    for (QPushButton* b : {m_pNew, m_pDelete, m_pUp, m_pDown, m_pSave})
        row->addWidget(b);
    box->addLayout(row);
    connect(m_pNew, &QPushButton::clicked, this, &CSiteListPage::NewSite);
    connect(m_pDelete, &QPushButton::clicked, this, &CSiteListPage::DeleteSelected);
    connect(m_pUp, &QPushButton::clicked, this, [this] { Move(-1); });
    connect(m_pDown, &QPushButton::clicked, this, [this] { Move(1); });
    connect(m_pSave, &QPushButton::clicked, this, &CSiteListPage::Save);
    connect(m_pList, &QTableWidget::cellDoubleClicked, this, [this](int r, int) { EditRow(r); });
}

QPushButton* CSiteListPage::Button(int id) const
{
    switch (id) {
    case 1014: return m_pDelete;
    case 1015: return m_pSave;
    case 1016: return m_pNew;
    case 1: return m_pUp;
    case 2: return m_pDown;
    default: return nullptr;
    }
}

void CSiteListPage::ShowRow(int row)
{
    // The row must exist in m_rows, and the table's row count must already include it, which is
    // why Refill and NewSite raise the count first.
    const SiteRecord& s = m_rows[static_cast<std::size_t>(row)];
    const QString texts[3] = {gdi::FromAnsi(s.Key), gdi::FromAnsi(s.Address), gdi::FromAnsi(MethodText(s.Method))};
    for (int c = 0; c < 3; ++c) {
        auto* item = new QTableWidgetItem(texts[c]);
        item->setTextAlignment(Qt::AlignCenter);
        // The list's blue, light enough to read on the dark panel.
        item->setForeground(QColor(0x6E, 0xA8, 0xFF));
        // The table owns the item and deletes the one it replaces, so a row can be shown again
        // after each change.
        m_pList->setItem(row, c, item);
    }
}

void CSiteListPage::Refill()
{
    // Starts over from the profile's array. A SiteCount of 0 makes the range empty and so clears
    // the list.
    m_rows.assign(m_pProfile->sites, m_pProfile->sites + m_pProfile->SiteCount);
    m_pList->setRowCount(static_cast<int>(m_rows.size()));
    for (int r = 0; r < static_cast<int>(m_rows.size()); ++r)
        ShowRow(r);
}

// Returns false on a cancel. NewSite and EditRow pass in a copy, which they then simply drop.
bool CSiteListPage::EditSite(SiteRecord& site)
{
    if (SiteEditHook())
        return SiteEditHook()(site);
    CSiteDlg dlg(this, &site);
    return dlg.exec() == QDialog::Accepted;
}

// The row in except is passed over, so an edited site may keep its own key; -1 passes over none.
// The comparison is exact, so "Home" and "home" are different keys.
bool CSiteListPage::KeyTaken(const char* key, int except) const
{
    for (int r = 0; r < static_cast<int>(m_rows.size()); ++r)
        if (r != except && std::strcmp(m_rows[static_cast<std::size_t>(r)].Key, key) == 0)
            return true;
    return false;
}

void CSiteListPage::NewSite()
{
    SiteRecord site;
    // All seven ports need a starting value here, because the ports dialog does not show Port5 and
    // Port6.
    site.Port1 = 3000, site.Port2 = 3001, site.Port3 = 8800, site.Port4 = 3003;
    site.Port5 = 3005, site.Port6 = 4000, site.Port7 = 3007;
    if (!EditSite(site))
        return;
    // Positions refer to a site by its key, so two sites must not share one. The check runs after
    // the dialog has closed, and a refused entry is dropped.
    if (KeyTaken(site.Key, -1)) {
        ShowSkinTextMessage(1009, this);
        return;
    }
    m_rows.push_back(site);
    m_pList->setRowCount(static_cast<int>(m_rows.size()));
    ShowRow(static_cast<int>(m_rows.size()) - 1);
}

void CSiteListPage::EditRow(int row)
{
    if (row < 0 || row >= static_cast<int>(m_rows.size()))
        return;
    // The edit works on a copy, so neither a cancel nor a key already taken changes the row.
    SiteRecord site = m_rows[static_cast<std::size_t>(row)];
    if (!EditSite(site))
        return;
    if (KeyTaken(site.Key, row)) {
        ShowSkinTextMessage(1009, this);
        return;
    }
    m_rows[static_cast<std::size_t>(row)] = site;
    ShowRow(row);
}

void CSiteListPage::DeleteSelected()
{
    const int row = m_pList->currentRow();
    if (row < 0 || row >= static_cast<int>(m_rows.size()))
        return;
    m_rows.erase(m_rows.begin() + row);
    m_pList->removeRow(row);
}

void CSiteListPage::Move(int delta)
{
    const int row = m_pList->currentRow();
    const int to = row + delta;
    // With nothing selected, row is -1 and Move(1) would give to = 0, so row needs its own test.
    // Moving the first row up gives -1 and moving the last one down gives the size; both do
    // nothing.
    if (row < 0 || to < 0 || to >= static_cast<int>(m_rows.size()))
        return;
    std::swap(m_rows[static_cast<std::size_t>(row)], m_rows[static_cast<std::size_t>(to)]);
    ShowRow(row);
    ShowRow(to);
    // The selection follows the site, so pressing the button again moves the same site further.
    m_pList->setCurrentCell(to, 0);
}

void CSiteListPage::Save()
{
    // This has to come before the pointer is replaced, or the old array would be lost without
    // being released.
    FreeProfileSites(m_pProfile);
    m_pProfile->SiteCount = static_cast<std::uint16_t>(m_rows.size());
    if (!m_rows.empty()) {
        // The profile gets an array of its own, apart from m_rows, so later changes in the list
        // stay out of the profile until the next Save. The array is released by that Save or by
        // the window's destructor.
        m_pProfile->sites = new SiteRecord[m_rows.size()];
        std::copy(m_rows.begin(), m_rows.end(), m_pProfile->sites);
    }
    CProfileStore::SaveSites(m_nSlot, m_pProfile->SiteCount, m_pProfile->sites);
}

// ---- Camera positions -------------------------------------------------------------

int ApplyPositionRow(const tagPOSITIONROW& row, PositionRecord& p)
{
    // Turns one grid row into a stored position and returns 0 if it is accepted, or 21 if the
    // camera or the list is refused. A row without a site only loses its key and is accepted
    // whatever its camera columns hold.
    if (row.site.empty() || row.site == GetSkinText(140)) {
        p.SiteKey[0] = '\0';
        return 0;
    }
    const std::size_t n = std::min(row.site.size(), sizeof p.SiteKey - 1);
    std::memcpy(p.SiteKey, row.site.data(), n);
    p.SiteKey[n] = '\0';
    // Entries not filled below stay at 255, outside the range 0 to 31 used for camera indexes.
    std::fill(std::begin(p.cameras), std::end(p.cameras), 255);
    // A camera number as the token begins; the whole value is checked, so
    // 257 is not taken for 1.
    auto number = [](const std::string& token, long& value) {
        // Leading spaces are skipped, so "3, 7" works as a list. Only the start must be a number:
        // "7x" counts as 7, while "x7", an empty token, 0 and 33 are refused.
        const char* begin = token.c_str();
        while (*begin == ' ')
            ++begin;
        char* end = nullptr;
        value = std::strtol(begin, &end, 10);
        return end != begin && value >= 1 && value <= 32;
    };
    if (row.camera.empty())
        return 21;
    if (row.camera == GetSkinText(549)) {
        // All cameras are recorded by the count alone; the entries stay at 255, and Refill does
        // not read them for a count of 32.
        p.CameraCount = 32;
        return 0;
    }
    if (row.camera == GetSkinText(550)) {
        if (row.list.empty() || row.list.size() > 127)
            return 21;
        int count = 0;
        std::size_t start = 0;
        // The <= gives a trailing comma one more round: "3," leaves an empty token, which is
        // refused. "3,7" becomes the indexes 2 and 6 with a count of 2. Reading stops after 32
        // entries, and the rest of the text is ignored.
        while (start <= row.list.size() && count < 32) {
            const std::size_t comma = row.list.find(',', start);
            const std::string token =
                row.list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            long value = 0;
            if (!number(token, value))
                return 21;
            p.cameras[count++] = static_cast<std::uint8_t>(value - 1);
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
        p.CameraCount = static_cast<std::uint16_t>(count);
        return 0;
    }
    // What remains is a single camera number: "5" is stored as index 4 with a count of 1.
    long value = 0;
    if (!number(row.camera, value))
        return 21;
    p.CameraCount = 1;
    p.cameras[0] = static_cast<std::uint8_t>(value - 1);
    return 0;
}

// Builds the grid once; the site boxes stay empty until Refill. In a camera box, indexes 0 to 31
// are cameras 1 to 32, index 32 is all cameras and index 33 is the list typed in the last column.
// Refill selects by these positions, so their order must not change on its own.
CPositionPage::CPositionPage(QWidget* parent, int slot, SiteProfile* profile)
    : QWidget(parent), m_nSlot(slot), m_pProfile(profile)
{
    auto* box = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    m_pSingle = new QRadioButton(Text(522), this);
    m_pMulti = new QRadioButton(Text(523), this);
    m_pSingleSite = new QComboBox(this);
    top->addWidget(m_pSingle);
    top->addWidget(m_pSingleSite, 1);
    top->addWidget(m_pMulti);
    box->addLayout(top);
    m_pGrid = new QTableWidget(LIVE_POSITIONS, 3, this);
    m_pGrid->setHorizontalHeaderLabels({Text(57), Text(50), Text(51)});
    QStringList cameras;
    for (int c = 1; c <= 32; ++c)
        cameras << QString::number(c);
    cameras << Text(549) << Text(550);
    for (int r = 0; r < LIVE_POSITIONS; ++r) {
        m_pGrid->setVerticalHeaderItem(r, new QTableWidgetItem(QString::number(r + 1)));
        m_pGrid->setCellWidget(r, 0, new QComboBox(m_pGrid));
        auto* camera = new QComboBox(m_pGrid);
        // 34 entries drop as a list of a few rows, not as a menu of all of
        // them taller than the dialog.
        camera->setMaxVisibleItems(12);
        camera->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
        camera->addItems(cameras);
        camera->setCurrentIndex(-1);
        m_pGrid->setCellWidget(r, 1, camera);
        m_pGrid->setItem(r, 2, new QTableWidgetItem);
    }
    box->addWidget(m_pGrid, 1);
    m_pSave = new QPushButton(Text(19), this);
    box->addWidget(m_pSave);
    (profile && profile->Connection ? m_pMulti : m_pSingle)->setChecked(true);
    // Called directly because the radio buttons were set before the signal was connected.
    Follow();
    // Watching one button is enough: the two exclude each other, so a change of choice toggles
    // this one as well.
    connect(m_pSingle, &QRadioButton::toggled, this, &CPositionPage::Follow);
    connect(m_pSave, &QPushButton::clicked, this, &CPositionPage::Save);
}

QComboBox* CPositionPage::SiteCell(int position) const
{
    // The cast holds because the constructor puts a QComboBox into columns 0 and 1 of every row.
    // Refill empties and fills those boxes but does not replace them.
    return static_cast<QComboBox*>(m_pGrid->cellWidget(position, 0));
}

QComboBox* CPositionPage::CameraCell(int position) const
{
    return static_cast<QComboBox*>(m_pGrid->cellWidget(position, 1));
}

void CPositionPage::Follow()
{
    const bool multi = m_pMulti->isChecked();
    m_pGrid->setEnabled(multi);
    m_pSingleSite->setEnabled(!multi);
}

void CPositionPage::Refill()
{
    // The code below reads at least the first site, so with none the page is left as it is.
    if (m_pProfile->SiteCount == 0)
        return;
    m_pSingleSite->clear();
    QStringList sites(Text(140));
    for (int i = 0; i < m_pProfile->SiteCount; ++i) {
        const QString name = gdi::FromAnsi(m_pProfile->sites[i].Key);
        m_pSingleSite->addItem(name);
        sites << name;
        if (std::strcmp(m_pProfile->sites[i].Key, m_pProfile->SingleSite) == 0)
            m_pSingleSite->setCurrentIndex(i);
    }
    // A combo box selects the first item added to it, so index 0 may also mean that nothing
    // matched. Comparing the key again tells the two apart; without a match the box is left blank,
    // and Save then asks for a choice.
    if (std::strcmp(m_pProfile->sites[m_pSingleSite->currentIndex() < 0 ? 0 : m_pSingleSite->currentIndex()].Key,
                    m_pProfile->SingleSite) != 0)
        m_pSingleSite->setCurrentIndex(-1);
    for (int r = 0; r < LIVE_POSITIONS; ++r) {
        const PositionRecord& p = m_pProfile->positions[r];
        QComboBox* site = SiteCell(r);
        site->clear();
        site->addItems(sites);
        const QString key = gdi::FromAnsi(p.SiteKey);
        bool known = false;
        // Counting from 1 passes over the no-site entry. A stored key also counts as known if it
        // merely begins a site name, whatever the letter case: "ho" fits "Home".
        for (int i = 1; !key.isEmpty() && i < sites.size(); ++i)
            known = known || sites[i].startsWith(key, Qt::CaseInsensitive);
        QComboBox* camera = CameraCell(r);
        QTableWidgetItem* list = m_pGrid->item(r, 2);
        // A key that fits no site is shown as no site. Saving such a row clears its key, and the
        // blank camera box is not looked at.
        if (!known) {
            site->setCurrentIndex(0);
            camera->setCurrentIndex(-1);
            list->setText(QString());
            continue;
        }
        // A key that only begins a site name is shown as it is stored.
        if (site->findText(key) < 0)
            site->addItem(key);
        site->setCurrentIndex(site->findText(key));
        if (p.CameraCount == 1) {
            camera->setCurrentIndex(p.cameras[0]);
        } else if (p.CameraCount >= 2 && p.CameraCount <= 31) {
            // Index 33 is the list entry. Stored indexes 2 and 6 are written as "3,7", the form
            // ApplyPositionRow reads back.
            camera->setCurrentIndex(33);
            QStringList numbers;
            for (int i = 0; i < p.CameraCount; ++i)
                numbers << QString::number(p.cameras[i] + 1);
            list->setText(numbers.join(u','));
        } else if (p.CameraCount >= 32) {
            camera->setCurrentIndex(32);
        }
    }
}

void CPositionPage::Save()
{
    // Connection is 1 for the grid and 0 for a single site. Only the chosen mode's fields are read
    // from the page; the other mode's keep their values in the profile, and both go to the store.
    m_pProfile->Connection = m_pMulti->isChecked() ? 1 : 0;
    if (m_pProfile->Connection) {
        for (int r = 0; r < LIVE_POSITIONS; ++r) {
            tagPOSITIONROW row{gdi::ToAnsi(SiteCell(r)->currentText()), gdi::ToAnsi(CameraCell(r)->currentText()),
                               gdi::ToAnsi(m_pGrid->item(r, 2)->text())};
            // The first refused row ends the save, so the store is written only when every row was
            // accepted.
            if (ApplyPositionRow(row, m_pProfile->positions[r]) != 0) {
                ShowSkinTextMessage(21, this);
                return;
            }
        }
    } else {
        if (m_pSingleSite->currentIndex() < 0) {
            ShowSkinTextMessage(22, this);
            return;
        }
        const std::string name = gdi::ToAnsi(m_pSingleSite->currentText());
        const std::size_t n = std::min(name.size(), sizeof m_pProfile->SingleSite - 1);
        std::memcpy(m_pProfile->SingleSite, name.data(), n);
        m_pProfile->SingleSite[n] = '\0';
    }
    CProfileStore::SavePositions(m_nSlot, m_pProfile->Connection, m_pProfile->SingleSite, LIVE_POSITIONS,
                                 m_pProfile->positions);
}
