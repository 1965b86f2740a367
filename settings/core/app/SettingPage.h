#pragma once

// The base of the setup pages that the main windows open (dialog template
// 129). A page owns a settings store of its own, a close button (1201) and,
// in the standard layout, a title label (1205), all from skin set 0. A page's
// OnInitDialog runs: this base's (store file, application values), its record
// families, Vinchar_PlaceWindow(1101), CreateControls. Its CreateControls
// begins with this base's, its DestroyControls ends with it.
//
// The standard main window runs a page modally and deletes it; the framed one
// shows one page at a time as a modeless window it owns.

#include "SkinWindow.h"
#include "SettingStore.h"

#include <QFont>

class CSkinButton;
class CSkinLabel;

class CSettingPage : public CSkinWindow {
    Q_OBJECT
public:
    explicit CSettingPage(QWidget* parent = nullptr);
    ~CSettingPage() override;

    // The item value that opened the page (Vinchar_GetItem of its button).
    void SetSection(int item) { m_nSection = item; }
    int GetSection() const { return m_nSection; }

    // Store file and the application's copied values; TRUE.
    win::BOOL OnInitDialog() override;
    void CreateControls() override;
    void DestroyControls() override;
    void OnDestroy() override;

    // Whether the page's window exists (initialised and not yet destroyed).
    bool HasWindow() const { return m_bHasWindow; }

    CSettingStore& GetStore() { return m_store; }
    CSkinButton* GetCloseButton() const { return m_pCloseButton; }
    CSkinLabel* GetTitleLabel() const { return m_pTitleLabel; }

    // Skin text of a save that could not be written.
    static constexpr int kTextSettingsNotSaved = 1960;

protected:
    // A save that could not be written: the user is told once, in words,
    // on this (the window) thread. The page stays open with its edits.
    void ReportSaveFailure();
    // Writes the page's title (skin text `textId`) on the page's title label,
    // or in the framed layout on the main window's.
    void SetPageTitle(int textId);
    // Every page paints its background from skin item 1101 of set 0.
    void paintEvent(QPaintEvent* event) override;

    int m_nSection = 0;
    CSkinButton* m_pCloseButton = nullptr;
    CSkinLabel* m_pTitleLabel = nullptr;
    CSettingStore m_store;

private:
    bool m_bHasWindow = false;
};
