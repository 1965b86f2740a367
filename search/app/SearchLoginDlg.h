#pragma once

// "Search Information": user, password, address and port for logging in
// again. The password is shown as dots.

#include <QDialog>

#include <string>

class QLineEdit;

class CSearchLoginDlg : public QDialog {
public:
    explicit CSearchLoginDlg(QWidget* parent = nullptr);

    // Written into the edits when shown; read back by OK.
    std::string m_strUser;
    std::string m_strPassword;
    std::string m_strAddress;
    int m_nPort = 0;

    QLineEdit* Edit(int id) const; // 1000 user, 1001 password, 1002 address, 1003 port

    int exec() override;
    void accept() override;

private:
    QLineEdit* m_pEdits[4];
};

// The about box: the program's name and version, and one button.
class CSearchAboutDlg : public QDialog {
public:
    explicit CSearchAboutDlg(QWidget* parent = nullptr);
};
