// Program input: parameter-definition blocks, long texts, repositioning by byte offset through
// the 16 KiB stream buffer, switching files, the "error.nc" switch and parseFile.
#include "support/languagetestsupport.h"

#include "interp/language/gcode_tokens.h"
#include "interp/language/qfileinputstreambuffer.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <cstdlib>
#include <mutex>
#include <random>

using namespace gcode_token;

namespace {

// Pulls tokens straight out of yylex through this helper, which throws the token value away when
// the caller passes no variable for it, and compares them with byte offsets known from how each
// input was built. Most tests write their own file into a temporary folder, scan or seek in it and
// then check driver and scanner counters. The StreamBuffer tests go below the tokens and read
// bytes; the ParseFile tests go above them and enter through parseFile with a replaceable parser
// function. Parameter records are shared by the whole process, so tests that write them hold a
// ParamRecordGuard.
int nextToken(gcode_driver &driver, QVariant *value = nullptr)
{
    QVariant scratch;
    return driver.scanner->yylex(value ? value : &scratch, &driver);
}

// Lines "N00000 X0" .. so that every line start is known and the file spans several buffers.
QByteArray numberedLines(int count, QVector<qint64> &starts, const char *lineEnd = "\n")
{
    QByteArray text;
    for (int i = 0; i < count; ++i) {
        starts << text.size();
        text += QByteArray("N") + QByteArray::number(i).rightJustified(5, '0') + " X"
                + QByteArray::number(i) + lineEnd;
    }
    return text;
}

TEST(ParamDefinitionBlock, WritesRecordFieldsAndNoTokens)
{
    const langtest::ParamRecordGuard guard0(0), guard100(100);
    {
        // The inner scope releases the mutex before the scan starts. Both records are reset first,
        // so that the values checked below can only come from the scanned block.
        std::lock_guard<std::mutex> lock(paramMutex);
        systemParam[0] = SystemParamStruct();
        systemParam[100] = SystemParamStruct();
    }
    gcode_driver driver;
    langtest::startScan(driver, QStringLiteral(VORNV_TEST_DATA "/paramdef.nc"));
    QStringList tokens;
    for (int token = nextToken(driver); token != EndOfInput; token = nextToken(driver))
        tokens << QString::fromLatin1(tokenName(token));
    // The definition block adds nothing to this list. The second LINE_END at the close is the one
    // the scanner gives before the end of input.
    EXPECT_EQ(tokens.join(' ').toStdString(), "G_WORD INT_LITERAL LINE_END N_WORD INT_LITERAL LINE_END LINE_END");

    std::lock_guard<std::mutex> lock(paramMutex);
    const SystemParamStruct &speed = systemParam[100];
    EXPECT_EQ(speed.type, 2);
    EXPECT_DOUBLE_EQ(speed.min, -1.5);
    EXPECT_DOUBLE_EQ(speed.max, 0.5);
    EXPECT_EQ(speed.value, QVariant(3));
    // QVariant equality converts between number types, so 3.0 would pass the check above as well;
    // this one pins the stored type.
    EXPECT_EQ(speed.value.type(), QVariant::Int);
    EXPECT_EQ(speed.title, QStringLiteral("Speed"));
    EXPECT_EQ(speed.unit, QStringLiteral("mm/s"));

    // "#12000" selects record 0; "-t20" is capped at 15; "-i5" then a text keeps the text.
    const SystemParamStruct &zero = systemParam[0];
    EXPECT_EQ(zero.type, 15);
    EXPECT_EQ(zero.version, 3);
    EXPECT_EQ(zero.classify, 7);
    const QVector<QVariant> expectedItems = {QVariant(1), QVariant(2.5), QVariant(QStringLiteral("a")),
                                             QVariant(QStringLiteral("b")), QVariant(QStringLiteral("c"))};
    EXPECT_EQ(zero.item, expectedItems);
    EXPECT_EQ(zero.item.at(1).type(), QVariant::Double);
    EXPECT_TRUE(zero.title.isEmpty()) << "a quoted text at a line start is stored nowhere";
    EXPECT_EQ(zero.value, QVariant(-2.5));
}

TEST(ScannerText, LongStringIsCutAtBufferEndAndPositionsStayExact)
{
    vornvtest::TempAppFolder folder;
    const QByteArray body(40000, 'x');
    // The opening #1=" takes 4 bytes, and the text alone is longer than two 16 KiB stream buffers,
    // so the literal is read across refills.
    const QString path = folder.writeFile("long.nc", "#1=\"" + body + "\"\nG1\n");
    gcode_driver driver;
    langtest::startScan(driver, path);
    EXPECT_EQ(nextToken(driver), SIGIL);
    EXPECT_EQ(nextToken(driver), INT_LITERAL);
    EXPECT_EQ(nextToken(driver), Assign);
    QVariant text;
    ASSERT_EQ(nextToken(driver, &text), STRING_LITERAL);
    // The last byte of the text buffer is kept for the terminating zero, which leaves room for one
    // character less than its size.
    EXPECT_EQ(text.toString().size(), gcode::kTextBufferBytes - 1);
    EXPECT_EQ(driver.textBuffer[gcode::kTextBufferBytes - 1], '\0');
    EXPECT_EQ(nextToken(driver), LineEnd);
    // The position counts bytes read, not characters kept: 4 before the text, 40000 in it, then
    // the closing quote and the line feed, 40006 in all.
    EXPECT_EQ(driver.position, 4 + 40000 + 2);
    EXPECT_EQ(nextToken(driver), G_WORD);
}

// The name becomes the suffix of the generated test name, so it must be unique and made of letters
// and digits.
struct SeekCase {
    const char *name;
    const char *lineEnd;
};

class ScannerSeek : public ::testing::TestWithParam<SeekCase> {};

// Reading runs through several 16 KiB refills; every seek restarts at a line start and the
// positions then count from the target.
TEST_P(ScannerSeek, SeekToLandsOnLineStartsAcrossBufferRefills)
{
    vornvtest::TempAppFolder folder;
    QVector<qint64> starts;
    const QByteArray text = numberedLines(5000, starts, GetParam().lineEnd);
    // With "\n" the 5000 lines make 63890 bytes against 49152 for three buffers. A smaller line
    // count could leave the refills untested.
    ASSERT_GT(text.size(), 3 * QFileInputStreamBuffer::kBufferBytes);
    const QString path = folder.writeFile("lines.nc", text);
    gcode_driver driver;
    langtest::startScan(driver, path);
    // Reading to the end first means that the first seek must also bring the scanner back from its
    // end-of-input state.
    while (nextToken(driver) != EndOfInput) {
    }
    for (int line : {4999, 0, 2500, 2501, 700, 4999, 1}) {
        driver.scanner->seekTo(starts[line]);
        // The driver's counter is set together with the seek, since both position checks below
        // count from it.
        driver.position = starts[line];
        QVariant value;
        ASSERT_EQ(nextToken(driver, &value), N_WORD) << "line " << line;
        ASSERT_EQ(nextToken(driver, &value), INT_LITERAL);
        EXPECT_EQ(value.toInt(), line);
        ASSERT_EQ(nextToken(driver), ADDRESS);
        ASSERT_EQ(nextToken(driver), INT_LITERAL);
        ASSERT_EQ(nextToken(driver), LineEnd);
        EXPECT_EQ(driver.statementPosition, starts[line]);
        EXPECT_EQ(driver.position, line + 1 < starts.size() ? starts[line + 1] : text.size());
    }
}

INSTANTIATE_TEST_SUITE_P(LineEnds, ScannerSeek,
                         ::testing::Values(SeekCase{"LF", "\n"}, SeekCase{"CRLF", "\r\n"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ScannerStop, NegativeTargetEndsTheParseWithOneLineEnd)
{
    gcode_driver driver;
    langtest::startScan(driver, QStringLiteral(VORNV_TEST_DATA "/linestart.nc"));
    EXPECT_EQ(nextToken(driver), N_WORD);
    // The stop comes in the middle of a statement, after its N word. The single LineEnd closes
    // that statement before the end of input is given.
    driver.scanner->seekTo(-1);
    EXPECT_EQ(driver.scanner->bytePosition, -1);
    EXPECT_EQ(nextToken(driver), LineEnd);
    EXPECT_EQ(driver.position, -1);
    EXPECT_EQ(nextToken(driver), EndOfInput);
}

// Character reads (readLine) and bulk reads share the stream buffer; tell counts what the
// reader has taken, not what the buffer has fetched.
TEST(StreamBuffer, LineReadsTellAndSeeksAgreeAcrossRefills)
{
    vornvtest::TempAppFolder folder;
    QVector<qint64> starts;
    const QByteArray text = numberedLines(3000, starts);
    const QString path = folder.writeFile("lines.nc", text);
    G_Scanner scanner;
    scanner.openInput(path);
    char line[64];
    for (int index : {0, 2500, 1, 1800}) {
        ASSERT_TRUE(scanner.seek(starts[index]));
        const qint64 read = scanner.readLine(line, sizeof line);
        // The returned count is one above the length of the text in the array, hence read - 1.
        EXPECT_EQ(QByteArray(line), text.mid(int(starts[index]), int(read - 1)));
        EXPECT_EQ(scanner.tell(), starts[index + 1]);
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QFileInputStreamBuffer buffer(&file);
    std::istream stream(&buffer);
    EXPECT_EQ(qint64(stream.seekg(0, std::ios_base::end).tellg()), text.size());
    // Zero bytes differ from the digit '0', so bytes that the read fails to deliver show up in the
    // comparison.
    char first[8] = {};
    stream.seekg(0);
    EXPECT_EQ(stream.get(), 'N');  // fills the 16 KiB buffer
    stream.read(first, 5);         // the bulk read starts where the character read stopped
    EXPECT_EQ(QByteArray(first, 5), QByteArray("00000"));
}

// Seeks land inside the buffered bytes, behind them and before them, with bulk reads larger
// and smaller than the buffer and character reads between: every read returns the file's
// bytes at the reader's position and tellg stays exact.
TEST(StreamBuffer, RandomSeeksAndReadsReturnTheFileBytes)
{
    vornvtest::TempAppFolder folder;
    QVector<qint64> starts;
    const QByteArray text = numberedLines(4000, starts);
    const QString path = folder.writeFile("lines.nc", text);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QFileInputStreamBuffer buffer(&file);
    std::istream stream(&buffer);

    const char *seedText = std::getenv("VORNV_STREAMBUFFER_SEED");
    // The fixed default repeats the same steps on every run. A failure message carries the seed,
    // which can be set again through the variable; text that is not a number counts as 0.
    const unsigned seed = seedText ? unsigned(std::strtoul(seedText, nullptr, 10)) : 1217u;
    SCOPED_TRACE(::testing::Message() << "seed " << seed << " (VORNV_STREAMBUFFER_SEED)");
    std::mt19937 random(seed);
    QByteArray chunk(3 * QFileInputStreamBuffer::kBufferBytes, '\0');
    qint64 at = 0;
    for (int step = 0; step < 400 && !::testing::Test::HasFailure(); ++step) {
        switch (random() % 4) {
        case 0: {  // near the reader: mostly inside the buffered bytes
            // The step runs from -300 to +99. The cast keeps the sum signed, so at 100 with a draw
            // of 50 gives -150, which is clamped to 0 instead of wrapping to a huge offset.
            at = qBound<qint64>(0, at + qint64(random() % 400) - 300, text.size());
            stream.clear();
            stream.seekg(at);
            break;
        }
        case 1:
            // The file size itself is a valid target; a read from there returns nothing.
            at = qint64(random() % (text.size() + 1));
            stream.clear();
            stream.seekg(at);
            break;
        case 2: {
            // About a third of the reads draw up to 49151 bytes, just under three buffers; the
            // others stay below 200. A count of 0 can occur.
            const int count = random() % 3 == 0 ? int(random() % chunk.size()) : int(random() % 200);
            stream.clear();
            stream.read(chunk.data(), count);
            const qint64 got = stream.gcount();
            // Near the end a read is cut short: at 50800 of 50890 bytes, a request for 200 must
            // give 90.
            ASSERT_EQ(got, std::min<qint64>(count, text.size() - at)) << "step " << step;
            ASSERT_EQ(QByteArray(chunk.constData(), int(got)), text.mid(int(at), int(got))) << "step " << step;
            at += got;
            break;
        }
        default: {
            stream.clear();
            const int c = stream.get();
            ASSERT_EQ(c, at < text.size() ? int(uchar(text.at(int(at)))) : EOF) << "step " << step;
            at += at < text.size() ? 1 : 0;
            break;
        }
        }
        // A read that hits the end sets the fail bit, and tellg returns -1 on a failed stream, so
        // the state is cleared before the position is compared.
        stream.clear();
        ASSERT_EQ(qint64(stream.tellg()), at) << "step " << step;
    }
}

TEST(SwitchInputFile, SameFileOnlySeeksAndOtherFileIsOpenedAndRecorded)
{
    const langtest::ParamRecordGuard guard(8601);
    vornvtest::TempAppFolder folder;
    QVector<qint64> starts;
    const QString first = folder.writeFile("first.nc", numberedLines(10, starts));
    const QString second = folder.writeFile("second.nc", "G2\nX7\n");
    gcode_driver driver;
    driver.bindFileRecords(8600);
    driver.switchInputFile(first, starts[3]);
    EXPECT_EQ(driver.currentFilePath(), first);
    QVariant value;
    ASSERT_EQ(nextToken(driver), N_WORD);
    ASSERT_EQ(nextToken(driver, &value), INT_LITERAL);
    EXPECT_EQ(value.toInt(), 3);

    // The open file is used again: removing it from the disk does not stop the jump.
    ASSERT_TRUE(QFile::remove(first));
    driver.switchInputFile(first, starts[7]);
    ASSERT_EQ(nextToken(driver), N_WORD);
    ASSERT_EQ(nextToken(driver, &value), INT_LITERAL);
    EXPECT_EQ(value.toInt(), 7);

    // Offset 3 skips "G2" and its line feed, so the first token must be the X.
    driver.switchInputFile(second, 3);
    EXPECT_EQ(driver.currentFilePath(), second);
    EXPECT_EQ(driver.scanner->bytePosition, 3);
    EXPECT_EQ(nextToken(driver, &value), ADDRESS);
    EXPECT_EQ(value.toInt(), 0);
}

TEST(ErrorProgram, ErrorFlagSwitchesToErrorProgramAtItsEnd)
{
    vornvtest::TempAppFolder folder;
    const QString previous = QDir::currentPath();
    // The error program is looked up by its bare name, so the current directory decides whether it
    // is found. That directory belongs to the whole process and is put back at the end.
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    // The 300 line feeds place G1 at offset 300, the target of both seeks.
    const QString program = folder.writeFile("main.nc", QByteArray(300, '\n') + "G1\n");
    gcode_driver driver;
    langtest::startScan(driver, program);

    // Without "error.nc" the flag stays set and the seek happens as usual.
    driver.scanner->setErrorFlag(true);
    driver.scanner->seekTo(300);
    EXPECT_TRUE(driver.scanner->errorFlag);
    EXPECT_EQ(nextToken(driver), G_WORD);

    folder.writeFile("error.nc", "G0 X1\n");
    driver.scanner->seekTo(300);
    EXPECT_FALSE(driver.scanner->errorFlag);
    EXPECT_EQ(driver.scanner->bytePosition, 0);
    EXPECT_EQ(driver.scanner->file.fileName(), QStringLiteral("error.nc"));
    // Although bytePosition is 0 and "error.nc" holds words, none of them comes out as a token:
    // the scan gives one line end and then stops.
    EXPECT_EQ(nextToken(driver), LineEnd);
    EXPECT_EQ(nextToken(driver), EndOfInput);
    driver.scanner->closeInput();
    QDir::setCurrent(previous);
}

// The parser stand-in of the tests: collects the tokens up to the end of input.
QStringList collectedTokens;
int collectingParser(gcode_driver *driver)
{
    // The list outlives a single call because a plain function pointer can't carry state, so each
    // run has to empty it first.
    collectedTokens.clear();
    for (int token = nextToken(*driver); token != EndOfInput; token = nextToken(*driver))
        collectedTokens << QString::fromLatin1(tokenName(token));
    return 0;
}

TEST(ParseFile, RunsParserFromStartPositionAndClosesInput)
{
    vornvtest::TempAppFolder folder;
    const QString path = folder.writeFile("p.nc", "G1\nX2\n");
    gcode_driver driver;
    driver.parserEntry = &collectingParser;
    // Starting at offset 3 leaves out the G1 line. The 0 is the parser's own result handed
    // through.
    EXPECT_EQ(driver.parseFile(path, 3), 0);
    EXPECT_EQ(collectedTokens.join(' ').toStdString(), "ADDRESS INT_LITERAL LINE_END LINE_END");
    EXPECT_FALSE(driver.scanner->hasInput());
    EXPECT_EQ(driver.scanFile(path), 0);
    EXPECT_FALSE(driver.scanner->hasInput());
}

TEST(ParseFile, MissingFileReportsCode16AndIsToldFromSuccess)
{
    const langtest::ParamRecordGuard texts(kErrorTextParam), last(kLastErrorParam);
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        // All twenty texts are the same, so the message check does not depend on which of them the
        // error code selects.
        systemParam[kErrorTextParam].item = QVector<QVariant>(20, QVariant(QStringLiteral("T")));
    }
    gcode_driver driver;
    driver.parserEntry = &collectingParser;
    const QString missing = QStringLiteral("/nonexistent/missing.nc");
    // The installed parser would return 0, so this code shows that the result did not come from
    // it.
    EXPECT_EQ(driver.parseFile(missing, 0), gcode_driver::kParseFileMissing);
    EXPECT_EQ(driver.lastErrorCode, gcode::ErrorProgramFile);
    EXPECT_EQ(driver.lastErrorPosition, -1);
    EXPECT_EQ(ParamHandle(kLastErrorParam).toString(), QStringLiteral("[%1:1]:T").arg(missing));
    EXPECT_EQ(driver.scanFile(missing), gcode_driver::kParseFileMissing);
    EXPECT_FALSE(driver.scanner->hasInput());
}

TEST(ParseFile, WithoutParserItIsNotReportedAsAccepted)
{
    vornvtest::TempAppFolder folder;
    gcode_driver driver;
    driver.parserEntry = nullptr;  // the constructor installs the grammar
    // The file exists, so the missing parser is the only reason left for a result other than 0.
    EXPECT_EQ(driver.parseFile(folder.writeFile("p.nc", "G1\n"), 0), gcode_driver::kParserUnavailable);
}

} // namespace
