#pragma once

// The live-view client's message boxes. Tests put a sink in place of the box
// and see every message the client would show.

#include <functional>
#include <string>

class QWidget;

void ShowSkinMessage(const char* text, QWidget* parent = nullptr);
// The skin's text of that number.
void ShowSkinTextMessage(int textId, QWidget* parent = nullptr);

// Null restores the real box.
using MessageSink = std::function<void(const std::string& text)>;
void SetMessageSinkForTesting(MessageSink sink);
