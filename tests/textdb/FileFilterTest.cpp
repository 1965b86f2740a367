/*
 * Checks that QtFileFilter turns stored description and pattern pairs, split by bars, into one
 * string joined by double semicolons, with *.* becoming * and empty input staying empty.
 */
#include "FileFilter.h"

#include <gtest/gtest.h>

namespace {

TEST(FileFilter, StoredFormToQtForm)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"XSL File (*.xsl)|*.xsl|All files (*.*)|*.*||", "XSL File (*.xsl);;All files (*)"},
        {"Pictures|*.bmp;*.jpg||", "Pictures (*.bmp *.jpg)"},
        {"Text (*.txt)|*.txt|", "Text (*.txt)"},
        {"", ""},
        {"||", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QtFileFilter(QString::fromUtf8(c.in)).toStdString(), c.out) << c.in;
}

} // namespace
