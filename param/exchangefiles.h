#pragma once
// Exchange files that move parts of the parameter table between machines: *.motion (the item
// values of the motion groups), *.env (the environment settings layout), *.hlp (the help
// records) and *.item (one record, or a list of numbered records).
//
// Writers build the content in memory and replace the file durably; they return false when
// the write did not complete, and the old file is then kept. Readers return false when the
// file is missing, does not open or does not read completely; the table is then unchanged.
// No change is dispatched.
#include <QString>
#include <QStringList>

bool saveAsMotionParamTo(const QString &path);
bool readMotionParamFrom(const QString &path);

bool saveAsEnvParamTo(const QString &path);
bool readEnvParamFrom(const QString &path);

bool saveAsHelpParamTo(const QString &path);
bool readHelpParamFrom(const QString &path);

// A number outside 0..9999 is refused before the file is touched.
bool saveParamItemAs(const QString &path, int number);
bool readParamItemFrom(const QString &path, int number);

// `numbers` are decimal texts (a text that is not a number gives 0); entries outside 0..9999
// are left out of the file.
bool writeMultParamItemFile(const QString &path, const QStringList &numbers);
// Entries whose number lies outside 0..9999 are skipped; a count that the file cannot hold
// refuses the file.
bool readMultParamItemFile(const QString &path);
