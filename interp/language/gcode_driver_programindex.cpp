// The program index: programs and labels recorded by the index pass, looked up by linear walks
// (the lists are short and a jump is then one seek of the scanner, never a re-parse).
#include "interp/language/gcode_driver.h"
#include "interp/language/programindex.h"

#include <QFile>

using namespace gcode;

namespace {

// Compared case-sensitively with a bare file name. The port file's name begins with the prefix
// too, so keepLibraryBlocks has to exclude it by its full name.
const char kLibraryFilePrefix[] = "slib";
const char kLibraryPortFile[] = "slib-port.nc";

// Leaves both ends of the label list null, so the block can take labels again; addProgramBlock
// needs that when it completes a placeholder.
void freeLabels(ProgramBlockStruct *block)
{
    LabelCodeStruct *label = block->labelsHead;
    while (label != nullptr) {
        // Read before the delete, because the link lives in the node being freed.
        LabelCodeStruct *next = label->next;
        delete label;
        label = next;
    }
    block->labelsHead = nullptr;
    block->labelsTail = nullptr;
}

// The file-name part of a local 8-bit path (after the last '/' or '\').
QByteArray fileNamePart(const QByteArray &path)
{
    // lastIndexOf gives -1 when a separator is absent, so a bare name starts at 0 and comes back
    // whole. In "C:\prog/slib-a.nc" the separators are at 2 and 7; the larger wins and the name
    // starts at 8.
    const int slash = qMax(path.lastIndexOf('/'), path.lastIndexOf('\\'));
    return path.mid(slash + 1);
}

} // namespace

// The program number is the key: once a number is recorded with a path, later calls for it return
// that block unchanged, so the first definition found wins. The index owns the block; callers only
// borrow the pointer.
ProgramBlockStruct *gcode_driver::addProgramBlock(int number, qint64 blockPosition, int line,
                                                  const QString &path)
{
    ProgramBlockStruct *block = findBlock(number);
    // Going on with a block that exists needs both an empty stored path and a real new one. A
    // second request without a path gets the same placeholder back.
    if (block != nullptr && (!block->path.isEmpty() || path.isEmpty()))
        return block;
    const bool placeholder = block != nullptr;
    if (placeholder) {
        // A block made for local variables before the program was indexed: completed in place.
        freeLabels(block);
        block->active = 0;
    } else {
        block = new ProgramBlockStruct();
        block->programNumber = number;
    }
    block->position = blockPosition;
    block->line = line;
    block->callerProgram = -1;
    // An empty path is what marks a placeholder; findProgramBlock and keepBlocksWhere test for it.
    block->path = path.isEmpty() ? QByteArray() : path.toLocal8Bit();
    block->frameHandle = openCallFrame(number, qint32(blockPosition), line, path);
    // A placeholder is already linked. Appending it again would close the list into a ring, and a
    // walk for an unknown number would never end.
    if (placeholder)
        return block;
    if (programIndex.tail != nullptr)
        programIndex.tail->next = block;
    else
        programIndex.head = block;
    programIndex.tail = block;
    return block;
}

// Creates the program's block if it has none yet, in which case the block takes the label's line
// as its own. For a block already indexed with a path, the position, line and path of the block
// stay as they were.
void gcode_driver::addLabelCode(int program, int number, qint64 blockPosition, qint32 labelPosition,
                                int line, const QString &path)
{
    ProgramBlockStruct *block = addProgramBlock(program, blockPosition, line, path);
    if (block == nullptr)
        return;
    auto *label = new LabelCodeStruct();
    label->number = number;
    label->position = labelPosition;
    label->line = line;
    // Appending keeps the labels in the order they were recorded, which decides between duplicates
    // in findLabel.
    if (block->labelsTail != nullptr)
        block->labelsTail->next = label;
    else
        block->labelsHead = label;
    block->labelsTail = label;
}

ProgramBlockStruct *gcode_driver::findBlock(int number)
{
    for (ProgramBlockStruct *block = programIndex.head; block != nullptr; block = block->next)
        if (block->programNumber == number)
            return block;
    return nullptr;
}

// Searches one program only, so two programs can use the same label number. If a number occurs
// twice in a program, the label recorded first is found.
LabelCodeStruct *gcode_driver::findLabel(int program, int label)
{
    ProgramBlockStruct *block = findBlock(program);
    if (block == nullptr)
        return nullptr;
    for (LabelCodeStruct *node = block->labelsHead; node != nullptr; node = node->next)
        if (node->number == label)
            return node;
    return nullptr;
}

