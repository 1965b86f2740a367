#pragma once

// The export dialog: which camera and which part of the searched day to
// save, where, and as what (an AVI file of the shown pictures or a clip of
// the recorder's own frames). It only collects the choices, tells the main
// window to start and stop, and shows what the run reports. Modeless; it
// deletes itself when closed, after a running export was stopped.

#include "BitmapSkin.h"
#include "WinTypes.h"

#include <QDialog>

#include <array>
#include <functional>
#include <string>

class CSkinComboBox;
class CSkinPicture;
class QLineEdit;
class QPushButton;

inline constexpr win::UINT WM_EXPORT_OPENFILE = 2027;
inline constexpr win::UINT WM_EXPORT_START = 2028;
inline constexpr win::UINT WM_EXPORT_STOP = 2029;

inline constexpr const char* EXPORT_FOLDER_TITLE = "Select Directory.";

struct tagEXPORTTIME {
    int nMonth = 0, nDay = 0, nHour = 0, nMinute = 0, nSecond = 0;
};

class CClipExportDlg : public QDialog {
public:
    // Control ids of the dialog's template.
    enum {
        IDC_START = 1002,
        IDC_STOP = 1003,
        IDC_START_YEAR = 1004, // .. 1009: year, month, day, hour, minute, second
        IDC_END_YEAR = 1010,   // .. 1015
        IDC_CAMERA = 1016,
        IDC_SAVE_FOLDER = 1017,
        IDC_BROWSE = 1018,
        IDC_AVI = 1019,
        IDC_MP4 = 1020,
        IDC_MESSAGE = 1021,
        IDC_CODEC = 1022,
        IDC_CLOSE = 1023,
    };
    enum { KIND_AVI = 1, KIND_CLIP = 2 };

    explicit CClipExportDlg(QWidget* parent);
    ~CClipExportDlg() override;

    // What the dialog sends its main window (synchronously), and whether
    // the main window runs an export.
    std::function<void(win::UINT message, int wparam)> m_send;
    std::function<bool()> m_isRunning;
    // The folder browser (tests answer it); empty when cancelled.
    std::function<std::string()> m_browse;

    // Reads the skin description beside the program ("<folder>/skin/
    // search.ini") and cuts the items from the main window's skin picture.
    void LoadDialogSkin(const std::string& programFolder, const CSkinPicture* picture);
    // Fills the thirteen lists and selects the start, the end and camera 1.
    void FillBoxes();
    void GetStartTime(int& month, int& day, int& hour, int& minute, int& second) const;
    void GetEndTime(int& month, int& day, int& hour, int& minute, int& second) const;
    tagEXPORTTIME StartTime() const;
    tagEXPORTTIME EndTime() const;
    int GetCamera() const;
    void SetMessage(const std::string& text);
    void SetCodecName(const std::string& text);
    // After the end: Start and Close on, Stop off.
    void SetFinished();

    // The searched year, and the start and end as handed over (year, month,
    // day, hour, minute, second).
    int m_nSearchYear = 0;
    std::array<int, 6> m_start{};
    std::array<int, 6> m_end{};
    // The session the export belongs to.
    std::string m_strAddress, m_strUser, m_strPassword;

    // 0 AVI, 1 clip file: set when Start is pressed.
    int ExportKind() const { return m_nExportKind; }
    // 1 AVI, 2 clip file: the option shown.
    int ChosenKind() const { return m_nKind; }
    const std::string& SaveFolder() const { return m_strSaveFolder; }
    void SetSaveFolder(const std::string& folder);

    // The dialog's commands, as its items and buttons run them.
    void Start();
    void Stop();
    void CloseDialog();
    void ChooseFolder();
    void SelectKind(int kind);

    CSkinComboBox* Combo(int id) const;
    QLineEdit* Edit(int id) const;
    QPushButton* Button(int id) const;
    CBitmapSkin& Skin() { return m_skin; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Send(win::UINT message, int wparam);
    void RepaintItem(const char* name);

    CBitmapSkin m_skin;
    std::array<CSkinComboBox*, 13> m_combos{};
    QLineEdit* m_pFolder = nullptr;
    QLineEdit* m_pMessage = nullptr;
    QLineEdit* m_pCodec = nullptr;
    QPushButton* m_pStart = nullptr;
    QPushButton* m_pStop = nullptr;
    QPushButton* m_pClose = nullptr;
    QPushButton* m_pBrowse = nullptr;
    std::string m_strSaveFolder;
    int m_nKind = KIND_AVI;
    int m_nExportKind = 0;
    bool m_bSkinLoaded = false;
    bool m_bClosing = false;
};
