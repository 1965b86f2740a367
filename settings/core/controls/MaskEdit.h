#pragma once

// A single-line edit that always shows a fixed template (see
// MaskEditModel.h): typing overwrites one free place at a time and the caret
// skips the literals; Backspace and Delete put the prompt back. The value is
// the window text, literals included ("2024-05-06" for the mask
// "####-##-##"). Edits report EN_CHANGE as any edit does.

#include "SkinEdit.h"

#include <QString>

class CMaskEdit : public CSkinEdit {
    Q_OBJECT
public:
    explicit CMaskEdit(QWidget* parent = nullptr);
    ~CMaskEdit() override;

    // WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL.
    win::BOOL Create(const win::RECT* rect, QWidget* parent, win::UINT id);
    void SetMask(const char* mask, char prompt = '_');
    // Fills the free places in order from `text`.
    void SetText(const char* text);
    const QString& GetDisplay() const { return m_strDisplay; }
    const QString& GetMask() const { return m_strMask; }
    int GetCaret() const;

protected:
    bool OnKeyPress(QKeyEvent* event) override;
    void OnUpdate() override;

private:
    QChar m_chPrompt = u'_';
    bool m_bDeleteKey = false;
    bool m_bBackspaceKey = false;
    QString m_strDisplay;
    QString m_strMask;
};
