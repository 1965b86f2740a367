#pragma once

// The player's message boxes: the text with an OK button, titled with the
// program's name, modal to the given window.

#include <QString>

class QWidget;

inline constexpr const char PLAYER_TITLE[] = "Lumbrik";

void ShowPlayerMessage(QWidget* parent, const QString& text);
