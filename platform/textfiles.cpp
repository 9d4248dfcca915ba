/*
 * Both functions open the file, pass through it once and leave closing to QFile's destructor.
 */
#include "platform/textfiles.h"

#include <QFile>
#include <QTextStream>

int writeTextFile(const QString &path, const QString &text, bool append)
{
    QFile file(path);
    const QIODevice::OpenMode mode = append ? QIODevice::Append : QIODevice::Truncate;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text | mode))
        return 0;
    const QByteArray bytes = text.toUtf8();
    // write() may only fill QFile's buffer; flush() brings a full disk to light while it can still
    // be returned as 0.
    return file.write(bytes) == bytes.size() && file.flush() ? 1 : 0;
}

int countTextLines(const QString &path, qint64 limitBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    if (file.size() >= limitBytes)
        return -1;
    QTextStream stream(&file);
    int count = 0;
    while (!stream.atEnd()) {
        // A last line without a line feed counts: "a\nb" and "a\nb\n" both give 2.
        stream.readLine();
        ++count;
    }
    return count;
}
