#include "SettingUtility.h"

#include <gtest/gtest.h>

namespace {

// The stored texts' file filters in the form Qt's file dialog takes.
TEST(NameFilters, StoredFormToQtForm)
{
    const struct {
        const char* in;
        QStringList out;
    } cases[] = {
        {"XSL File (*.xsl)|*.xsl|All files (*.*)|*.*||", {"XSL File (*.xsl)", "All files (*)"}},
        {"Pictures|*.bmp;*.jpg||", {"Pictures (*.bmp *.jpg)"}},
        {"Text (*.txt)|*.txt|", {"Text (*.txt)"}},
        {"", {}},
        {"||", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QtNameFilters(c.in), c.out) << c.in;
}

} // namespace
