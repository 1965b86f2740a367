// What the test executables read besides their own area's headers.
#pragma once

#include "Widgets.h"

#include <filesystem>
#include <fstream>

#include <QTest>
#include <gtest/gtest.h>
