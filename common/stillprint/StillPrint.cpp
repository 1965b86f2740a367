/*
 * Saves a picture as a captioned, stamped JPEG or prints it on one page. Saving asks for a name,
 * captions a copy, encodes it to a temporary file, appends the trailer and only then publishes the
 * file under the chosen name; printing asks for a printer and paints picture and time line. Three
 * replaceable functions stand before the dialogs and the message box, and each is consulted at the
 * moment of use.
 */
#include "StillPrint.h"

#include "Wexmor.h"
#include "folder/WindowsPath.h"
#include "stamp/AuthStamp.h"
#include "still/JpegWriter.h"

#include "FolderPicker.h"
#include "Paths.h"
#include "SkinLook.h"
#include "TempFile.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The function-local static is built on first use and returned by reference, so the setter below
// and the dialog code share one object. The other two hooks work the same way.
SaveDialogHook& SaveHook()
{
    static SaveDialogHook hook;
    return hook;
}

PrintDialogHook& PrintHook()
{
    static PrintDialogHook hook;
    return hook;
}

StillMessageHook& MessageHook()
{
    static StillMessageHook hook;
    return hook;
}

void Tell(QWidget* parent, const std::string& text)
{
    if (MessageHook()) {
        MessageHook()(parent, text);
        return;
    }
    QMessageBox box(QMessageBox::Warning, QString(), QString::fromLocal8Bit(text.c_str()), QMessageBox::Ok, parent);
    ApplySkinLookOver(&box, parent);
    box.exec();
}

// An empty result means Cancel, whether it comes from the hook or the dialog.
std::string AskFileName(QWidget* parent)
{
    if (SaveHook())
        return SaveHook()(parent);
    // Drive C: of the data root, as the suite's other file dialogs start:
    // the program's current folder means nothing to the user.
    QFileDialog dialog(parent, QStringLiteral("Save As"), QString::fromStdString(DialogStartFolder({})),
                       QStringLiteral("JPG files(*.jpg);;All Files(*.*)"));
    MakeDriveAware(dialog, parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("jpg"));
    // The dialog asks nothing about an existing file, because SaveStillAs replaces it without a
    // question.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.selectFile(QStringLiteral("*.JPG"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    // The place as the user knows it, in a failure's words too.
    return WindowsPathOf(dialog.selectedFiles().first().toStdString());
}

std::unique_ptr<QPrinter> AskPrinter(QWidget* parent)
{
    if (PrintHook())
        return PrintHook()(parent);
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    QPrintDialog dialog(printer.get(), parent);
    ApplySkinLookOver(&dialog, parent);
    // PrintStill paints one whole picture on one page, so a selection or a page range would have
    // nothing to act on.
    dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    if (dialog.exec() != QDialog::Accepted)
        return nullptr;
    return printer;
}

} // namespace

void SetStillMessageForTesting(StillMessageHook hook)
{
    MessageHook() = std::move(hook);
}

void SetStillDialogsForTesting(SaveDialogHook save, PrintDialogHook print)
{
    SaveHook() = std::move(save);
    PrintHook() = std::move(print);
}

