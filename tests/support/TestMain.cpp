#include "ChildProcess.h"
#include "TempRoot.h"
#include "ThreadWarnings.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>

int main(int argc, char** argv)
{
    // Widget tests draw on the offscreen platform, never on a real display.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    testsupport::InstallThreadWarningHandler();

    int childResult = testsupport::RunChildIfAsked(argc, argv);
    if (childResult >= 0)
        return childResult;

    ::testing::InitGoogleTest(&argc, argv);
    testsupport::InstallTempRootListener();
    return RUN_ALL_TESTS();
}
