#pragma once

// Helpers for the clip player's tests: synthetic clips, the default skin in
// the current directory, a fake sound system, stamps read back from what the
// view shows, message boxes answered, and pointer input through the window
// system as a person gives it.

#include "ClipGenerator.h"
#include "FakeWaveBackend.h"
#include "LumbrikApp.h"
#include "Windows.h"

#include <QImage>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

class QWidget;

namespace lumbriktest {

// A clip of the generator under the test's data root; its native path.
struct tagTESTCLIP {
    std::string strPath;
    tagCLIPPLAN plan;
    std::vector<tagGENRECORD> records;
    // The stamps of the shown (not reference) video frames, in file order.
    std::vector<std::string> Stamps() const;
    QSize PictureSize() const;
};
tagTESTCLIP MakeClip(const tagCLIPPLAN& plan, const std::string& name = "clip.mp4");
tagCLIPPLAN DefaultPlan(int codec, ClipAudio audio = ClipAudio::None, int frames = 26);

// Makes a folder the current directory for the object's life.
class CScopedCurrentDir {
public:
    explicit CScopedCurrentDir(const std::string& folder);
    ~CScopedCurrentDir();

private:
    std::string m_strOld;
};

// Copies the generated default skin (lumbrik.bmp, Lumbrik.ini) into a folder.
void CopyDefaultSkin(const std::string& folder);

// The fake sound system in place for the object's life.
class CScopedFakeWave {
public:
    CScopedFakeWave();
    ~CScopedFakeWave();
    win::CFakeWaveBackend& Fake() { return *m_pFake; }

private:
    std::shared_ptr<win::CFakeWaveBackend> m_pFake;
};

// The burned-in stamp of what a widget shows, read after scaling its
// picture back to the clip's picture size; "" when none can be read.
std::string StampOf(const QImage& shown, QSize pictureSize);

// Answers every message box that opens while the object lives, noting its
// text.
class CMessageBoxAnswerer {
public:
    CMessageBoxAnswerer();
    ~CMessageBoxAnswerer();
    QStringList Texts() const { return m_texts; }
    // The style sheet of each box answered, in the same order.
    QStringList Styles() const { return m_styles; }

private:
    QTimer m_timer;
    QStringList m_texts;
    QStringList m_styles;
};

// The recorder's main program as the player finds it in the window
// directory, noting every message it is sent.
class CCalvornWindow {
public:
    using Message = std::tuple<win::UINT, win::WPARAM, win::LPARAM>;
    explicit CCalvornWindow(const char* className);
    ~CCalvornWindow();
    CCalvornWindow(const CCalvornWindow&) = delete;
    CCalvornWindow& operator=(const CCalvornWindow&) = delete;
    win::HWND Handle() const { return m_hwnd; }
    const std::vector<Message>& Told() const { return m_told; }
    void Unregister();

private:
    win::HWND m_hwnd = 0;
    std::vector<Message> m_told;
};

// Pointer input through the window system (the event reaches the widget
// under the pointer, with enter and leave events as a person's would).
QPoint CentreIn(QWidget* window, QWidget* child);
void Click(QWidget* window, QPoint at);
void DoubleClick(QWidget* window, QPoint at);
void Press(QWidget* window, QPoint at);
void Release(QWidget* window, QPoint at);
void MoveTo(QWidget* window, QPoint at);
void ClickChild(QWidget* window, QWidget* child);
void Wheel(QWidget* window, QPoint at, int notches);

// Waits (real time, bounded) until done() holds, running the event loop.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 20000);

// Where screenshots for people to look at go (build/screenshots).
QString ShotPath(const QString& name);

} // namespace lumbriktest
