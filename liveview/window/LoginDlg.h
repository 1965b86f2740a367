#pragma once

// The login to a stored profile: a drop-down list of the profiles, the
// password, Login, Exit, New and the Hide toggle. The list keeps names and
// slots only; a password is read from the store when it is checked, compared
// in constant time and wiped.

#include "window/LiveSkinControls.h"

#include <QDialog>

#include <vector>

class QLineEdit;
class QListWidget;

class CProfileListDlg : public QDialog {
    Q_OBJECT
public:
    explicit CProfileListDlg(QWidget* owner);
    void AddItem(const std::string& text, int slot);
    void Reset();
    void SelectBySlot(int slot);
    int GetCurSel() const;
    int GetSelectedSlot() const;
    QListWidget* List() const { return m_pList; }

signals:
    void Chosen(int slot);

private:
    QListWidget* m_pList;
};

class CLoginDlg : public QDialog {
    Q_OBJECT
public:
    explicit CLoginDlg(QWidget* parent = nullptr);

    int GetChosenSlot() const { return m_nChosen; }
    bool IsHideChecked() const;
    void FillList();
    void SelectProfile(int slot);
    // The selected slot when the typed password is its profile's, else -1
    // (text 1001 and the edit cleared when it is wrong).
    int CheckPassword();

    CProfileListDlg* ListPopup() const { return m_pPopup; }
    QLineEdit* PasswordEdit() const { return m_pPassword; }
    CLiveSkinButton* Button(int id) const;
    CLiveSkinLabel* NameLabel() const { return m_pName; }
    CLiveSkinLabel* PasswordCaption() const { return m_pPasswordCaption; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void Login();
    void NewProfile();

    CProfileListDlg* m_pPopup;
    CLiveSkinLabel* m_pName = nullptr;
    CLiveSkinLabel* m_pPasswordCaption = nullptr;
    QLineEdit* m_pPassword = nullptr;
    std::vector<CLiveSkinButton*> m_buttons;
    int m_nCount = 0;
    int m_nMax = 0;
    int m_nChosen = -1;
};

// A new profile: name, password and its confirmation.
class CNewProfileDlg : public QDialog {
    Q_OBJECT
public:
    explicit CNewProfileDlg(QWidget* parent = nullptr);
    void accept() override;
    QLineEdit* User() const { return m_pUser; }
    QLineEdit* Password() const { return m_pPassword; }
    QLineEdit* Confirm() const { return m_pConfirm; }

private:
    QLineEdit* m_pUser;
    QLineEdit* m_pPassword;
    QLineEdit* m_pConfirm;
};

// Compares two texts in time that depends only on their lengths.
bool SamePassword(const char* a, const char* b);
