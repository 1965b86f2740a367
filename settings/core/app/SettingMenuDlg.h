#pragma once

// The standard main window (dialog template 102): the skin's section buttons
// down the left, the hovered section's captions beside them, and buttons for
// the log viewer, the backup viewer and exit. A section button opens its page
// modally over the window; the page is deleted when it closes. The exit
// button carries out the start mode's exit actions.
//
// In the remote mode the window first downloads the recorder's files through
// the remote-setup session and uploads what changed at exit.

#include "SettingMainDlg.h"
#include "SettingStore.h"

#include <QIcon>

#include <array>
#include <string>

class CSettingPage;
class CSkinPanel;

class CSettingMenuDlg : public CSettingMainDlg {
    Q_OBJECT
public:
    explicit CSettingMenuDlg(QWidget* parent = nullptr);
    ~CSettingMenuDlg() override;

    win::BOOL OnInitDialog() override;
    void CreateControls() override;
    void DestroyControls() override;
    void OnDestroy() override;
    win::BOOL OnCommand(int id, int code) override;
    win::BOOL OnNotify(int id, int code, void* payload) override;

    // Opens what an item value names: a program, or a page run modally.
    void OpenItem(int item);
    void OnViewLog();
    void OnViewBackups();
    void StartBackupProgram();

    CSkinPanel* GetPanel() const { return m_pPanel; }
    const std::string& GetCaption(int index) const { return m_strCaptions[static_cast<std::size_t>(index)]; }
    int GetShownGroup() const { return m_nShownGroup; }
    int GetCaptionRedraws() const { return m_nCaptionRedraws; }
    // The page open now (while its modal run lasts), or null.
    CSettingPage* GetOpenPage() const { return m_pOpenPage; }

    // Button ids in creation order.
    static constexpr std::array<int, 12> kButtonIds{2002, 2003, 2004, 2005, 2006, 2007,
                                                     2011, 2019, 2010, 2008, 2009, 2020};

protected:
    void paintEvent(QPaintEvent* event) override;
    // The backup program starts at exit when backups are scheduled.
    void OnLocalExit() override;
    void OpenSection(int item) override { OpenItem(item); }

private:
    CSkinPanel* m_pPanel = nullptr;
    CSettingStore m_store;
    QIcon m_icon;
    std::array<std::string, 7> m_strCaptions;
    int m_nShownGroup = 0;

    CSettingPage* m_pOpenPage = nullptr;
    int m_nCaptionRedraws = 0;
};
