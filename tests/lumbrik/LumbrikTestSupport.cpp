#include "LumbrikTestSupport.h"

#include "StampFont.h"
#include "TempRoot.h"
#include "Wave.h"
#include "WaveBackend.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace lumbriktest {

std::vector<std::string> tagTESTCLIP::Stamps() const
{
    std::vector<std::string> out;
    for (const tagGENRECORD& r : records)
        if (!r.param.byAudio && r.param.byFrameKind != CLIP_FRAME_REFERENCE)
            out.push_back(r.stamp);
    return out;
}

QSize tagTESTCLIP::PictureSize() const
{
    const win::SIZE size =
        GetClipPictureSize(static_cast<win::BYTE>(plan.nResolution), static_cast<win::BYTE>(plan.nVideoCodec));
    return QSize(size.cx, size.cy);
}

// The default 26 frames at 10 a second make a clip of 2.6 seconds, with a key interval of 10
// frames, or one second.
tagCLIPPLAN DefaultPlan(int codec, ClipAudio audio, int frames)
{
    tagCLIPPLAN plan;
    plan.nVideoCodec = codec;
    // Large pictures carry large stamps, which survive the view's scaling.
    plan.nResolution = codec == CLIP_VIDEO_FIELD ? 24 : 15;
    plan.nFrames = frames;
    plan.nFps = 10;
    plan.nKeyInterval = 10;
    plan.bReferenceStart = false;
    plan.audio = audio;
    plan.nChannel = 2;
    return plan;
}

// The name decides the path, so a test that needs two clips at once must give them different
// names.
tagTESTCLIP MakeClip(const tagCLIPPLAN& plan, const std::string& name)
{
    tagTESTCLIP clip;
    clip.plan = plan;
    clip.strPath = testsupport::Root() + "/clips/" + name;
    fs::create_directories(fs::path(clip.strPath).parent_path());
    CClipGenerator generator;
    std::string error;
    // EXPECT is used because ASSERT returns without a value and cannot stand in a function that
    // returns one; after a failure the clip is still handed back.
    EXPECT_TRUE(generator.Generate(plan, clip.strPath, error)) << error;
    clip.records = generator.GetRecords();
    return clip;
}

CScopedCurrentDir::CScopedCurrentDir(const std::string& folder)
{
    // If the old folder cannot be read, m_strOld stays empty and the destructor leaves the current
    // directory alone.
    char old[4096] = {};
    if (::getcwd(old, sizeof(old)))
        m_strOld = old;
    fs::create_directories(folder);
    EXPECT_EQ(::chdir(folder.c_str()), 0);
}

CScopedCurrentDir::~CScopedCurrentDir()
{
    if (!m_strOld.empty())
        (void)::chdir(m_strOld.c_str());
}

void CopyDefaultSkin(const std::string& folder)
{
    fs::create_directories(folder);
    for (const char* name : {"lumbrik.bmp", "Lumbrik.ini"})
        fs::copy_file(fs::path(OSTREL_BIN_DIR) / name, fs::path(folder) / name,
                      fs::copy_options::overwrite_existing);
}

CScopedFakeWave::CScopedFakeWave() : m_pFake(std::make_shared<win::CFakeWaveBackend>())
{
    win::SetWaveBackend(m_pFake);
}

CScopedFakeWave::~CScopedFakeWave()
{
    win::SetWaveBackend(nullptr);
}

std::string StampOf(const QImage& shown, QSize pictureSize)
{
    if (shown.isNull())
        return {};
    // The shown picture may be stretched, so the aspect ratio is ignored: a view at twice the size
    // is simply halved in both directions.
    const QImage picture = shown.scaled(pictureSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                               .convertToFormat(QImage::Format_BGR888);
    // One row after another without padding, as the reader takes them.
    std::vector<win::BYTE> bgr(static_cast<std::size_t>(picture.width()) * picture.height() * 3);
    // QImage pads its rows to a multiple of 4 bytes. A picture 101 pixels wide has 303 bytes of
    // colour in a row of 304, so one copy of the whole block would shift the rows.
    for (int y = 0; y < picture.height(); ++y)
        std::memcpy(bgr.data() + static_cast<std::size_t>(y) * picture.width() * 3, picture.constScanLine(y),
                    static_cast<std::size_t>(picture.width()) * 3);
    std::string digits;
    if (!CStampFont::ReadBgr(bgr.data(), picture.width(), picture.height(), false, digits))
        return {};
    return digits;
}

CMessageBoxAnswerer::CMessageBoxAnswerer()
{
    m_timer.setInterval(20);
    // A modal box blocks the test in its own event loop, where this timer still fires. accept()
    // hides the box, so the visibility check keeps the next tick from noting it twice.
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box && box->isVisible()) {
                m_texts << box->text();
                m_styles << box->styleSheet();
                box->accept();
            }
        }
    });
    m_timer.start();
}

CMessageBoxAnswerer::~CMessageBoxAnswerer()
{
    m_timer.stop();
}

CCalvornWindow::CCalvornWindow(const char* className)
{
    // The handler captures this, which is why the class cannot be copied and the destructor
    // unregisters the window.
    m_hwnd = win::RegisterTopLevelWindow(
        "Calvorn", className, [this](win::HWND, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
            m_told.emplace_back(message, wParam, lParam);
            return win::LRESULT(0);
        });
}

CCalvornWindow::~CCalvornWindow()
{
    Unregister();
}

void CCalvornWindow::Unregister()
{
    if (m_hwnd)
        win::UnregisterWindow(m_hwnd);
    // Clearing the handle makes a second call do nothing, so a test may unregister early and leave
    // the rest to the destructor.
    m_hwnd = 0;
}

QPoint CentreIn(QWidget* window, QWidget* child)
{
    return child->mapTo(window, child->rect().center());
}

void Click(QWidget* window, QPoint at)
{
    // Moves first, so that the widget under the pointer gets its enter event before the press.
    MoveTo(window, at);
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, at);
}

void DoubleClick(QWidget* window, QPoint at)
{
    QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, {}, at);
}

void Press(QWidget* window, QPoint at)
{
    QTest::mousePress(window->windowHandle(), Qt::LeftButton, {}, at);
}

void Release(QWidget* window, QPoint at)
{
    QTest::mouseRelease(window->windowHandle(), Qt::LeftButton, {}, at);
}

void MoveTo(QWidget* window, QPoint at)
{
    QTest::mouseMove(window->windowHandle(), at);
}

void ClickChild(QWidget* window, QWidget* child)
{
    Click(window, CentreIn(window, child));
}

void Wheel(QWidget* window, QPoint at, int notches)
{
    QWindow* handle = window->windowHandle();
    const QPointF global = handle->mapToGlobal(at);
    // Qt counts 120 units for one wheel notch, so -1 becomes -120, a turn towards the user.
    QWheelEvent event(at, global, QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(handle, &event);
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs)
{
    // Returns false when the time runs out, so callers should check the result.
    return QTest::qWaitFor(done, timeoutMs);
}

QString ShotPath(const QString& name)
{
    const QString dir = QStringLiteral(OSTREL_BIN_DIR "/../screenshots");
    QDir().mkpath(dir);
    return dir + u'/' + name;
}

} // namespace lumbriktest