// The camera index counts from 0 and is shown from 1: camera 0 at 14:07:09.042 gives a text that
// starts with " 01:" and ends with "14:07:09 042".
std::string StillCaption(const win::SYSTEMTIME& t, int camera)
{
    char text[96];
    std::snprintf(text, sizeof(text), " %02d:%d-%02d-%02d %02d:%02d:%02d %03d", camera + 1, t.wYear, t.wMonth, t.wDay,
                  t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
    return text;
}

// Unlike the caption, this line pads nothing: 14:07:09 is printed as 14:7:9.
std::string PrintedTimeLine(const win::SYSTEMTIME& t)
{
    char text[96];
    std::snprintf(text, sizeof(text), "Record Time : %d-%d-%d %d:%d:%d", t.wYear, t.wMonth, t.wDay, t.wHour,
                  t.wMinute, t.wSecond);
    return text;
}

// Returns 1 on Cancel, success and failure alike, so the result does not tell a caller whether a
// file was written.
int SaveStillAs(QWidget* parent, const win::BYTE* picture, int length, int width, int height,
                const win::SYSTEMTIME& time, int camera)
{
    const std::string path = AskFileName(parent);
    if (path.empty())
        return 1;
    if (!picture || length <= 0 || width <= 0 || height == 0)
        return 1;
    std::vector<win::BYTE> copy(picture, picture + length);
    const long long needed = static_cast<long long>(width) * (height < 0 ? -height : height) * 3;
    const std::string caption = StillCaption(time, camera);
    // The caption is drawn only when the buffer really holds all rows, 921600 bytes for 640 x 480.
    // A shorter buffer skips this step and is then refused by WriteJpegFile, which leads to the
    // failure message.
    if (needed <= length) {
        CWexmor overlay;
        win::LOGFONTA font{};
        font.lfHeight = 18;
        std::strncpy(font.lfFaceName, "Arial", sizeof(font.lfFaceName) - 1);
        overlay.SetFont(&font);
        overlay.SetColor(0x00FFFFFF);
        overlay.SetPosition(0, 0);
        overlay.InsertText(0, copy.data(), 0, width, height, caption.c_str(), static_cast<int>(caption.size()),
                           nullptr, nullptr, 1);
    }
    const std::string native = win::NativePath(path);
    const std::string temporary = win::MakeTemporaryBeside(native, ".still-");
    // The reason is worked out before the call, so the unlink inside cannot disturb the errno it
    // came from. With no temporary name there is nothing to remove.
    const auto fail = [&](const char* reason) {
        if (!temporary.empty())
            ::unlink(temporary.c_str());
        Tell(parent, "The still could not be saved as " + path + ": " + reason);
        return 1;
    };
    if (temporary.empty())
        return fail(std::strerror(errno));
    if (!WriteJpegFile(copy.data(), length, width, height, 75, temporary.c_str()))
        return fail("the picture could not be written");
    // The size before the trailer is kept, because growth by exactly AUTH_TRAILER_SIZE is the only
    // sign that the trailer was written.
    struct stat written{};
    if (::stat(temporary.c_str(), &written) != 0)
        return fail(std::strerror(errno));
    char content[96];
    std::snprintf(content, sizeof(content), "%d,%d,%d,%d,%d,%d", time.wYear, time.wMonth, time.wDay, time.wHour,
                  time.wMinute, time.wSecond);
    AppendImageStamp(temporary.c_str(), static_cast<std::int16_t>(camera + 1), "", content, "");
    // The trailer reports nothing itself; a file that did not grow by it has
    // none (a full disk takes it back whole).
    struct stat stamped{};
    if (::stat(temporary.c_str(), &stamped) != 0 ||
        stamped.st_size != written.st_size + static_cast<off_t>(AUTH_TRAILER_SIZE))
        return fail("the authenticity trailer could not be written");
    if (!win::PublishTemporary(temporary, native)) {
        // Saved at once, since building the message may itself change errno.
        const int error = errno;
        Tell(parent, "The still could not be saved as " + path + ": " + std::strerror(error));
    }
    return 1;
}

// No length is passed, so the caller must supply at least width x |height| x 3 readable bytes.
void PrintStill(QWidget* parent, const win::SYSTEMTIME& time, int camera, const win::BYTE* picture, int width,
                int height)
{
    (void)camera;
    std::unique_ptr<QPrinter> printer = AskPrinter(parent);
    if (!printer)
        return;
    const int rows = height < 0 ? -height : height;
    const long long bytes = static_cast<long long>(width) * rows * 3;
    if (!picture || width <= 0 || rows == 0 || bytes > kStillBufferBytes)
        return;
    std::vector<win::BYTE> working(picture, picture + bytes);
    // This QImage only wraps the working buffer, which must therefore outlive it. The row length
    // is given explicitly because QImage otherwise expects rows aligned to 4 bytes.
    const QImage stored(working.data(), width, rows, width * 3, QImage::Format_BGR888);
    // A positive height means bottom-up rows, so the picture is flipped vertically; either branch
    // yields an image with pixels of its own.
    const QImage shown = height > 0 ? stored.mirrored(false, true) : stored.copy();
    printer->setDocName(QStringLiteral("Print image"));
    QPainter painter;
    if (!painter.begin(printer.get())) {
        Tell(parent, "The picture could not be printed: the printer did not start the page.");
        return;
    }
    const int hres = printer->width();
    const int vres = printer->height();
    painter.drawImage(QRect(704, vres / 10, 3520, 2400), shown);
    const QFontMetrics metrics(painter.font());
    painter.setPen(Qt::black);
    // drawText takes the baseline, so adding the ascent makes the vertical position the top of the
    // text. A page 4800 units wide puts the left edge at (4800 - 2112) / 2 + 10 = 1354.
    painter.drawText((hres - 2112) / 2 + 10, vres / 2 + 1000 + metrics.ascent(),
                     QString::fromLatin1(PrintedTimeLine(time).c_str()));
    painter.end();
}