qint64 gcode_driver::findLabelPosition(int program, int label)
{
    const LabelCodeStruct *node = findLabel(program, label);
    return node != nullptr ? node->position : -1;
}

int gcode_driver::findLabelLine(int program, int label)
{
    const LabelCodeStruct *node = findLabel(program, label);
    return node != nullptr ? node->line : -1;
}

// A placeholder counts as not found, since it has no file to read from. The caller's path is
// written only on success.
qint64 gcode_driver::findProgramBlock(int number, QString &path)
{
    const ProgramBlockStruct *block = findBlock(number);
    if (block == nullptr || block->path.isEmpty())
        return -1;
    path = QString::fromLocal8Bit(block->path);
    return block->position;
}

// The answer -1 covers both an unknown program and a block that still has the initial value set by
// addProgramBlock.
int gcode_driver::findCallerFrame(int number)
{
    const ProgramBlockStruct *block = findBlock(number);
    return block != nullptr ? block->callerProgram : -1;
}

qint64 gcode_driver::returnAddress(int number, QString &file)
{
    const ProgramBlockStruct *block = findBlock(number);
    if (block == nullptr)
        return -1;
    file = QString::fromLocal8Bit(block->returnFile);
    return block->returnPosition;
}

int gcode_driver::programLine(int number)
{
    const ProgramBlockStruct *block = findBlock(number);
    return block != nullptr ? block->line : -1;
}

int gcode_driver::returnLine(int number)
{
    const ProgramBlockStruct *block = findBlock(number);
    return block != nullptr ? block->returnLine : -1;
}

int gcode_driver::savedRepeatLimit(int number)
{
    const ProgramBlockStruct *block = findBlock(number);
    return block != nullptr ? block->savedRepeatLimit : -1;
}

int gcode_driver::savedRepeatCount(int number)
{
    const ProgramBlockStruct *block = findBlock(number);
    return block != nullptr ? block->savedRepeatCount : -1;
}

ProgramBlockStruct *gcode_driver::findActiveBlock()
{
    for (ProgramBlockStruct *block = programIndex.head; block != nullptr; block = block->next)
        if (block->active != 0)
            return block;
    return nullptr;
}

// Answers 0, not -1, when no block is active.
int gcode_driver::activeProgramNumber()
{
    const ProgramBlockStruct *block = findActiveBlock();
    return block != nullptr ? block->programNumber : 0;
}

int gcode_driver::isProgramActive(int number)
{
    const ProgramBlockStruct *block = findBlock(number);
    return block != nullptr ? block->active : 0;
}

// The old mark is cleared before the new number is looked up, so a failed call with -1 also leaves
// the previously marked program inactive.
int gcode_driver::activateProgram(int number)
{
    if (ProgramBlockStruct *marked = findActiveBlock())
        marked->active = 0;
    ProgramBlockStruct *block = findBlock(number);
    if (block == nullptr)
        return -1;
    block->active = 1;
    return 0;
}

// Seeks of GOTO, WHILE and END: a missing target ends the parse with its error code.
void gcode_driver::jumpToLabel(int label)
{
    // -1 stands for no jump: the scanner is not moved and no error is reported.
    if (label == -1)
        return;
    seekLabel(label, ErrorLabelNotFound);
}

void gcode_driver::jumpToLoopEnd(int label)
{
    if (label == -1)
        return;
    seekLabel(label, ErrorLoopEndNotFound);
}

// Unlike the two jumps above, -1 gets no special treatment here and is looked up like any other
// label.
void gcode_driver::jumpToLoopStart(int label)
{
    seekLabel(label, ErrorLoopStartNotFound);
}

void gcode_driver::seekLabel(int label, int missingCode)
{
    const LabelCodeStruct *node = findLabel(currentProgram, label);
    if (node == nullptr) {
        // The error carries the start of the statement that asked for the jump, as there is no
        // target to name.
        reportError(missingCode, mainLineStart, statementPosition, currentFilePath());
        scanner->seekTo(-1);
        scanner->resetPosition();
        return;
    }
    mainLine = node->line;
    position = node->position;
    scanner->seekTo(node->position);
}

