#pragma once
// The settings files of each run mode and the two alternating full backups.
//
// Four settings files hold fixed record sets (environment, motion, help, project); they are
// read back at start-up and rewritten right after. The backups "-bak0" and "-bak1" hold the
// whole table and the view state; they are renewed alternately while the system runs, and at
// the next start the newer one that reads completely replaces the table.
//
// Backups are deleted only after the restored table is safely in the settings files:
// restoreParamBak marks them, and the next saveSettingsFiles that writes every file of its
// run mode deletes them. A crash or a full disk in between leaves them for the next start.
#include <QString>
#include <QStringList>
#include <QVector>

enum class SettingsFile { Environment, Motion, Help, Project };

// Record sets in file order.
const QVector<int> &environmentSetNumbers();  // 9,954 records
const QVector<int> &motionSetNumbers();       // 36 records
const QVector<int> &helpSetNumbers();         // #9000 to #9049
const QVector<int> &projectSetNumbers();      // #400..#405, #319, #324, #332, #334

// A controller address may name files: letters, digits, '.', ':' and '-' only, not empty.
bool isUsableControllerAddress(const QString &address);

// Names below the application folder ("/setting-env"). Empty when the run mode has no such
// file or a child's address is not usable.
QString settingsFileName(SettingsFile file, int mode, const QString &address);
QString plainSettingsFileName(SettingsFile file);
QStringList paramBackupNames(int mode, const QString &address);  // "-bak0", "-bak1"
QString settingPrjBakName(int mode, const QString &address);

// The bytes of the environment file (*.env has the same layout), and its staged reader: true
// when the whole file read and was applied to the table and the view state.
QByteArray environmentFileContent();
bool readEnvironmentFile(const QString &path);

// Writes the settings files of the run mode in order; stops at the first that cannot be
// written and returns false. On success deletes backups that a restore left behind.
bool saveSettingsFiles();
// Reads the settings files of the run mode; `controllerAddress` names a child's files.
// Returns false when an existing file did not read completely (its records stay as they were).
bool loadSettingsFiles(const QString &controllerAddress);
// Writes backup "-bak0" or (second) "-bak1"; true when written. Writes nothing in container
// mode and once appClosing is set.
bool saveParamBak(bool second);
// Restores the newer complete backup over the table; true when one was restored.
bool restoreParamBak();
// Writes the project set as a resumable copy (#319 marked paused); true when written.
bool saveSettingPrjBak();
