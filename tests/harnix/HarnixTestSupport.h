#pragma once

// Helpers of the settings program's tests: a program folder of its own with
// the skin and fake companion programs in it, the reports those fakes write,
// a fresh application object, a driver for modal windows, and waits with
// deadlines.

#include <QObject>
#include <QPointer>
#include <QTimer>

#include "settinglog/SettingLogRecord.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace harnixtest {

using SkinEdit = std::function<void(std::string& ini)>;

// Makes <root>/bin with copies of the fake companion under the given names
// ("gorlan", "backup", "osk" ...) and, unless the variant is empty, a copy of
// the generated skin ("standard", "framed", "single") in <root>/bin/skin,
// changed by `edit` first. The settings code then believes it runs as
// <root>/bin/harnix. Undone (and the skin unloaded) by the destructor.
class CProgramFolder {
public:
    explicit CProgramFolder(const std::vector<std::string>& programs, const std::string& skinVariant = "",
                            const SkinEdit& edit = {});
    ~CProgramFolder();
    CProgramFolder(const CProgramFolder&) = delete;
    CProgramFolder& operator=(const CProgramFolder&) = delete;

    const std::string& Path() const { return m_strPath; }
    void Remove(const std::string& program) const;

private:
    std::string m_strPath;
    std::string m_strOldCwd;
};

// Sets key=value in [section] of a skin description (added when missing).
void SetIniValue(std::string& ini, const std::string& section, const std::string& key, const std::string& value);
// Removes a key from [section].
void RemoveIniValue(std::string& ini, const std::string& section, const std::string& key);

// Loads and initialises a generated skin variant straight from the build.
bool LoadBuiltSkin(const std::string& variant);

// A fresh theApp, as the program starts with it; the skin is unloaded.
void ResetApp();

// One report per start of a fake program of that name: its arguments.
std::vector<std::vector<std::string>> StartsOf(const std::string& program);

// Polls the condition (dispatching events) until it holds or the time is up.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 10000);
// Dispatches events for a short, fixed time. Only for checks that something
// does NOT happen (a message not posted, a request not sent), where no event
// can end the wait; anything that should happen is waited for with WaitUntil.
void WatchFor(int ms);

// The records of the change log "c:\SettingLog.dat" after its header.
std::vector<tagSETTINGLOG> ReadChangeLog();

// Saves what the window shows as build/screenshots/<name>; true when saved.
bool SaveScreenshot(QWidget& window, const char* name);

// Texts longer than `limit` bytes that end with a character of two, three
// and four bytes at every position around the limit, each with the text a
// character-safe cut at `limit` keeps: the cut never splits the character.
struct tagCUTCASE {
    std::string typed;
    std::string kept;
};
std::vector<tagCUTCASE> MultiByteCuts(int limit);

// A left click in the middle of the control, then the events it queued: a
// radio button unchecks the others of its group through queued calls, so a
// second click in the same turn would leave two checked, a state a person
// never sees. Clicks in a row and the pictures after them go through here.
void ClickAndSettle(QWidget* control);

// A click delivered from the event loop, so that a modal run it starts does
// not block the caller.
void QueueClick(QWidget* widget);

// Drives modal windows while a test runs code that opens them: every
// message box is recorded and answered with its default button; each step
// runs once, in order, on the first active modal window its test accepts.
class CModalDriver : public QObject {
public:
    struct tagMESSAGE {
        std::string text;
        std::string caption;
        int icon;  // QMessageBox::Icon
    };
    using Match = std::function<bool(QWidget*)>;
    using Step = std::function<void(QWidget*)>;

    CModalDriver();
    ~CModalDriver() override;

    void Then(Match match, Step step);
    // Which button a message box gets, by its text: a QMessageBox::StandardButton
    // (Yes, No ...), or 0 for the box's default button.
    void AnswerWith(std::function<int(const std::string& text)> answer) { m_fnAnswer = std::move(answer); }
    template <typename T>
    void Then(Step step)
    {
        Then([](QWidget* w) { return dynamic_cast<T*>(w) != nullptr; },
             std::move(step));
    }
    const std::vector<tagMESSAGE>& Messages() const { return m_vMessages; }
    std::vector<std::string> MessageTexts() const;
    bool AllStepsDone() const { return m_dSteps.empty(); }

private:
    void Poll();

    QTimer m_timer;
    std::deque<std::pair<Match, Step>> m_dSteps;
    std::vector<tagMESSAGE> m_vMessages;
    std::vector<QPointer<QWidget>> m_vAnswered;
    bool m_bInStep = false;
    std::function<int(const std::string&)> m_fnAnswer;
};

} // namespace harnixtest