void gcode_driver::removeProgramBlock(int number)
{
    ProgramBlockStruct *previous = nullptr;
    for (ProgramBlockStruct *block = programIndex.head; block != nullptr; block = block->next) {
        if (block->programNumber != number) {
            previous = block;
            continue;
        }
        if (previous != nullptr)
            previous->next = block->next;
        else
            programIndex.head = block->next;
        // When the only block is removed, previous is null and head and tail both end up null.
        if (programIndex.tail == block)
            programIndex.tail = previous;
        // freeProgramBlocks frees the whole chain it is given; without this cut every program
        // after this one would go too.
        block->next = nullptr;
        freeProgramBlocks(block);
        return;
    }
}

// Iterative, so a long index cannot exhaust the stack.
void gcode_driver::freeProgramBlocks(ProgramBlockStruct *block)
{
    while (block != nullptr) {
        ProgramBlockStruct *next = block->next;
        freeLabels(block);
        // The handle is stored in the block, so the frame is closed before the block is deleted.
        closeCallFrame(block->frameHandle);
        delete block;
        block = next;
    }
}

void gcode_driver::clearProgramIndex()
{
    ProgramBlockStruct *head = programIndex.head;
    // The index is emptied first, so it never points at blocks being freed.
    programIndex = ProgramIndexList();
    freeProgramBlocks(head);
}

void gcode_driver::resetProgramIndex()
{
    // Converted to the local 8-bit form in which addProgramBlock stores paths, so that the bytes
    // compare. The match is from the start of the whole path, not of the file name.
    const QByteArray prefix = libraryPrefixRecord.toString().toLocal8Bit();
    keepBlocksWhere([&prefix](const ProgramBlockStruct &block) {
        return block.path.startsWith(prefix);
    });
}

// The library files are named "slib..."; the path may carry the folder, so the file-name part
// is compared (a whole-path comparison would drop every library block).
void gcode_driver::keepLibraryBlocks()
{
    keepBlocksWhere([](const ProgramBlockStruct &block) {
        const QByteArray name = fileNamePart(block.path);
        return name.startsWith(kLibraryFilePrefix) && name != kLibraryPortFile;
    });
}

// Active blocks and placeholders are always dropped; the kept blocks keep their order.
void gcode_driver::keepBlocksWhere(const std::function<bool(const ProgramBlockStruct &)> &keep)
{
    ProgramBlockStruct *block = programIndex.head;
    // The old chain is detached and the index rebuilt from the kept blocks, so head and tail need
    // no repair after a drop.
    programIndex = ProgramIndexList();
    while (block != nullptr) {
        ProgramBlockStruct *next = block->next;
        // Cut for both outcomes: a dropped block must not take its followers along, and the last
        // kept one must end the list.
        block->next = nullptr;
        if (block->active == 0 && !block->path.isEmpty() && keep(*block)) {
            if (programIndex.tail != nullptr)
                programIndex.tail->next = block;
            else
                programIndex.head = block;
            programIndex.tail = block;
        } else {
            freeProgramBlocks(block);
        }
        block = next;
    }
}

namespace {

// The first word of the line at position of an open file, for the dump.
QByteArray wordAt(QFile &file, qint64 wordPosition)
{
    if (!file.seek(wordPosition))
        return QByteArray();
    // At most 4096 bytes are read. Trimming removes the line end and leading blanks, so an
    // indented word is still found; only a space ends the word, not a tab.
    const QByteArray line = file.readLine(4096).trimmed();
    const int end = line.indexOf(' ');
    return end < 0 ? line : line.left(end);
}

} // namespace

// Interpreter 2 writes jl2.txt in the working directory, replacing the previous dump. The words
// are read from the program files at the recorded positions, so a stale or shifted position shows
// up as an unexpected word.
void gcode_driver::dumpProgramIndex()
{
    QFile out(QStringLiteral("jl%1.txt").arg(interpreterNumber()));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    for (const ProgramBlockStruct *block = programIndex.head; block != nullptr; block = block->next) {
        out.write(QByteArray("\n") + block->path
                  + QStringLiteral("[%1block:filepos:%2:lineno:%3]\n")
                        .arg(block->programNumber).arg(block->position).arg(block->line).toLocal8Bit());
        QFile file(QString::fromLocal8Bit(block->path));
        if (!file.open(QIODevice::ReadOnly))
            return;
        out.write("\t" + wordAt(file, block->position) + "\n");
        for (const LabelCodeStruct *label = block->labelsHead; label != nullptr; label = label->next) {
            out.write(QStringLiteral("\t%1code:filepos:%2:lineno:%3\n")
                          .arg(label->number).arg(label->position).arg(label->line).toLocal8Bit());
            out.write("\t\t" + wordAt(file, label->position) + "\n");
        }
    }
}
