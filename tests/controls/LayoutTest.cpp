// The two controls in the host with their default look, and the dial-up
// control's property pages, looked over as a person would: pieces inside
// their windows, none drawn over another, texts that fit.

#include "AxContainer.h"
#include "ControlsSupport.h"
#include "JorvelIds.h"
#include "LayoutCheck.h"
#include "ZandrikIds.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <cstdio>

using namespace controlstest;

namespace {

TEST(ControlsLayout, HostedControlsAndPropertyPagesFit)
{
    RegisterControls();
    testsupport::CLayoutCheck check;
    for (const auto& [progId, name] : {std::pair{zandrik::kProgId, "calendar"}, std::pair{jorvel::kProgId, "dialup"}}) {
        axhost::CAxContainer container;
        container.output = [](const std::string&) {};
        container.show();
        std::string error;
        ASSERT_TRUE(container.Create(progId, "", &error)) << error;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&container));
        QApplication::processEvents();
        check.Check(&container, QString::fromLatin1(name));
        testsupport::SaveShot(container, QStringLiteral("layout-axhost-%1.png").arg(QLatin1String(name)));
        ASSERT_TRUE(container.RunLine("verb properties"));
        QWidget* frame = container.InPlace()->GetPropertyFrame();
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
        check.Check(frame, QString::fromLatin1(name) + QStringLiteral("-properties"));
        testsupport::SaveShot(*frame, QStringLiteral("layout-axhost-%1-properties.png").arg(QLatin1String(name)));
        container.Destroy();
    }
    std::printf("layout check: %d windows looked at, %zu faults\n", check.WindowCount(), check.Faults().size());
    EXPECT_TRUE(check.Faults().empty()) << qPrintable(check.Report());
}

} // namespace
