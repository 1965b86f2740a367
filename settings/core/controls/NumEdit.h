#pragma once

// A single-line edit that holds a floating-point value as text with a fixed
// number of decimals and filters what the user types against a range: a
// digit goes in only where the decimals allow it and when the whole number
// before the point stays in the range (the owner is then told with
// OnNotify(id, NM_SKINACTION, null)); one '.'; '-' negates the value and '+'
// makes a negative value positive, without a range check or a notification.
// Every other character is dropped. The value lives only in the text.

#include "SkinEdit.h"

#include <QPointer>

class CNumEdit : public CSkinEdit {
    Q_OBJECT
public:
    explicit CNumEdit(QWidget* parent = nullptr);
    ~CNumEdit() override;

    void SetValue(float value);
    float GetValue() const;
    void SetDecimals(int decimals) { m_nDecimals = decimals; }
    int GetDecimals() const { return m_nDecimals; }
    void SetRange(float minimum, float maximum);
    float GetMin() const { return m_fMin; }
    float GetMax() const { return m_fMax; }
    // The window told of accepted digits (the container's parent).
    void SetOwner(QWidget* owner) { m_pOwner = owner; }

signals:
    void Changed(int id);

protected:
    bool OnKeyPress(QKeyEvent* event) override;

private:
    void NotifyOwner();

    QPointer<QWidget> m_pOwner;
    float m_fMax = 100.0f;
    float m_fMin = 0.0f;
    int m_nDecimals = 0;
};
