#pragma once

// The calendar control: a one-month calendar a host embeds to let the user
// pick a date and to show which days of the month hold recorded data.

#include "AxControl.h"
#include "CalendarModel.h"
#include "FontDisp.h"

#include <QImage>

namespace zandrik {

using win::COLORREF;
using win::SHORT;

inline constexpr COLORREF kDataColor = 255;  // RGB(255, 0, 0)

class COstrelCalc final : public win::CAxControl {
public:
    COstrelCalc();

    // Called by the control's window.
    void OnShown();
    void OnResized();
    void OnMouseDown(Qt::MouseButton button, int x, int y);
    const QImage& Face() const { return m_face; }

protected:
    ~COstrelCalc() override;
    win::HRESULT InvokeMember(const win::CDispArgs& call, win::VARIANT* result, win::EXCEPINFO* excepInfo) override;
    void OnInitNew() override;
    win::HRESULT OnLoad(win::IPropertyBag* bag) override;
    win::HRESULT OnSave(win::IPropertyBag* bag, bool saveAll) override;
    QWidget* CreateControlWindow(QWidget* parent) override;

private:
    // A new date from year, month and day parts (the date rule); notifies DateValue.
    bool PutDateParts(int year, int month, int day);
    void CaptureBackground();
    void Repaint(bool withFrame);
    tagTEXTMEASURE Measure(const QFont& font) const;
    QFont MonthFont() const;
    QFont DayFont() const;
    COLORREF DayColor(int day) const;
    void Redraw();

    win::DATE m_dateValue = 0;
    SHORT m_nExistDay[31]{};
    win::LONG m_nParentWnd = 0;
    COLORREF m_crDate = 0xFFFFFF;
    COLORREF m_crYear = 0x00FFFF;
    COLORREF m_crArrow = 8438015;
    COLORREF m_crSelected = 0xFF0000;
    COLORREF m_crBack = 0;
    SHORT m_nBackStyle = 1;
    SHORT m_nMonthFontSize = 14;
    SHORT m_nDayFontSize = 8;
    win::IDispatch* m_pFont = nullptr;  // our own font object
    QImage m_picture;                   // calendar.bmp beside the control
    QImage m_capture;                   // the container's pixels under the control
    QImage m_face;                      // the persistent face the window copies
    tagCALLAYOUT m_layout;
    tagCALGRID m_grid;
    bool m_bHaveLayout = false;
};

win::IUnknown* CreateOstrelCalc();

} // namespace zandrik
