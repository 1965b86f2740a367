/*
 * Gives tests a program folder to run in, ways to read the files a run leaves, and ways to work
 * its windows. The CProgramFolder constructor copies the files first and redirects the module path
 * last; its destructor resets that path and the skin, which are shared by the whole process, so
 * two such objects should not overlap. Skin edits work on the text of Harnix.ini in memory, where
 * SetIniValue and RemoveIniValue can be used on it. Clicks, waits and the timer of CModalDriver
 * share Qt's event loop, so the driver keeps working while WaitUntil waits.
 */
#include "HarnixTestSupport.h"

#include "SettingApp.h"
#include "SettingUtility.h"
#include "TempRoot.h"
#include "Vinchar.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>

namespace fs = std::filesystem;

namespace harnixtest {

namespace {

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string BuiltSkinFolder(const std::string& variant)
{
    return variant == "standard" ? std::string(OSTREL_BIN_DIR "/skin")
                                 : std::string(OSTREL_BIN_DIR "/skin-variants/") + variant;
}

// [section] start and end offsets in the text; npos when missing.
std::pair<std::size_t, std::size_t> SectionSpan(const std::string& ini, const std::string& section)
{
    const std::string head = "[" + section + "]";
    std::size_t start = ini.find(head);
    if (start == std::string::npos)
        return {std::string::npos, std::string::npos};
    start += head.size();
    // The span starts right after the "]", still on the header line, and ends at the next "[" that
    // opens a line. In "[A]\r\nk=1\r\n[B]" section A gets 3 and 10.
    std::size_t end = ini.find("\n[", start);
    return {start, end == std::string::npos ? ini.size() : end + 1};
}

} // namespace

std::vector<tagSETTINGLOG> ReadChangeLog()
{
    const std::string bytes = testsupport::ReadFile("drives/c/SettingLog.dat");
    std::vector<tagSETTINGLOG> records;
    // The header takes up one record's size, so reading starts at the second slot. An incomplete
    // record at the end is left out, and a file with only the header gives an empty list.
    for (std::size_t at = SETTINGLOG_SIZE; at + SETTINGLOG_SIZE <= bytes.size(); at += SETTINGLOG_SIZE)
        records.push_back(SettingLogFromBytes(reinterpret_cast<const std::uint8_t*>(bytes.data() + at)));
    return records;
}

bool SaveScreenshot(QWidget& window, const char* name)
{
    const QString folder = QStringLiteral(OSTREL_BIN_DIR "/../screenshots");
    fs::create_directories(folder.toStdString());
    QCoreApplication::processEvents();  // queued repaints and radio-group updates first
    return window.grab().toImage().save(folder + QLatin1Char('/') + QLatin1String(name));
}

CProgramFolder::CProgramFolder(const std::vector<std::string>& programs, const std::string& skinVariant,
                               const SkinEdit& edit)
    : m_strPath(testsupport::Root() + "/bin"), m_strOldCwd(fs::current_path().string())
{
    fs::create_directories(m_strPath);
    for (const std::string& program : programs) {
        // A copy made before may still be running: unlink it, never write into it.
        fs::remove(m_strPath + "/" + program);
        // copy_file without options fails when the target exists, so the removal above is also
        // what lets a name be used again.
        fs::copy_file(OSTREL_FAKE_COMPANION, m_strPath + "/" + program);
    }
    if (!skinVariant.empty()) {
        const fs::path from = BuiltSkinFolder(skinVariant);
        const fs::path to = m_strPath + "/skin";
        fs::create_directories(to);
        for (const auto& entry : fs::directory_iterator(from))
            fs::copy_file(entry.path(), to / entry.path().filename(), fs::copy_options::overwrite_existing);
        if (edit) {
            std::string ini = ReadAll(to / "Harnix.ini");
            edit(ini);
            // The temporary stream closes at the end of this statement, so the edited file is
            // complete before anything loads it. Only the copy changes, never the built skin.
            std::ofstream(to / "Harnix.ini", std::ios::binary | std::ios::trunc) << ini;
        }
    }
    // Comes last because a constructor that throws gets no destructor call: a failed copy above
    // leaves the module path untouched.
    SetModulePathForTesting((m_strPath + "/harnix").c_str());
}

CProgramFolder::~CProgramFolder()
{
    SetModulePathForTesting(nullptr);
    Vinchar_UnloadSkin();
    // With an error code a vanished directory is ignored; an exception leaving a destructor would
    // end the test process.
    std::error_code ec;
    fs::current_path(m_strOldCwd, ec);
}

void CProgramFolder::Remove(const std::string& program) const
{
    fs::remove(m_strPath + "/" + program);
}

void SetIniValue(std::string& ini, const std::string& section, const std::string& key, const std::string& value)
{
    // Must run before the span is taken, since erasing shifts the offsets. It also means a changed
    // key moves to the top of its section instead of appearing twice.
    RemoveIniValue(ini, section, key);
    auto [start, end] = SectionSpan(ini, section);
    if (start == std::string::npos) {
        ini += "\r\n[" + section + "]\r\n" + key + "=" + value + "\r\n";
        return;
    }
    const std::size_t lineEnd = ini.find('\n', start);
    ini.insert(lineEnd == std::string::npos ? ini.size() : lineEnd + 1, key + "=" + value + "\r\n");
}

void RemoveIniValue(std::string& ini, const std::string& section, const std::string& key)
{
    auto [start, end] = SectionSpan(ini, section);
    if (start == std::string::npos)
        return;
    std::size_t at = start;
    while (at < end) {
        std::size_t lineEnd = ini.find('\n', at);
        if (lineEnd == std::string::npos || lineEnd > end)
            lineEnd = end;
        const std::string line = ini.substr(at, lineEnd - at);
        // The "=" in the comparison keeps a key "Top" from matching "TopMost=1". Only the first
        // match is removed, and the comparison is case-sensitive.
        if (line.rfind(key + "=", 0) == 0) {
            // The line still holds its "\r", and the extra 1 takes the "\n". For "k=1\r\n" at
            // offset 5, lineEnd is 9 and five characters go, leaving no blank line.
            ini.erase(at, lineEnd - at + (lineEnd < ini.size() ? 1 : 0));
            return;
        }
        at = lineEnd + 1;
    }
}

bool LoadBuiltSkin(const std::string& variant)
{
    const std::string ini = BuiltSkinFolder(variant) + "/Harnix.ini";
    return Vinchar_LoadSkin(ini.c_str(), nullptr, VINCHAR_SET_MAIN) == 1 && Vinchar_InitSkin(nullptr, VINCHAR_SET_MAIN);
}

void ResetApp()
{
    theApp.~CSettingApp();
    // Built in the same storage, so the name theApp stays valid, but pointers to anything the old
    // object owned do not.
    new (&theApp) CSettingApp();
    Vinchar_UnloadSkin();
}

std::vector<std::vector<std::string>> StartsOf(const std::string& program)
{
    std::vector<std::vector<std::string>> starts;
    const fs::path folder = fs::path(testsupport::Root()) / "started";
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return starts;
    // The directory is read in no defined order, so the reports can't be taken as a sequence of
    // starts. A start without arguments still counts, as an empty list.
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(program + ".", 0) != 0 || name.ends_with(".part") ||
            name == program + ".closed")
            continue;
        std::ifstream in(entry.path());
        std::vector<std::string> args;
        std::string line;
        while (std::getline(in, line))
            args.push_back(line);
        starts.push_back(args);
    }
    return starts;
}

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        // The condition is tested before the deadline, so even a timeout of 0 tests it once.
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents returns at once when nothing is pending; the sleep keeps the loop from
        // spinning.
        QThread::msleep(5);
    }
    return true;
}

