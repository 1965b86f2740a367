#pragma once

// The framed main window (dialog template 136): the skin's section tabs and
// one page at a time shown inside the frame as a modeless window it owns.
// Choosing another section creates and shows its page before the old one is
// destroyed. The start section comes from the skin; the start page opens
// once, when the window is first shown (in the remote mode once the download
// has finished), so that showing the window again keeps the page's edits.

#include "HoverTip.h"
#include "SettingMainDlg.h"

#include <array>
#include <atomic>

class CSettingPage;
class CSkinLabel;

class CSettingFrameDlg : public CSettingMainDlg {
    Q_OBJECT
public:
    explicit CSettingFrameDlg(QWidget* parent = nullptr);
    ~CSettingFrameDlg() override;

    // FALSE, with nothing created, when the skin's start section is not 1..6.
    win::BOOL OnInitDialog() override;
    void CreateControls() override;
    void DestroyControls() override;
    void OnDestroy() override;
    win::BOOL OnCommand(int id, int code) override;

    // The pages go first, then the start mode's exit actions.
    void OnExit() override;
    // Shows the page of an item value (or of a section number 1..7).
    void ShowPage(int item);
    // Checks the button of section 1..7.
    void SelectSection(int section);
    // The title of the page shown (pages write it here in this layout).
    void SetTitle(const char* text);

    // Enabling the sections again marks the download finished.
    void EnableControls(int how) override;

protected:
    // The page exit put away comes back, so the window is not left empty.
    void ResumeEditing() override;

public:

    CSkinLabel* GetTitleLabel() const { return m_pTitleLabel; }
    CSettingPage* GetCurrentPage() const { return m_pCurrentPage; }
    CSettingPage* GetPreviousPage() const { return m_pPreviousPage; }
    int GetCurrentSection() const { return m_nCurrentSection; }
    CHoverTip& GetHoverTip() { return m_hoverTip; }
    win::BOOL IsDownloadFinished() const { return m_bDownloadFinished; }

    // Button ids in creation order: exit, then the section radios 1..7.
    static constexpr std::array<int, 8> kButtonIds{2010, 2002, 2003, 2004, 2005, 2006, 2007, 2011};

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void OpenSection(int item) override { ShowPage(item); }

private:
    void DestroyPage(CSettingPage*& page);

    CSkinLabel* m_pTitleLabel = nullptr;
    CHoverTip m_hoverTip;
    CSettingPage* m_pCurrentPage = nullptr;
    CSettingPage* m_pPreviousPage = nullptr;
    int m_nCurrentSection = 0;
    std::atomic<win::BOOL> m_bDownloadFinished{win::FALSE};

    bool m_bInitialised = false;     // OnInitDialog got past the start section
    bool m_bStartPageOpened = false; // the start page is opened once
    int m_nStartTimer = 0;           // timer 0 of the remote mode, 100 ms
};
