#pragma once

// The control's one property page, "General": it holds no settings, only a
// line telling where such controls would go.

#include <QWidget>

namespace jorvel {

inline constexpr int IDD_PROPPAGE_JORVEL = 200;

class CJorvelPropPage final : public QWidget {
public:
    explicit CJorvelPropPage(QWidget* parent);
};

} // namespace jorvel
