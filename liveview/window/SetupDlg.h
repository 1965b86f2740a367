#pragma once

// The setup window: one stored profile's pages (storage, IP server and
// password here), or for a command-line start only the global storage
// values. Each page saves its own part when its save button is pressed;
// Apply ends the window so that the caller reloads, Close ends it without.

#include "profile/SiteProfile.h"

#include <QDialog>
#include <QWidget>

#include <functional>
#include <cstdint>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

// A folder picker; tests answer it instead of the desktop's dialog.
class CFolderBrowser {
public:
    CFolderBrowser(const std::string& title, QWidget* owner) : m_strTitle(title), m_pOwner(owner) {}
    // Opens on the stored folder (Windows form) when it exists, else on
    // drive C:. 1 when a folder on a drive was chosen, 0 when cancelled or
    // refused (a place outside every drive, told in a box).
    int Browse(const std::string& stored);
    const std::string& GetPath() const { return m_strPath; }
    // Given the title and the native folder the dialog starts in: the
    // native folder chosen, or empty.
    using Override = std::function<std::string(const std::string& title, const std::string& start)>;
    static void SetOverrideForTesting(Override choose);

private:
    std::string m_strTitle;
    QWidget* m_pOwner;
    std::string m_strPath;
};

class CPasswordPage : public QWidget {
    Q_OBJECT
public:
    CPasswordPage(QWidget* parent, int slot, SiteProfile* profile);
    QLineEdit* Edit(int id) const;
    QPushButton* SaveButton() const { return m_pSave; }
    void Save();

private:
    int m_nSlot;
    SiteProfile* m_pProfile;
    QLineEdit* m_pOld;
    QLineEdit* m_pNew;
    QLineEdit* m_pAgain;
    QPushButton* m_pSave;
};

class CStoragePage : public QWidget {
    Q_OBJECT
public:
    CStoragePage(QWidget* parent, int slot, SiteProfile* profile);
    void Refill();
    void Save();
    void BrowseFolder(bool journal);
    QLineEdit* RecordingFolder() const { return m_pAvi; }
    QLineEdit* JournalFolder() const { return m_pLog; }
    QLineEdit* SizeLimit() const { return m_pSize; }
    QCheckBox* AutoHide() const { return m_pAutoHide; }
    QPushButton* Button(int id) const;

private:
    int m_nSlot;
    SiteProfile* m_pProfile;
    QLineEdit* m_pAvi;
    QLineEdit* m_pLog;
    QLineEdit* m_pSize;
    QCheckBox* m_pAutoHide;
    QPushButton* m_pBrowseAvi;
    QPushButton* m_pBrowseLog;
    QPushButton* m_pSave;
};

// The interval list's items: text and minutes.
struct tagINTERVALITEM {
    std::string text;
    int minutes;
};
std::vector<tagINTERVALITEM> IpServerIntervals();

class CIpServerPage : public QWidget {
    Q_OBJECT
public:
    CIpServerPage(QWidget* parent, int slot, SiteProfile* profile);
    void Refill();
    void Save();
    QCheckBox* UseServer() const { return m_pUse; }
    QLineEdit* Address() const { return m_pAddress; }
    QLineEdit* Code() const { return m_pCode; }
    QComboBox* Interval() const { return m_pInterval; }
    QPushButton* SaveButton() const { return m_pSave; }

private:
    void Follow();

    int m_nSlot;
    SiteProfile* m_pProfile;
    QCheckBox* m_pUse;
    QLineEdit* m_pAddress;
    QLineEdit* m_pCode;
    QComboBox* m_pInterval;
    QPushButton* m_pSave;
};

// Runs the setup window modally on a slot (-1: the global storage values);
// QDialog::Accepted after Apply or Delete User. Tests answer it instead.
int RunSetupWindow(int slot, QWidget* parent);
void SetSetupRunForTesting(std::function<int(int slot)> run);

class CSetupDlg : public QDialog {
    Q_OBJECT
public:
    // slot -1: a command-line start, only the global storage values.
    explicit CSetupDlg(int slot, QWidget* parent = nullptr);
    ~CSetupDlg() override;

    QTreeWidget* Tree() const { return m_pTree; }
    // The page of an item's data (2 storage, 3 IP server, 4 password).
    QWidget* Page(int data) const;
    int CurrentPage() const { return m_nPage; }
    const std::string& Title() const { return m_strTitle; }
    QPushButton* DeleteButton() const { return m_pDelete; }
    QPushButton* ApplyButton() const { return m_pApply; }
    QPushButton* CloseButton() const { return m_pClose; }
    void ShowPage(int data);
    // Yes/No questions; tests answer them.
    static void SetQuestionForTesting(std::function<bool(const std::string&)> ask);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void DeleteUser();

