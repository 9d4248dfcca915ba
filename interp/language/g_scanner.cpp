/*
 * Feeds the parser with tokens from a program file, read by flex or replayed from a cache of
 * statements already read. openInput stacks file, stream buffer and stream and points flex at
 * them; nextToken then chooses between yylex and the cache and notes at each line end where the
 * next statement starts. A jump through seekTo moves the stream and raises seekCount, by which
 * nextToken notices it and calls takeSeek. The line and position counters go to the driver, and
 * parameter definitions are written to systemParam under paramMutex.
 */
#include "interp/language/g_scanner.h"

#include "param/systemparam.h"
#include "param/variantnumbers.h"
#include "interp/language/gcode_driver.h"
#include "interp/language/gcode_tokens.h"
#include "interp/language/languageconstants.h"
#include "interp/language/lexnumbers.h"
#include "interp/language/qfileinputstreambuffer.h"

#include <QtDebug>
#include <algorithm>
#include <cstring>

using namespace gcode;

namespace {
const char kErrorProgramName[] = "error.nc";
}

G_Scanner::G_Scanner(std::istream *input, std::ostream *output) : yyFlexLexer(input, output)
{
    // Done in the body because emptyInput is a member and does not exist yet when the base class
    // is constructed.
    if (input == nullptr)
        restartOn(emptyInput);
}

G_Scanner::~G_Scanner()
{
    closeInput();
}

void G_Scanner::restartOn(std::istream &input)
{
    // yyrestart drops the characters flex has buffered and marks a beginning of line, but leaves
    // the start condition as it is.
    yyrestart(input);
}

void G_Scanner::openInput(const QString &path)
{
    closeInput();
    resetStatementCache();
    ++openCount;
    file.setFileName(path);
    file.open(QIODevice::ReadOnly);
    // A file that cannot be opened still gets a stream, over a buffer without a device. hasInput()
    // is then true, so success has to be read from file.isOpen().
    streamBuffer = std::make_unique<QFileInputStreamBuffer>(file.isOpen() ? &file : nullptr);
    stream = std::make_unique<std::istream>(streamBuffer.get());
    restartFlag = false;
    restartOn(*stream);
}

// The flex buffer is moved to the empty input before the stream goes, so that it never
// refers to a destroyed stream buffer.
void G_Scanner::closeInput()
{
    resetStatementCache();
    if (stream) {
        restartOn(emptyInput);
        stream.reset();
        streamBuffer.reset();
    }
    // The file goes last, since the stream buffer was built on a pointer to it.
    if (file.isOpen())
        file.close();
}

void G_Scanner::seekTo(qint64 position)
{
    // Counted before any return, so nextToken and other watchers of seekCount notice the call
    // whichever way it ends.
    ++seekCount;
    // With the error flag set, the error program takes the place of the jump. If it cannot be
    // opened, the flag stays set and the jump is made as usual.
    if (errorFlag) {
        QFile errorProgram(QString::fromLatin1(kErrorProgramName));
        if (errorProgram.open(QIODevice::ReadOnly | QIODevice::Text)) {
            // This handle just tests that the file can be opened; openInput opens it again through
            // the member.
            errorProgram.close();
            openInput(QString::fromLatin1(kErrorProgramName));
            stream->clear();
            // Starting at the end makes the next read find the end of input.
            stream->seekg(0, std::ios_base::end);
            restartOn(*stream);
            errorFlag = false;
            bytePosition = 0;
            linePosition = 0;
            lastSeekTarget = -1;
            return;
        }
    }
    if (!stream)
        return;
    // A fail bit left by an earlier read would turn seekg into a no-op.
    stream->clear();
    lastSeekTarget = position;
    if (position < 0) {
        lastSeekTarget = -1;
        stream->seekg(0, std::ios_base::end);
        restartOn(*stream);
        bytePosition = -1;
        linePosition = -1;
        return;
    }
    stream->seekg(std::streamoff(position), std::ios_base::beg);
    restartFlag = false;
    // Without the restart flex would go on with characters buffered from the old place.
    restartOn(*stream);
    bytePosition = position;
    linePosition = position;
}

