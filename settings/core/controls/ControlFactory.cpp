/*
 * Builds skinned controls from the layout and pictures that the Vinchar functions supply for an
 * item id and set. Each maker checks its requirements, creates the control at the item's rectangle
 * with the window as parent, then applies pictures, font and starting values. A null result means
 * that a requirement was missing or, where the maker checks it, that creation failed. Callers must
 * therefore test the pointer before use.
 */
#include "ControlFactory.h"

#include "SkinFactory.h"
#include "Vinchar.h"

namespace skinfactory {

namespace {

// Finds the rectangle of one numbered part within the common picture of a control kind.
const win::RECT* Part(int kind, int part)
{
    return Vinchar_GetCommonImageRect(kind, part);
}

} // namespace

CSkinCombo* MakeCombo(QWidget* window, int id, int set, win::DWORD style)
{
    // The picture is shared by the whole kind, while id and set select the item; the combo is not
    // built unless both are there.
    const QImage* picture = Vinchar_GetCommonBitmap(SKINKIND_COMBO);
    if (!window || !Vinchar_HasItem(id, set) || !picture)
        return nullptr;
    auto* combo = new CSkinCombo;
    const win::RECT rect = ItemRect(id, set);
    combo->Create(style, &rect, window, static_cast<win::UINT>(id));
    combo->SetBitmaps(picture, Part(SKINKIND_COMBO, 1), Part(SKINKIND_COMBO, 2), Part(SKINKIND_COMBO, 3));
    ApplyItemFont(combo, window, id, set);
    return combo;
}

CSkinSlider* MakeSlider(QWidget* window, int id, int set, int maximum, int position, win::DWORD style)
{
    const QImage* picture = Vinchar_GetCommonBitmap(SKINKIND_SLIDER);
    if (!window || !Vinchar_HasItem(id, set) || !picture)
        return nullptr;
    auto* slider = new CSkinSlider;
    const win::RECT rect = ItemRect(id, set);
    // Create takes the picture and its four parts directly, and a false result means the slider is
    // deleted here and never reaches the caller.
    if (!slider->Create(style, &rect, window, static_cast<win::UINT>(id), picture, Part(SKINKIND_SLIDER, 1),
                        Part(SKINKIND_SLIDER, 2), Part(SKINKIND_SLIDER, 3), Part(SKINKIND_SLIDER, 4))) {
        delete slider;
        return nullptr;
    }
    // The range is set before the position, so that the position is applied to the range the
    // caller asked for.
    slider->SetRange(0, maximum, win::TRUE);
    slider->SetPos(position);
    return slider;
}

CSkinListCtrl* MakeList(QWidget* window, int id, int set, win::DWORD style)
{
    const QImage* picture = Vinchar_GetCommonBitmap(SKINKIND_LIST);
    if (!window || !Vinchar_HasItem(id, set) || !picture)
        return nullptr;
    auto* list = new CSkinListCtrl;
    win::RECT rect = ItemRect(id, set);
    const int k = SKINKIND_LIST;
    list->Create(style, &rect, window, static_cast<win::UINT>(id), picture, Part(k, 1), Part(k, 2), Part(k, 3),
                 Part(k, 4), Part(k, 5), Part(k, 6), Part(k, 7), Part(k, 8), Part(k, 9), Part(k, 10), Part(k, 11));
    // The list counts as created only if it has become a child of the window. Otherwise no parent
    // would own it, so it is deleted here.
    if (list->parentWidget() != window) {
        delete list;
        return nullptr;
    }
    ApplyItemFont(list, window, id, set);
    return list;
}

CTimeTableCtrl* MakeTimeTable(QWidget* window, int id, int set, int rows, int columns, win::COLORREF initial,
                              const char* columnTitles, const char* rowTitles, const win::RECT* place)
{
    const QImage* picture = Vinchar_GetCommonBitmap(SKINKIND_TIMETABLE);
    if (!window || !Vinchar_HasItem(id, set) || !picture)
        return nullptr;
    // Header sizes default to 30 by 30. The item's own values replace them only when it has
    // exactly two, width first and then height; with one or three values both defaults stay.
    int headerWidth = 30, headerHeight = 30;
    if (Vinchar_GetItemValueCount(id, set) == 2) {
        headerWidth = Vinchar_GetItemValue(id, 0, set);
        headerHeight = Vinchar_GetItemValue(id, 1, set);
    }
    auto* table = new CTimeTableCtrl;
    // A given place overrides the item's rectangle, but the item must still exist: its values and
    // its font are used as well.
    const win::RECT rect = place ? *place : ItemRect(id, set);
    if (!table->Create(&rect, window, static_cast<win::UINT>(id), headerWidth, headerHeight, picture,
                       Part(SKINKIND_TIMETABLE, 1), Part(SKINKIND_TIMETABLE, 2), initial, rows, columns)) {
        delete table;
        return nullptr;
    }
    table->SetHeaders(columnTitles, rowTitles);
    table->SetPaintColor(win::RGB(0, 255, 0));
    ApplyItemFont(table, window, id, set);
    return table;
}

CNumSpinEdit* MakeNumSpinEdit(QWidget* window, int id, int set)
{
    if (!window || !Vinchar_HasItem(id, set))
        return nullptr;
    auto* field = new CNumSpinEdit;
    const win::RECT rect = ItemRect(id, set);
    field->Create(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP, &rect, window, static_cast<win::UINT>(id));
    // A missing spin picture does not stop the field from being made; it just gets no spin
    // bitmaps. The combo, slider, list and timetable makers return null in that case.
    if (const QImage* picture = Vinchar_GetCommonBitmap(SKINKIND_SPIN))
        field->SetSpinBitmaps(picture, Part(SKINKIND_SPIN, 1), Part(SKINKIND_SPIN, 2), Part(SKINKIND_SPIN, 3),
                              Part(SKINKIND_SPIN, 4));
    // The field starts as a whole number counter: no decimals, steps of 1 and value 0.
    field->SetDecimals(0);
    field->SetStep(1.0f);
    ApplyItemFont(field, window, id, set);
    field->SetValue(0);
    return field;
}

CMaskEdit* MakeMaskEdit(QWidget* window, int id, int set, const char* mask, char prompt)
{
    if (!window || !Vinchar_HasItem(id, set))
        return nullptr;
    auto* edit = new CMaskEdit;
    const win::RECT rect = ItemRect(id, set);
    edit->Create(&rect, window, static_cast<win::UINT>(id));
    // The mask goes in after Create, along with the prompt character the caller chose.
    edit->SetMask(mask, prompt);
    ApplyItemFont(edit, window, id, set);
    return edit;
}

CGradientProgress* MakeGradientProgress(QWidget* window, int id, int set)
{
    // All three values are colours the bar needs, so an item with any other count yields null and
    // not a bar with partial colours.
    if (!window || !Vinchar_HasItem(id, set) || Vinchar_GetItemValueCount(id, set) != 3)
        return nullptr;
    auto* bar = new CGradientProgress;
    const win::RECT rect = ItemRect(id, set);
    bar->Create(WS_CHILD | WS_VISIBLE | PBS_SMOOTH, &rect, window, static_cast<win::UINT>(id));
    bar->SetBackgroundColor(static_cast<win::COLORREF>(Vinchar_GetItemValue(id, 0, set)));
    // Value 0 is the background, and values 1 and 2 become the bar's colour list in that order.
    bar->BarColors() = {static_cast<win::COLORREF>(Vinchar_GetItemValue(id, 1, set)),
                        static_cast<win::COLORREF>(Vinchar_GetItemValue(id, 2, set))};
    // The text is a printf-style pattern in which %% stands for a literal percent sign, so 40
    // reads as "40%".
    bar->SetText("%d%%", GPS_PERCENT);
    ApplyItemFont(bar, window, id, set);
    bar->SetRange(0, 100);
    return bar;
}

CPieChart* MakePieChart(QWidget* window, int id, int set)
{
    if (!window || !Vinchar_HasItem(id, set))
        return nullptr;
    auto* pie = new CPieChart;
    const win::RECT rect = ItemRect(id, set);
    pie->Create(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP, &rect, window, static_cast<win::UINT>(id));
    // Without exactly three colours the chart is still returned, but with no segments added here,
    // so callers cannot count on two being present.
    if (Vinchar_GetItemValueCount(id, set) == 3) {
        // Both segments start at 0. Value 0 colours the first and value 1 the second, while value
        // 2 is the rest colour; the order of the AddSegment calls fixes which segment comes first.
        pie->AddSegment(0, static_cast<win::COLORREF>(Vinchar_GetItemValue(id, 0, set)));
        pie->SetRestColor(static_cast<win::COLORREF>(Vinchar_GetItemValue(id, 2, set)));
        pie->AddSegment(0, static_cast<win::COLORREF>(Vinchar_GetItemValue(id, 1, set)));
    }
    return pie;
}

} // namespace skinfactory
