#pragma once
// Machining projects (*.mprj, *.aprj) and break-point files.
//
// *.mprj: the project header and all 10,000 records; a file of this version is taken whole,
// others are migrated. *.aprj: every record but the file set and the help records, of which
// only the machine groups are taken back. Break-point file: the header and the 13 records
// that let an interrupted run resume.
//
// In child mode the names of these files get "-slave" appended (for *.mprj only when the
// caller allows it), so a child never shares them with a standalone instance.
//
// A file that does not read completely changes nothing in the table.
#include <QString>

// The path with "-slave" appended in child mode when `suffixAllowed`.
QString childSuffixedPath(const QString &path, bool suffixAllowed);

// Writes the project durably; false when the write did not complete (the old file is kept).
bool saveBreakTo(bool suffix, const QString &path);
// Reads a project; false when the file is missing, does not open or does not read completely
// (the table and the run flags are then unchanged).
bool readBreakFrom(bool suffix, const QString &path);

// *.aprj; the same results.
bool writeBreakAndroidFile(const QString &path);
bool readBreakAndroidFile(const QString &path);

enum BreakPointReadResult : int {
    BreakPointNotOpened = 0,
    BreakPointRead = 1,
    BreakPointRefused = 2,  // wrong header, or the records do not read completely
};

// Writes the break-point file durably; false when the write did not complete.
bool saveAsBreakPointTo(const QString &path);
int readBreakPointFrom(const QString &path);