qint64 G_Scanner::tell()
{
    if (!stream)
        return -1;
    // tellg gives -1 while the fail bit is set. The result is the place of the stream, which can
    // be ahead of bytePosition because flex reads in blocks.
    stream->clear();
    return qint64(stream->tellg());
}

bool G_Scanner::seek(qint64 position)
{
    if (!stream)
        return false;
    stream->clear();
    // Moves the bare stream for readLine; flex, the counters and seekCount are not told, so the
    // parser does not see a jump.
    stream->seekg(std::streamoff(position), std::ios_base::beg);
    return !stream->fail();
}

qint64 G_Scanner::readLine(char *destination, int size)
{
    if (!stream || destination == nullptr || size <= 0)
        return 0;
    stream->clear();
    // The newline is counted but not stored: "N1\n" gives "N1" and 3. A line that does not fit is
    // given in pieces: with size 4, "ABCDE\n" gives "ABC" and then "DE", each with a count of 3.
    // The clear() afterwards removes the fail bit set by the first piece.
    stream->getline(destination, size);
    const qint64 count = qint64(stream->gcount());
    stream->clear();
    return count;
}

void G_Scanner::singleLineEnd(gcode_driver *driver)
{
    // A replay moves the counters just at the closing LineEnd, so a statement with a line feed
    // counted here must not be cached.
    noteSideEffect();
    driver->fileLineStart = driver->fileLine;
    driver->fileLine += 1;
    if (driver->inMainFile) {
        driver->mainLineStart = driver->mainLine;
        driver->mainLine += 1;
    }
    driver->statementPosition = driver->position;
    driver->position = bytePosition;
}

void G_Scanner::lineEndRun(gcode_driver *driver, const char *text, int length)
{
    // Counting '\n' alone makes "\r\n" one line. The number is kept for nextToken, which stores it
    // with a recorded statement.
    lastRunLineFeeds = int(std::count(text, text + length, '\n'));
    countLineEnds(driver, lastRunLineFeeds);
}

void G_Scanner::lineEndRead(gcode_driver *driver, qint64 endPosition, int lineFeeds)
{
    // Must be set before countLineEnds, which copies bytePosition into the driver.
    bytePosition = endPosition;
    linePosition = endPosition;
    countLineEnds(driver, lineFeeds);
}

void G_Scanner::statementReadAhead(gcode_driver *driver, qint64 tokensEnd, qint64 endPosition, int lineFeeds,
                                   bool endsAtLineStart)
{
    bytePosition = endPosition;
    linePosition = tokensEnd;
    lastRunLineFeeds = lineFeeds;
    countLineEnds(driver, lineFeeds);
    // Flex itself has not moved. scannerBehind makes nextToken call resumeAt with this position
    // before it uses flex again.
    logicalPosition = endPosition;
    logicalLineStart = endsAtLineStart;
    atStatementStart = true;
    scannerBehind = true;
}

void G_Scanner::resumeAt(qint64 position, bool lineStart)
{
    if (!stream)
        return;
    stream->clear();
    stream->seekg(std::streamoff(position), std::ios_base::beg);
    restartOn(*stream);
    // Has to follow the restart, which sets the beginning-of-line flag itself.
    setAtLineStart(lineStart);
    bytePosition = position;
    linePosition = position;
}

void G_Scanner::countLineEnds(gcode_driver *driver, int lineFeeds)
{
    if (driver->inMainFile)
        driver->mainLineStart = driver->mainLine;
    driver->fileLineStart = driver->fileLine;
    driver->fileLine += lineFeeds;
    if (driver->inMainFile)
        driver->mainLine += lineFeeds;
    driver->statementPosition = driver->position;
    driver->position = bytePosition;
}

void G_Scanner::clearText(gcode_driver *driver)
{
    noteSideEffect();
    driver->textLength = 0;
    driver->textBuffer[0] = '\0';
    textTruncated = false;
}

