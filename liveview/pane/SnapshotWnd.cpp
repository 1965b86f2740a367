/*
 * Shows one frozen picture and writes it, caption included, as a stamped JPEG. SetPicture copies
 * the data in; the screen and RenderPicture both draw through PaintInto, so the saved file carries
 * the same outlined caption as the window. Save asks for a path, renders, passes the pixels to
 * SaveJpegStill and then appends the stamp, which needs the finished file. Closing the window, or
 * a save that got a path, drops the picture and sets the closed flag, which the owning pane polls.
 */
#include "pane/SnapshotWnd.h"

#include "Gdi.h"
#include "folder/WindowsPath.h"
#include "JpegCore.h"
#include "stamp/AuthStamp.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QPainter>

#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// Snapshots halve the chroma both ways (one sample per 2 x 2 pixels); the
// still writer of the search clients halves it across only.
constexpr int kSnapshotSubsampling = IJL_411;
constexpr int kSnapshotQuality = 80;

std::mutex g_saveMutex;
CSnapshotWnd::SavePathFunction g_savePath;

// An empty result means cancelled. A set function replaces the dialog and runs with the lock held,
// so it must not call SetSavePathFunctionForTesting.
std::string AskSavePath(QWidget* parent)
{
    {
        std::lock_guard lock(g_saveMutex);
        if (g_savePath)
            return g_savePath(parent);
    }
    // Drive C: of the data root, as the other programs' still dialogs: the
    // program's own folder is no place for pictures.
    QFileDialog dialog(parent, QString(), QString::fromStdString(DialogStartFolder({})),
                       QStringLiteral("JPG files(*.jpg);;All Files(*.*)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("jpg"));
    dialog.selectFile(QStringLiteral("*.JPG"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first().toStdString();
}

// Draws the text in black at the eight cells around offset (1, 1), then in white at (1, 1) itself,
// so the outline keeps it readable on bright pictures too.
void DrawCaption(QPainter& p, const QRect& area, const QString& text)
{
    static const int offsets[8][2] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}};
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(13);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::black);
    for (const auto& o : offsets)
        p.drawText(area.translated(o[0], o[1]), Qt::AlignLeft | Qt::AlignTop, text);
    p.setPen(Qt::white);
    p.drawText(area.translated(1, 1), Qt::AlignLeft | Qt::AlignTop, text);
}

} // namespace

int SaveJpegStill(const win::BYTE* picture, int length, int width, int height, int mode, const char* path)
{
    // The length is tested in 64 bits so that a large size cannot overflow an int: 640 x 480 needs
    // at least 640 * 480 * 3 = 921600 bytes.
    if (mode != 0 || !picture || length <= 0 || width <= 0 || height == 0 ||
        static_cast<long long>(length) < static_cast<long long>(width) * (height < 0 ? -height : height) * 3)
        return 1;
    std::vector<win::BYTE> copy(picture, picture + length);
    JPEG_CORE_PROPERTIES props;
    int result = ijlInit(&props);
    if (result != IJL_OK) {
        std::printf("ijlInit() failed - %s\n", ijlErrorStr(result));
        return 1;
    }
    props.DibBytes = copy.data();
    props.DibWidth = width;
    // A negative DIB height marks the rows as top-down, so 480 and -480 both become -480 here.
    props.DibHeight = -(height < 0 ? -height : height);
    props.DibPadBytes = 0;
    props.DibChannels = 3;
    props.DibColor = IJL_BGR;
    props.JpegFile = path;
    props.JpegWidth = width;
    props.JpegHeight = height < 0 ? -height : height;
    props.JpegChannels = 3;
    props.JpegColor = IJL_YCBCR;
    props.JpegSubsampling = kSnapshotSubsampling;
    props.jquality = kSnapshotQuality;
    int failed = ijlWrite(&props, IJL_JFILE_WRITEWHOLEIMAGE) != IJL_OK ? 1 : 0;
    if (ijlFree(&props) != IJL_OK)
        failed = 1;
    return failed;
}

CSnapshotWnd::CSnapshotWnd(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("Snapshot"));
    setAttribute(Qt::WA_DeleteOnClose, false);
}

