#pragma once

// Asks which site of the profile a program is started for: the sites' keys
// in profile order, so a list row is a site index.

#include "profile/SiteProfile.h"

#include <QDialog>

class QListWidget;

class CSiteChooserDlg : public QDialog {
    Q_OBJECT
public:
    explicit CSiteChooserDlg(QWidget* parent = nullptr);

    void SetProfile(const SiteProfile* profile) { m_pProfile = profile; }
    int GetChosenSite() const { return m_nChosen; }
    QListWidget* List() const { return m_pList; }
    int exec() override;
    // OK: the selected site, or text 68 and the dialog stays.
    void accept() override;

private:
    const SiteProfile* m_pProfile = nullptr;
    QListWidget* m_pList = nullptr;
    int m_nChosen = -1;
};

// A small modeless box with one line of text, shown while a profile loads;
// it takes no input.
class CWaitBox : public QDialog {
    Q_OBJECT
public:
    explicit CWaitBox(QWidget* parent = nullptr);
    void ShowText(const std::string& text);
    void Hide() { hide(); }
    std::string Text() const;

private:
    class QLabel* m_pText = nullptr;
};
