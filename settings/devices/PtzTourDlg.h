#pragma once

// The PTZ tour of one camera: up to ten steps (preset, term) in a list, an
// on-screen digit keypad, Insert / Update / Delete / Delete All / UP / DN,
// and Save, which writes the tour keys into the camera's section of the
// settings file the program edits at once. A plain dialog (not skinned),
// laid out in dialog units of its 9-point font. Enter and Escape do nothing;
// Close ends it without writing.

#include "DialogUnits.h"
#include "PtzTourModel.h"

#include <QDialog>

#include <string>

class QLineEdit;
class QPushButton;
class QTreeWidget;

class CPtzTourDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kList = 1000;
    static constexpr int kPreset = 1001;
    static constexpr int kTerm = 1002;
    static constexpr int kFirstDigit = 1003;  // 1003..1011: "1".."9", 1012: "0"
    static constexpr int kInsert = 1015;
    static constexpr int kUpdate = 1016;
    static constexpr int kDelete = 1017;
    static constexpr int kDeleteAll = 1018;
    static constexpr int kSave = 1019;
    static constexpr int kClose = 1020;
    static constexpr int kUp = 1021;
    static constexpr int kDown = 1022;

    explicit CPtzTourDlg(QWidget* parent = nullptr);
    ~CPtzTourDlg() override;

    // The camera (0..31) whose section the tour lives in; FALSE (and nothing
    // kept) when the settings file does not exist.
    int SetCamera(int camera);
    int DoModal();

    // The settings file: the one the program edits (the remote copy in
    // remote mode).
    const std::string& GetFile() const { return m_strFile; }
    const std::string& GetSection() const { return m_strSection; }
    int GetSelectedRow() const { return m_nSelected; }
    int GetRowCount() const;
    tagTOURSTEP GetRow(int row) const;
    QWidget* GetControl(int id) const;
    QTreeWidget* GetList() const { return m_pList; }
    QLineEdit* GetPresetEdit() const { return m_pPreset; }
    QLineEdit* GetTermEdit() const { return m_pTerm; }

    // Dialog units of the dialog's font to pixels.
    QRect MapDialogRect(int x, int y, int w, int h) const;

public slots:
    void accept() override {}  // Enter does nothing
    void reject() override {}  // nor does Escape

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Build();
    void Digit(int digit);
    void Insert();
    void Update();
    void Delete();
    void DeleteAll();
    void Move(int by);
    void Save();
    void RowClicked(int row);
    void AddRow(const std::string& preset, const std::string& term);
    void SetRowTexts(int row, const std::string& preset, const std::string& term);
    void Message(const char* text);

    QTreeWidget* m_pList = nullptr;
    QLineEdit* m_pPreset = nullptr;
    QLineEdit* m_pTerm = nullptr;
    int m_nSelected = -1;
    int m_nTarget = 0;  // 0 none, 1 preset, 2 term
    std::string m_strFile;
    std::string m_strSection;
    int m_nCamera = -1;
    CDialogUnits m_units{CDialogUnits::TemplateFont(9)};
};