void CSnapshotWnd::SetSavePathFunctionForTesting(SavePathFunction function)
{
    std::lock_guard lock(g_saveMutex);
    g_savePath = std::move(function);
}

void CSnapshotWnd::SetPicture(const tagPANESNAPSHOT& data)
{
    m_data = data;
    const int h = data.nHeight < 0 ? -data.nHeight : data.nHeight;
    resize(data.nWidth, h);
    show();
}

void CSnapshotWnd::PaintInto(QPainter& p, const QSize& size) const
{
    const int h = m_data.nHeight < 0 ? -m_data.nHeight : m_data.nHeight;
    if (m_data.picture.empty() || m_data.nWidth <= 0 || h <= 0) {
        p.fillRect(QRect(QPoint(0, 0), size), Qt::black);
        return;
    }
    const QImage view(m_data.picture.data(), m_data.nWidth, h, m_data.nWidth * 3, QImage::Format_BGR888);
    const QRect target(QPoint(0, 0), size);
    // A negative height means the first stored row is the top one. With a positive height the rows
    // run bottom-up, so the painter is flipped and row 0 lands at the bottom edge. restore() must
    // come before the caption, or the text would be mirrored too.
    if (m_data.nHeight < 0) {
        p.drawImage(target, view);
    } else {
        p.save();
        p.translate(0, size.height());
        p.scale(1, -1);
        p.drawImage(target, view);
        p.restore();
    }
    DrawCaption(p, target, gdi::FromAnsi(m_data.strCaption));
}

void CSnapshotWnd::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    PaintInto(p, size());
}

std::vector<win::BYTE> CSnapshotWnd::RenderPicture() const
{
    const int h = m_data.nHeight < 0 ? -m_data.nHeight : m_data.nHeight;
    if (m_data.nWidth <= 0 || h <= 0)
        return {};
    QImage image(m_data.nWidth, h, QImage::Format_BGR888);
    {
        QPainter p(&image);
        PaintInto(p, image.size());
    }
    // QImage pads its rows to a multiple of 4 bytes, while the encoder is told there is no
    // padding, so rows are copied one by one: at width 321, 963 bytes out of each 964.
    std::vector<win::BYTE> out(static_cast<std::size_t>(m_data.nWidth) * static_cast<std::size_t>(h) * 3);
    for (int y = 0; y < h; ++y)
        std::memcpy(out.data() + static_cast<std::size_t>(y) * m_data.nWidth * 3, image.constScanLine(y),
                    static_cast<std::size_t>(m_data.nWidth) * 3);
    return out;
}

bool CSnapshotWnd::Save()
{
    const std::string path = AskSavePath(this);
    if (path.empty())
        return false;
    const std::vector<win::BYTE> picture = RenderPicture();
    const int h = m_data.nHeight < 0 ? -m_data.nHeight : m_data.nHeight;
    bool saved = false;
    if (!picture.empty() &&
        SaveJpegStill(picture.data(), static_cast<int>(picture.size()), m_data.nWidth, h, 0, path.c_str()) == 0) {
        char content[64];
        // Six 16-bit numbers need at most 30 digits, 5 commas and the ending zero, 36 bytes in
        // all. Nothing is zero-padded: nine o'clock gives 9, not 09.
        std::snprintf(content, sizeof content, "%d,%d,%d,%d,%d,%d", m_data.time.wYear, m_data.time.wMonth,
                      m_data.time.wDay, m_data.time.wHour, m_data.time.wMinute, m_data.time.wSecond);
        AppendImageStamp(path.c_str(), static_cast<std::int16_t>(m_data.nCamera + 1), "", content, "");
        saved = true;
    }
    // Once a path was given the window goes away even if writing failed; only cancelling keeps it
    // open.
    m_data.picture.clear();
    m_data.picture.shrink_to_fit();
    m_bClosed = true;
    hide();
    return saved;
}

void CSnapshotWnd::mouseDoubleClickEvent(QMouseEvent*)
{
    Save();
}

void CSnapshotWnd::closeEvent(QCloseEvent* event)
{
    m_data.picture.clear();
    m_bClosed = true;
    event->accept();
}
