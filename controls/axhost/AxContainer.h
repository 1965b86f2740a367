#pragma once

// A container for one embeddable control, as outside hosts use them: it
// creates the control by ProgID through the registry, hands it a site with
// an ambient font, advises an event sink and a property-change sink, loads
// it from a property bag or starts it new, activates it in place over a
// plain neutral background and tells it its own window id as ParentWnd when
// the control has that property. A right-click or a double-click on the
// control opens its property pages, as host programs do. Script lines drive the control by name or
// DISPID; every event, change notification and result is reported as one
// line of text, never the arguments the script passed.

#include "AxControl.h"
#include "AxHost.h"
#include "TypeInfo.h"

#include <QWidget>

#include <functional>
#include <string>

namespace axhost {

class CAxContainer final : public QWidget {
public:
    explicit CAxContainer(QWidget* parent = nullptr);
    ~CAxContainer() override;

    // Creates and activates the control; a non-empty bag file loads it.
    // False with the reason in *error.
    bool Create(const std::string& progId, const std::string& bagFile, std::string* error);
    void Destroy();

    win::IDispatch* Control() const { return m_pControl; }
    win::IOleInPlaceLite* InPlace() const { return m_pInPlace; }
    QWidget* ControlWindow() const;
    const win::tagINTERFACEDESCLITE* DefaultInterface() const { return m_pDefault; }

    // Where report lines go (events, notifications, results).
    std::function<void(const std::string&)> output;

    // One script line; false when it failed (the reason was reported).
    bool RunLine(const std::string& line);
    bool RunScript(const std::string& path);
    // Ends a running script after its current line, and any wait in it at
    // once: the program is ending.
    void StopScript() { m_bStopScript = true; }

    // The background colour at a point of the container (for checking see-through).
    static QRgb BackgroundAt(int x, int y);
    static constexpr QRect kControlRect{16, 16, 240, 200};

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Report(const std::string& line);
    void WatchControlWindow();
    win::DISPID Resolve(const std::string& name) const;
    std::string MemberName(win::DISPID id) const;

    win::IDispatch* m_pControl = nullptr;
    win::IOleInPlaceLite* m_pInPlace = nullptr;
    win::IUnknown* m_pEventSink = nullptr;
    win::IUnknown* m_pNotifySink = nullptr;
    win::DWORD m_dwEventCookie = 0;
    win::DWORD m_dwNotifyCookie = 0;
    win::IID m_sourceIid{};
    const win::tagINTERFACEDESCLITE* m_pDefault = nullptr;
    win::ITypeInfo* m_pTypeInfo = nullptr;
    bool m_bStopScript = false;
};

// Splits a script line into words: blanks separate, "..." groups (\" and \\ escape).
std::vector<std::string> SplitWords(const std::string& line);
// A script value: i2:N, i4:N, bool:0/1, date:N, bstr:TEXT, "TEXT", true/false,
// a decimal or 0x number (long); false when it does not read.
bool ParseValue(const std::string& word, win::VARIANT* value);

} // namespace axhost