    int m_nSlot;
    SiteProfile m_profile;
    QTreeWidget* m_pTree;
    CStoragePage* m_pStorage;
    class CSiteListPage* m_pSites = nullptr;
    class CPositionPage* m_pPositions = nullptr;
    CIpServerPage* m_pIpServer = nullptr;
    CPasswordPage* m_pPassword = nullptr;
    QPushButton* m_pDelete;
    QPushButton* m_pApply;
    QPushButton* m_pClose;
    QRect m_rcTitle;
    QRect m_rcPage;
    std::string m_strTitle;
    int m_nPage = -1;
};

// A site's five visible ports; letters read as 0, no range is checked (the
// hint names the range the recorder accepts).
class CPortsDlg : public QDialog {
    Q_OBJECT
public:
    CPortsDlg(QWidget* parent, std::int32_t* ports[7]);
    QLineEdit* Edit(int port) const; // 1-based port number: 1, 2, 3, 4, 7
    void accept() override;

private:
    std::int32_t* m_ports[7];
    QLineEdit* m_edits[7] = {};
};

// One site: name, method (network or IP server), address, login, ports.
class CSiteDlg : public QDialog {
    Q_OBJECT
public:
    CSiteDlg(QWidget* parent, SiteRecord* site);
    QLineEdit* Edit(int id) const;
    QComboBox* Method() const { return m_pMethod; }
    QPushButton* PortsButton() const { return m_pPorts; }
    void accept() override;
    // Tests answer the ports dialog; the default runs it.
    static void SetPortsRunForTesting(std::function<void(CPortsDlg&)> run);

private:
    SiteRecord* m_pSite;
    SiteRecord m_ports; // the ports being edited, taken at OK
    QLineEdit* m_pKey;
    QLineEdit* m_pAddress;
    QLineEdit* m_pUser;
    QLineEdit* m_pPassword;
    QComboBox* m_pMethod;
    QPushButton* m_pPorts;
};

// Tests answer the site dialog: true for OK after changing the record.
void SetSiteEditForTesting(std::function<bool(SiteRecord& site)> edit);

class QListWidget;
class QTableWidget;

class CSiteListPage : public QWidget {
    Q_OBJECT
public:
    CSiteListPage(QWidget* parent, int slot, SiteProfile* profile);
    void Refill();
    void NewSite();
    void EditRow(int row);
    void DeleteSelected();
    void Move(int delta);
    void Save();
    QTableWidget* List() const { return m_pList; }
    const std::vector<SiteRecord>& Rows() const { return m_rows; }
    QPushButton* Button(int id) const;

private:
    bool EditSite(SiteRecord& site);
    void ShowRow(int row);
    bool KeyTaken(const char* key, int except) const;

    int m_nSlot;
    SiteProfile* m_pProfile;
    QTableWidget* m_pList;
    std::vector<SiteRecord> m_rows;
    QPushButton* m_pNew;
    QPushButton* m_pDelete;
    QPushButton* m_pSave;
    QPushButton* m_pUp;
    QPushButton* m_pDown;
};

// One row of the positions grid as typed: site cell, camera cell, list cell.
struct tagPOSITIONROW {
    std::string site;
    std::string camera;
    std::string list;
};
// Takes a row into a position: 0, or 21 when its cameras are not 1..32 (the
// position may then be partly changed). A site cell empty or "(none)"
// clears the position's site.
int ApplyPositionRow(const tagPOSITIONROW& row, PositionRecord& position);

class QRadioButton;

class CPositionPage : public QWidget {
    Q_OBJECT
public:
    CPositionPage(QWidget* parent, int slot, SiteProfile* profile);
    void Refill();
    void Save();
    QRadioButton* Single() const { return m_pSingle; }
    QRadioButton* Multi() const { return m_pMulti; }
    QComboBox* SingleSite() const { return m_pSingleSite; }
    QTableWidget* Grid() const { return m_pGrid; }
    QComboBox* SiteCell(int position) const;
    QComboBox* CameraCell(int position) const;
    QPushButton* SaveButton() const { return m_pSave; }

private:
    void Follow();

    int m_nSlot;
    SiteProfile* m_pProfile;
    QRadioButton* m_pSingle;
    QRadioButton* m_pMulti;
    QComboBox* m_pSingleSite;
    QTableWidget* m_pGrid;
    QPushButton* m_pSave;
};
