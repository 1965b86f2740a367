#pragma once

// Selects a font into a context and restores the font (and escapement) that
// was selected before its first selection. A font made from a LOGFONT is
// owned by the guard.

#include "DCStateGuard.h"
#include "WinTypes.h"

#include <QFont>

#include <optional>

class CFontGuard : public CDCStateGuard {
public:
    explicit CFontGuard(CDC* dc) : CDCStateGuard(dc) {}
    CFontGuard(CDC* dc, const QFont& font, int escapement = 0);
    ~CFontGuard() override;

    void Select(const QFont& font, int escapement = 0);
    void SelectLogFont(const win::LOGFONTA& lf);

private:
    QFont m_fontOwn;
    std::optional<QFont> m_oldFont;
    int m_nOldEscapement = 0;
};
