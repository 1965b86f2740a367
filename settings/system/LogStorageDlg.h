#pragma once

// Where the recorder keeps its log: a file of a maximum size, or an SQL
// Server database. The popup works on copies of the seven values and writes
// them into the page's record only on OK; Enter (the framework's default OK)
// and Escape close without writing.

#include "ControlPopup.h"
#include "SystemSetup.h"

#include <cstdint>
#include <map>

class CLogStorageDlg : public CControlPopup {
    Q_OBJECT
public:
    static constexpr int kBackground = 10001;
    static constexpr int kCancel = 10002;
    static constexpr int kOk = 10003;
    static constexpr int kPath = 10011;
    static constexpr int kSize = 10012;
    static constexpr int kUser = 10013;
    static constexpr int kPassword = 10014;
    static constexpr int kName = 10015;
    static constexpr int kBrowse = 10017;
    static constexpr int kKind = 10018;
    static constexpr int kFileMode = 10019;
    static constexpr int kDatabaseMode = 10020;
    static constexpr int kServer = 10022;
    static constexpr int kWidth = 344;
    static constexpr int kHeight = 365;
    // The size is a 32-bit byte count the recorder reads signed.
    static constexpr int kMaxMegabytes = 2047;
    static constexpr int kSizeDigits = 4;
    static constexpr int kTextMax = 49;

    explicit CLogStorageDlg(QWidget* parent = nullptr);
    ~CLogStorageDlg() override;

    void SetSystemRecord(tagSYSTEMSETUP* record);

    win::BOOL OnInitDialog() override;
    void CreateControls() override;
    win::BOOL OnCommand(int id, int code) override;
    bool SwallowsEnterAndEscape() const override { return false; }

    void OnBrowse();
    void OnOkButton();

    std::uint32_t GetSize() const { return m_nSize; }

private:
    void LoadValues();
    void OnSizeChanged();
    void CopyText(int id, char* field);

    tagSYSTEMSETUP* m_pRecord = nullptr;
    char m_szPath[260] = {};
    std::uint32_t m_nSize = 0;
    char m_szUser[50] = {};
    char m_szPassword[50] = {};
    char m_szName[50] = {};
    char m_szServer[50] = {};
    int m_nMode = 0;
};