// The buffer keeps its last byte for the terminating zero; a longer text is cut there and
// reported once when it ends.
void G_Scanner::appendText(gcode_driver *driver, const char *text, int length)
{
    // If the buffer had 8 bytes and 5 were used, room would be 2: of "abcd" just "ab" is taken and
    // the text is marked as cut.
    const int room = kTextBufferBytes - 1 - driver->textLength;
    const int taken = std::max(0, std::min(length, room));
    if (taken < length)
        textTruncated = true;
    std::memcpy(driver->textBuffer + driver->textLength, text, size_t(taken));
    driver->textLength += taken;
    driver->textBuffer[driver->textLength] = '\0';
}

QString G_Scanner::takeText(gcode_driver *driver)
{
    if (textTruncated) {
        qWarning("G_Scanner: text longer than %d bytes cut at line %d of the file being read",
                 kTextBufferBytes - 1, driver->fileLine + 1);
        textTruncated = false;
    }
    return QString::fromUtf8(driver->textBuffer, driver->textLength);
}

void G_Scanner::storeParamText(gcode_driver *driver)
{
    noteSideEffect();
    // The text is converted before the lock is taken, so other users of the parameters do not wait
    // for it.
    const QString text = takeText(driver);
    std::lock_guard<std::mutex> lock(paramMutex);
    SystemParamStruct &record = systemParam[driver->paramDefNumber];
    switch (driver->paramDefTextMode) {
    case ParamDefTitleText: record.title = text; break;
    case ParamDefUnitText: record.unit = text; break;
    case ParamDefDescriptionText: record.description = text; break;
    case ParamDefAppendItemText: record.item.append(QVariant(text)); break;
    case ParamDefReplaceItemText:
        // Replaces the item that a numeric item option has just appended; an empty list gets the
        // text as its first item.
        if (record.item.isEmpty())
            record.item.append(QVariant(text));
        else
            record.item.last() = QVariant(text);
        break;
    case ParamDefValueText: record.value = QVariant(text); break;
    default: break;
    }
}

void G_Scanner::storeParamOption(gcode_driver *driver, int option, const char *text, int length)
{
    noteSideEffect();
    if (option == ParamOptionNumber) {
        const int number = lexnumbers::toInt32(text, length);
        // Selects the record that the following options and texts write to; a number above
        // kParamNumberMax selects record 0. The text mode is cleared so that a mode left from the
        // previous record cannot store a text in this one.
        driver->paramDefNumber = number > kParamNumberMax ? 0 : number;
        driver->paramDefTextMode = ParamDefNoText;
        return;
    }
    std::lock_guard<std::mutex> lock(paramMutex);
    SystemParamStruct &record = systemParam[driver->paramDefNumber];
    switch (option) {
    case ParamOptionType: record.type = std::min(lexnumbers::toInt32(text, length), kParamTypeMax); break;
    case ParamOptionVersion: record.version = lexnumbers::toInt32(text, length); break;
    case ParamOptionClassify: record.classify = lexnumbers::toInt32(text, length); break;
    case ParamOptionMin: record.min = lexnumbers::toDouble(text, length); break;
    case ParamOptionMax: record.max = lexnumbers::toDouble(text, length); break;
    case ParamOptionIntValue: record.value = QVariant(lexnumbers::toInt32(text, length)); break;
    case ParamOptionRealValue: record.value = QVariant(lexnumbers::toDouble(text, length)); break;
    case ParamOptionIntItem:
        record.item.append(QVariant(lexnumbers::toInt32(text, length)));
        // A text that follows now takes the place of this number instead of becoming a further
        // item.
        driver->paramDefTextMode = ParamDefReplaceItemText;
        break;
    case ParamOptionRealItem:
        record.item.append(QVariant(lexnumbers::toDouble(text, length)));
        driver->paramDefTextMode = ParamDefReplaceItemText;
        break;
    default: break;
    }
}

