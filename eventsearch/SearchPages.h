#pragma once

// The two pages of the smart search client's tab: motion search (areas drawn
// on the picture, sensitivity and rate) and POS text search (up to three
// conditions on the recorder's text fields). Each tells the main window what
// the user asked for through its notify function, as the pages' messages do.

#include "EventSearchLogic.h"
#include "WindowTimers.h"

#include <QWidget>

#include <functional>
#include <memory>

class QComboBox;
class QLineEdit;
class QPushButton;
class QSlider;
class QTimeEdit;
class QLabel;

// message, wParam, lParam
using PageNotify = std::function<void(win::UINT message, int wparam, int lparam)>;

inline constexpr int EVENT_PAGE_WIDTH = 368;
inline constexpr int EVENT_PAGE_HEIGHT = 250;

class CMotionSearchPage : public QWidget {
public:
    CMotionSearchPage(int camera, const win::SYSTEMTIME& start, QWidget* parent = nullptr);

    void SetNotify(PageNotify notify) { m_notify = std::move(notify); }
    void EnableSearch(bool enable);

    int Camera() const;
    int Sensitivity() const { return m_nSensitivity; }
    int Rate() const { return m_nRate; }
    // The pickers' times of day.
    void FromTime(int& hour, int& minute, int& second) const;
    void ToTime(int& hour, int& minute, int& second) const;

    QTimeEdit* FromEdit() const { return m_pFrom; }
    QTimeEdit* ToEdit() const { return m_pTo; }
    QComboBox* CameraList() const { return m_pCamera; }
    QLineEdit* SensitivityEdit() const { return m_pSensEdit; }
    QSlider* SensitivitySlider() const { return m_pSensSlider; }
    QSlider* RateSlider() const { return m_pRateSlider; }
    QPushButton* SearchButton() const { return m_pSearch; }
    QPushButton* StopButton() const { return m_pStop; }
    QPushButton* ClearButton() const { return m_pClear; }

private:
    void OnSliders();
    void OnSensitivityEdit();

    win::SYSTEMTIME m_start;
    int m_nSensitivity = 80;
    int m_nRate = 80;
    QTimeEdit* m_pFrom = nullptr;
    QTimeEdit* m_pTo = nullptr;
    QComboBox* m_pCamera = nullptr;
    QLineEdit* m_pSensEdit = nullptr;
    QSlider* m_pSensSlider = nullptr;
    QLineEdit* m_pRateEdit = nullptr;
    QSlider* m_pRateSlider = nullptr;
    QPushButton* m_pSearch = nullptr;
    QPushButton* m_pStop = nullptr;
    QPushButton* m_pClear = nullptr;
    PageNotify m_notify;
};

class CTextSearchPage : public QWidget {
public:
    CTextSearchPage(int camera, const win::SYSTEMTIME& start, QWidget* parent = nullptr);

    void SetNotify(PageNotify notify) { m_notify = std::move(notify); }
    // A message box with an OK button (a refused value).
    void SetMessageBox(std::function<void(const std::string&)> box) { m_messageBox = std::move(box); }
    void EnableSearch(bool enable);

    void ResetConditions();
    // Shows a field list the recorder sent (window thread).
    void ApplyFieldList(const tagFIELDLIST& list);
    void OnTimer(win::UINT id);
    void OnSearch();

    int FieldCount() const { return m_fields.nCount; }
    const tagFIELDLIST& Fields() const { return m_fields; }
    // Filled by OnSearch.
    const win::SYSTEMTIME& SearchFrom() const { return m_searchFrom; }
    const win::SYSTEMTIME& SearchTo() const { return m_searchTo; }
    int SearchCamera() const { return m_nSearchCamera; }
    const std::string& Condition() const { return m_strCondition; }

    QTimeEdit* FromEdit() const { return m_pFrom; }
    QTimeEdit* ToEdit() const { return m_pTo; }
    QComboBox* CameraList() const { return m_pCamera; }
    QComboBox* ConditionList(int row) const { return m_pCond[row]; }
    QLineEdit* FirstValue(int row) const { return m_pFirst[row]; }
    QLineEdit* SecondValue(int row) const { return m_pSecond[row]; }
    QPushButton* SearchButton() const { return m_pSearch; }
    QPushButton* StopButton() const { return m_pStop; }
    CWindowTimers& Timers() { return *m_pTimers; }

private:
    void OnConditionChanged(int row);
    std::string ConditionOf(int row) const;

    win::SYSTEMTIME m_start;
    int m_nCamera;
    tagFIELDLIST m_fields;
    win::SYSTEMTIME m_searchFrom{};
    win::SYSTEMTIME m_searchTo{};
    int m_nSearchCamera = 0;
    std::string m_strCondition;
    QTimeEdit* m_pFrom = nullptr;
    QTimeEdit* m_pTo = nullptr;
    QComboBox* m_pCamera = nullptr;
    QComboBox* m_pCond[3] = {};
    QLineEdit* m_pFirst[3] = {};
    QLineEdit* m_pSecond[3] = {};
    QPushButton* m_pSearch = nullptr;
    QPushButton* m_pStop = nullptr;
    std::unique_ptr<CWindowTimers> m_pTimers;
    PageNotify m_notify;
    std::function<void(const std::string&)> m_messageBox;
};
