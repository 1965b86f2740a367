#include "app/LiveSound.h"

#include "QtWaveBackend.h"
#include "WaveBackend.h"

#include <memory>

CLiveSound::CLiveSound() { win::SetWaveBackend(std::make_shared<win::CQtWaveBackend>()); }

// Back to no devices; the panes' players and the library's capture are closed
// by then.
CLiveSound::~CLiveSound() { win::SetWaveBackend(nullptr); }