void G_Scanner::resetStatementCache()
{
    statementCache.clear();
    cacheStarted = false;
    // Jumps made so far count as seen, so nextToken does not take an old target for a place in the
    // new input.
    cacheSeenSeeks = seekCount;
    logicalPosition = -1;
    atStatementStart = false;
    scannerBehind = false;
    // It points into the map cleared above and must not outlive its entry.
    replaying = nullptr;
    recording = false;
    inputEnded = false;
}

// A jump moved the scanner: reading goes on at its target (unknown after a jump to the end).
// The first jump back starts the cache.
void G_Scanner::takeSeek()
{
    // With the next statement at 500, a jump to 120 starts the cache and one to 800 does not. Once
    // started it stays on, and its entries are kept across later jumps.
    if (!cacheStarted && lastSeekTarget >= 0 && logicalPosition >= 0 && lastSeekTarget < logicalPosition)
        cacheStarted = true;
    cacheSeenSeeks = seekCount;
    logicalPosition = lastSeekTarget;
    // Matches flex after seekTo, whose restart marks a beginning of line.
    logicalLineStart = true;
    atStatementStart = true;
    scannerBehind = false;
    replaying = nullptr;
    recording = false;
    inputEnded = false;
}

int G_Scanner::nextToken(QVariant *value, gcode_driver *driver)
{
    if (seekCount != cacheSeenSeeks)
        takeSeek();
    if (replaying == nullptr && atStatementStart) {
        atStatementStart = false;
        if (cacheStarted && statementCacheEnabled && logicalPosition >= 0) {
            // The same bytes can give other tokens away from a line start, so the flag is part of
            // the key: position 120 has key 241 at a line start and 240 otherwise.
            const qint64 key = logicalPosition * 2 + (logicalLineStart ? 1 : 0);
            const auto found = statementCache.find(key);
            if (found != statementCache.end()) {
                // The pointer stays good while statements are added, since unordered_map does not
                // move its elements.
                replaying = &found->second;
                replayIndex = 0;
                ++replayedStatements;
            } else {
                // When the cache is full, stored statements are still replayed and new ones go
                // through flex each time.
                recording = statementCache.size() < size_t(kCachedStatementLimit);
                if (recording) {
                    recordKey = key;
                    recorded.tokens.clear();
                    sideEffect = false;
                }
            }
        }
        // Behind after statements given from the cache or read without the scanner.
        if (replaying == nullptr && scannerBehind) {
            // Left until flex is really needed, so a row of replayed statements costs no seek.
            resumeAt(logicalPosition, logicalLineStart);
            scannerBehind = false;
        }
    }
    if (replaying != nullptr) {
        // The index cannot run past the end: a statement is stored when its LineEnd has been
        // recorded, and that token ends the replay.
        const CachedToken &cached = replaying->tokens[replayIndex++];
        linePosition = bytePosition;
        bytePosition = cached.end;
        if (cached.value.isValid())
            assignVariant(*value, cached.value);
        if (cached.token == gcode_token::LineEnd) {
            // Uses the bytePosition set above and must come before replaying is cleared.
            countLineEnds(driver, replaying->lineFeeds);
            logicalPosition = cached.end;
            logicalLineStart = replaying->endsAtLineStart;
            replaying = nullptr;
            atStatementStart = true;
            scannerBehind = true;
        }
        return cached.token;
    }
    const int token = yylex(value, driver);
    // A jump, a side effect or the end of input would be lost in a replay, so the statement is
    // given up for caching.
    if (seekCount != cacheSeenSeeks || sideEffect || token == gcode_token::EndOfInput)
        recording = false;
    if (recording)
        recorded.tokens.push_back({token, *value, bytePosition});
    if (token == gcode_token::LineEnd) {
        endExecuteStatement();
        if (recording)
            statementCache.emplace(recordKey, CachedStatement{std::move(recorded.tokens), lastRunLineFeeds, atLineStart()});
        recording = false;
        // After the end of input there is no statement to cache.
        logicalPosition = inputEnded ? -1 : bytePosition;
        logicalLineStart = atLineStart();
        atStatementStart = true;
        sideEffect = false;
    }
    return token;
}
