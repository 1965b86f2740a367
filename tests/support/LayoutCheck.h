#pragma once

// A look over a window as a person would take it: every visible control lies
// inside its window and inside the frame that holds it, no two sibling
// controls overlap, and every text a control draws fits the control (and the
// clip it is drawn in) in the font it is drawn with, stands out from what is
// painted behind it, and is not crossed by a control drawn over it. The texts
// are caught as they are painted, so any control class is checked the same
// way.

#include <QFont>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <set>
#include <utility>
#include <vector>

class QComboBox;
class QWidget;

namespace testsupport {

// Saves what a person sees of the widget as build/screenshots/<fileName>.
bool SaveShot(QWidget& widget, const QString& fileName);

// Rows of a combo box's dropped list that show whole (0 while it is closed).
int ShownRows(QComboBox* combo);

// The contrast ratio of two colours by their relative luminance (1 to 21).
double ContrastRatio(QRgb a, QRgb b);

// The texts the window and its visible controls paint, caught as they are
// painted (so any control class counts): what a person can read on it.
QStringList DrawnTexts(QWidget* window);


struct tagLAYOUTFAULT {
    QString strWindow;
    QString strControl;  // "id 2018" for skinned controls, else the class and object name
    QRect rect;          // in the window's coordinates
    QString strWhat;
};

class CLayoutCheck {
public:
    // Controls of `window` (by name, "*" for every window) that overlap on
    // purpose; the caller says why next to the call.
    void AllowOverlap(const QString& window, const QString& a, const QString& b);
    // A control (by name, in every window) whose texts' contrast is not the
    // skin's to choose: they lie over a clip's own frames, or the window
    // paints them in colours it must keep; the caller says why next to the
    // call.
    void AllowPictureText(const QString& control) { m_setPictureText.insert(control); }
    // Every visible control of `window` (a top-level widget), recursively;
    // each combo box's list is dropped open and shows its entries, all of
    // them up to kDropRows. `bounds` in global coordinates is where the
    // window and its pop-ups must stay (the main window, or the screen); an
    // empty rectangle skips that.
    void Check(QWidget* window, const QString& name, const QRect& bounds = QRect());
    // Drops each combo box's list open and checks it stays within `bounds`.
    void CheckDropLists(QWidget* window, const QString& name, const QRect& bounds);
    static constexpr int kDropRows = 10;
    // What a caption must reach against the colour painted behind it.
    static constexpr double kMinContrast = 4.5;
    // Every visible control of `window` lies wholly in one of the zones
    // (window coordinates) its picture draws: a title bar, the work area, a
    // button bar.
    void CheckInside(QWidget* window, const QString& name, const QList<QRect>& zones);

    // A program's own rule for the font a control draws a text in: returns
    // the fault, or nothing when the font is right.
    using FontRule = std::function<QString(const QWidget* control, const QString& text, const QFont& font)>;
    void SetFontRule(FontRule rule) { m_fnFontRule = std::move(rule); }

    const std::vector<tagLAYOUTFAULT>& Faults() const { return m_vFaults; }
    int WindowCount() const { return m_nWindows; }
    // One line per fault.
    QString Report() const;

    // How a control is named in reports and in AllowOverlap.
    static QString ControlName(const QWidget* control);

private:
    void CheckChildren(QWidget* window, const QString& name, QWidget* parent);
    void CheckTexts(QWidget* window, const QString& name, QWidget* control);
    void DropLists(QWidget* window, const QString& name, const QRect& bounds, bool rowsOnly);
    QString CheckContrast(QWidget* window, QWidget* control, const QRect& ink, QRgb pen) const;
    QString CheckCrossing(QWidget* window, QWidget* control, const QRect& ink) const;
    void Add(const QString& window, const QWidget* control, QWidget* top, const QString& what);
    bool Allowed(const QString& window, const QString& a, const QString& b) const;

    std::vector<tagLAYOUTFAULT> m_vFaults;
    std::set<std::pair<QString, std::pair<QString, QString>>> m_setAllowed;
    std::set<QString> m_setPictureText;
    int m_nWindows = 0;
    FontRule m_fnFontRule;
    QImage m_imgWindow;  // the window as painted, while it is looked at
};

} // namespace testsupport
