// The search client's windows with the default skin, looked over as a person
// would (controls inside their windows, nothing drawn over another, texts
// that fit), and its tile captions in every tile layout: a caption is drawn
// unclipped, so the skin's caption font must leave it inside its own tile.

#include "ClipExportDlg.h"
#include "FakeNetSDK.h"
#include "FakeWaveBackend.h"
#include "LayoutCheck.h"
#include "SearchDlg.h"
#include "SearchLoginDlg.h"
#include "SkinPicture.h"
#include "SplitLayoutDlg.h"
#include "VideoScreen.h"
#include "WaveBackend.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdio>
#include <memory>

namespace {

void Shoot(QWidget& widget, const QString& name)
{
    testsupport::SaveShot(widget, QStringLiteral("layout-sarnek-") + name + QStringLiteral(".png"));
}

// The longest caption the client writes: camera, date, time, size.
const std::string kCaption = "16:2026-12-31 23:59:59:999 1920x1080";

TEST(SarnekLayout, EveryWindowFitsAndTileCaptionsStayInTheirTiles)
{
    auto wave = std::make_shared<win::CFakeWaveBackend>();
    win::SetWaveBackend(wave);
    CFakeNetInstaller installer;
    testsupport::CLayoutCheck check;
    const QRect screen(0, 0, 1024, 768);
    {
        tagSEARCHCOMMANDLINE line;
        line.strUser = "op";
        line.strPassword = "secret";
        line.strAddress = "10.1.2.3";
        CSearchDlg window(line, OSTREL_BIN_DIR);
        std::vector<std::string> messages;
        window.Hooks().messageBox = [&](const std::string& text) { messages.push_back(text); };
        window.Hooks().sleep = [](int) {};
        window.Hooks().login = [](tagSEARCHCOMMANDLINE&) { return false; };
        window.LoadSkin();
        window.move(0, 0);
        window.show();
        QApplication::processEvents();
        check.Check(&window, QStringLiteral("main"), screen);
        check.CheckDropLists(&window, QStringLiteral("main"), screen);
        Shoot(window, QStringLiteral("main"));

        // The captions of a dark picture in every tile of every layout: the
        // pixels right of a tile (the next tile) stay as they were.
        CVideoScreen* tiles = window.Screen();
        ASSERT_NE(tiles, nullptr);
        for (int count : {1, 4, 9, 16}) {
            tiles->SetLayout(count, 50);
            tiles->ClearScreen();
            for (int tile = 0; tile < count; ++tile) {
                int x = 0, y = 0, w = 0, h = 0;
                ASSERT_TRUE(tiles->GetTileRect(tile, x, y, w, h)) << count << " tiles, tile " << tile;
                const std::vector<win::BYTE> dark(static_cast<std::size_t>(w) * h * 3, 0);
                tiles->DrawTile(tile, tile, kCaption, w, h, dark.data(), 1, "");
                const QFont font = tiles->CaptionFont(QString::fromStdString(kCaption), w - 2);
                const int advance = QFontMetrics(font).horizontalAdvance(QString::fromStdString(kCaption));
                EXPECT_LE(2 + advance, w) << count << " tiles: the caption runs " << 2 + advance - w
                                          << " px into the next tile";
                EXPECT_GE(font.pixelSize(), 7) << count << " tiles";
            }
            const QImage back = tiles->BackBuffer();
            for (int tile = 0; tile < count; ++tile) {
                int x = 0, y = 0, w = 0, h = 0;
                tiles->GetTileRect(tile, x, y, w, h);
                // The column just past the tile's inside: the tile's border.
                for (int row = y; row < y + 20 && row < back.height(); ++row) {
                    if (x + w < back.width()) {
                        EXPECT_LT(qGray(back.pixel(x + w, row)), 200)
                            << count << " tiles: caption of tile " << tile << " drawn over its right edge";
                    }
                }
            }
            window.update();
            QApplication::processEvents();
            Shoot(window, QStringLiteral("tiles%1").arg(count));
        }
        window.hide();
    }
    {
        CSearchLoginDlg login;
        login.show();
        check.Check(&login, QStringLiteral("login"));
        CSearchAboutDlg about;
        about.show();
        check.Check(&about, QStringLiteral("about"));
    }
    {
        CSkinPicture picture;
        picture.LoadFromFile(std::string(OSTREL_BIN_DIR) + "/skin/search.bmp");
        CClipExportDlg exporter(nullptr);
        exporter.LoadDialogSkin(OSTREL_BIN_DIR, &picture);
        exporter.m_nSearchYear = 2024;
        exporter.m_start = {2024, 5, 17, 10, 0, 5};
        exporter.m_end = {2024, 5, 17, 10, 0, 35};
        exporter.m_send = [](win::UINT, int) {};
        exporter.m_isRunning = [] { return false; };
        exporter.FillBoxes();
        exporter.show();
        check.Check(&exporter, QStringLiteral("export"));
        check.CheckDropLists(&exporter, QStringLiteral("export"), screen);
        Shoot(exporter, QStringLiteral("export"));
        CSplitLayoutDlg layout(std::string(OSTREL_BIN_DIR) + "/skin/search.ini", &picture);
        layout.show();
        check.Check(&layout, QStringLiteral("tile-layout"));
        Shoot(layout, QStringLiteral("tile-layout"));
    }
    win::SetWaveBackend(nullptr);
    std::printf("layout check: %d windows looked at, %zu faults\n", check.WindowCount(), check.Faults().size());
    EXPECT_TRUE(check.Faults().empty()) << qPrintable(check.Report());
}

} // namespace
