/*
 * Shows a warning box with a given text or a numbered skin text, or hands the text to an installed
 * sink and opens no box.
 */
#include "app/SkinMessage.h"

#include "Gdi.h"
#include "app/SkinText.h"

#include <QMessageBox>

#include <mutex>

namespace {
std::mutex g_mutex;
MessageSink g_sink;
} // namespace

void SetMessageSinkForTesting(MessageSink sink)
{
    std::lock_guard lock(g_mutex);
    g_sink = std::move(sink);
}

void ShowSkinMessage(const char* text, QWidget* parent)
{
    MessageSink sink;
    {
        // The sink is copied out and called unlocked, so it may itself show a message.
        std::lock_guard lock(g_mutex);
        sink = g_sink;
    }
    if (sink) {
        sink(text ? text : "");
        return;
    }
    QMessageBox box(parent);
    box.setWindowTitle(QStringLiteral("Tulvar"));
    box.setTextFormat(Qt::PlainText);
    box.setText(gdi::FromAnsi(text ? text : ""));
    box.setIcon(QMessageBox::Warning);
    box.exec();
}

void ShowSkinTextMessage(int textId, QWidget* parent)
{
    ShowSkinMessage(GetSkinText(textId).c_str(), parent);
}
