// Token tables of the scanner: every fixture in data/ is scanned and compared with its golden
// dump (data/<name>.tokens). Set VORNV_WRITE_GOLDEN=1 to rewrite the dumps after a reviewed
// change.
#include "support/languagetestsupport.h"

#include "interp/language/gcode_tokens.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Builds a source path and a golden path from each fixture name, scans the source, and compares
// the dumped tokens with the golden lines one by one. In write mode the dump is saved before the
// golden file is read, so that run compares the dump with itself. An unreadable golden file comes
// back as an empty list, which fails the test.
QString dataPath(const char *name)
{
    return QStringLiteral(VORNV_TEST_DATA "/") + QString::fromLatin1(name);
}

QStringList readGolden(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // The closing line feed that writeGolden adds becomes an empty last entry after the split;
    // left in, it would count as an extra token.
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void writeGolden(const QString &path, const QStringList &lines)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(lines.join(QLatin1Char('\n')).toUtf8() + "\n");
}

class ScannerGolden : public ::testing::TestWithParam<const char *> {};

TEST_P(ScannerGolden, MatchesTokenTable)
{
    const QString source = dataPath(GetParam()) + QStringLiteral(".nc");
    const QString golden = dataPath(GetParam()) + QStringLiteral(".tokens");
    const langtest::ParamRecordGuard record0(0), record100(100);  // written by paramdef
    gcode_driver driver;
    langtest::startScan(driver, source);
    const QStringList dump = langtest::dumpTokens(driver);
    if (qEnvironmentVariableIntValue("VORNV_WRITE_GOLDEN") == 1)
        writeGolden(golden, dump);
    const QStringList expected = readGolden(golden);
    ASSERT_FALSE(expected.isEmpty()) << "missing golden file " << golden.toStdString();
    // The longer list sets the range, and value(i) gives an empty string past the end of the
    // shorter one, so missing and surplus tokens both fail.
    for (int i = 0; i < std::max(dump.size(), expected.size()); ++i)
        EXPECT_EQ(expected.value(i).toStdString(), dump.value(i).toStdString()) << "token " << i;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ScannerGolden,
                         ::testing::Values("linestart", "lineends_cr", "lineends_crlf", "comments",
                                           "strings", "blanklines", "words", "empty", "paramdef"));

} // namespace
