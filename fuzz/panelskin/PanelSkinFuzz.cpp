// Feeds arbitrary bytes to the clip player's panel skin reader as
// Lumbrik.ini beside a fixed lumbrik.bmp. A pair that loads must give a
// piece inside the picture for every section it accepted.

#include "PanelSkin.h"
#include "TempInput.h"

#include <QImage>

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool picture = [] {
        QImage image(240, 60, QImage::Format_RGB32);
        image.fill(0x336699);
        return image.save(QString::fromStdString(fuzzsupport::TempFolder() + "/lumbrik.bmp"), "BMP");
    }();
    if (!picture)
        __builtin_trap();
    fuzzsupport::WriteTempInput("Lumbrik.ini", data, size);
    CPanelImageStrip strip;
    if (CPanelSkin::Load({fuzzsupport::TempFolder()}, strip)) {
        if (strip.GetCount() != CPanelSkin::SECTION_COUNT)
            __builtin_trap();
        for (int i = 0; i < strip.GetCount(); ++i) {
            const QImage piece = strip.GetPiece(i);
            if (piece.width() > 240 || piece.height() > 60)
                __builtin_trap();
        }
    }
    return 0;
}