void WatchFor(int ms)
{
    WaitUntil([] { return false; }, ms);
}

std::vector<tagCUTCASE> MultiByteCuts(int limit)
{
    std::vector<tagCUTCASE> cases;
    for (const std::string character : {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"}) {
        const int length = static_cast<int>(character.size());
        // The limit must be at least 4, or the four-byte character gives a negative prefix length.
        // With limit 10 and the three-byte character, 7 to 10 letters come first: after 7 the
        // character just fits and is kept, after 8 it would end at 11, so only the 8 letters
        // remain.
        for (int before = limit - length; before <= limit; ++before) {
            const std::string prefix(static_cast<std::size_t>(before), 'A');
            const std::string typed = prefix + character + "ZZZ";
            std::string kept = prefix;
            if (before + length <= limit)
                kept += character + std::string(static_cast<std::size_t>(std::min(3, limit - before - length)), 'Z');
            cases.push_back({typed, kept});
        }
    }
    return cases;
}

void ClickAndSettle(QWidget* control)
{
    ASSERT_NE(control, nullptr);
    // The click may delete the control, for example by closing its window; the guarded pointer
    // then turns null and no further events are dispatched here.
    QPointer<QWidget> target(control);
    QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, control->rect().center());
    if (target)
        QCoreApplication::processEvents();
}

void QueueClick(QWidget* widget)
{
    QPointer<QWidget> target(widget);
    QTimer::singleShot(0, [target] {
        if (target)
            QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->rect().center());
    });
}

CModalDriver::CModalDriver()
{
    // The timer also fires inside the nested loop of a modal exec(), which is how the driver acts
    // while the test's own call is blocked there.
    m_timer.setInterval(5);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { Poll(); });
    m_timer.start();
}

CModalDriver::~CModalDriver() = default;

void CModalDriver::Then(Match match, Step step)
{
    m_dSteps.emplace_back(std::move(match), std::move(step));
}

std::vector<std::string> CModalDriver::MessageTexts() const
{
    std::vector<std::string> texts;
    for (const tagMESSAGE& m : m_vMessages)
        texts.push_back(m.text);
    return texts;
}

void CModalDriver::Poll()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal)
        return;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        // A box stays the active modal window until its queued click has run, so a later poll can
        // meet it again and would record it twice. Guarded pointers turn null on deletion, so a
        // new box at a reused address still counts as new.
        for (const QPointer<QWidget>& done : m_vAnswered)
            if (done == box)
                return;
        m_vAnswered.emplace_back(box);
        m_vMessages.push_back({box->text().toStdString(), box->windowTitle().toStdString(), box->icon()});
        QAbstractButton* button = box->defaultButton();
        if (m_fnAnswer) {
            const int wanted = m_fnAnswer(box->text().toStdString());
            if (wanted != 0)
                button = box->button(static_cast<QMessageBox::StandardButton>(wanted));
        }
        // Reached with null when the box has no default button or lacks the one the answer asked
        // for; the first button is then used.
        if (!button && !box->buttons().isEmpty())
            button = box->buttons().first();
        QPointer<QAbstractButton> target(button);
        // Queued so that Poll returns before the click closes the box and lets the blocked code go
        // on.
        QTimer::singleShot(0, [target] {
            if (target)
                target->click();
        });
        return;
    }
    // Message boxes are answered even while a step waits; steps never nest.
    if (m_bInStep || m_dSteps.empty() || !m_dSteps.front().first(modal))
        return;
    // Taken off the queue before it runs, so a step may itself add more with Then. AllStepsDone
    // therefore turns true when the last step begins, not when it ends.
    auto step = std::move(m_dSteps.front().second);
    m_dSteps.pop_front();
    m_bInStep = true;
    step(modal);
    m_bInStep = false;
}

} // namespace harnixtest
