// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT

#pragma once

#include "filefixtures.h"
#include "fileio/recordfile.h"
#include "raisedmessage.h"

#include <QByteArray>
#include <QDir>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTest>

// Tables saved as the program saves them, on every platform, and what the
// sweeps of failing file calls check after each run.
namespace testsupport {

// `count` cars; `tag` tells one table from another.
inline QByteArray table(int count, int tag)
{
    QByteArray bytes;
    bytes.reserve(qsizetype(count) * RecordSize);
    for (int i = 0; i < count; ++i)
        bytes += recordBytes(tag, i);
    return bytes;
}

inline void writeRecords(RecordFile &f, const QByteArray &bytes)
{
    for (qsizetype at = 0; at < bytes.size(); at += RecordSize)
        f.write(bytes.constData() + at);
}

// Saves `bytes` as the program does; returns the message raised, or "".
inline QString save(const QString &name, const QByteArray &bytes)
{
    return raisedMessage([&] {
        RecordFile f(RecordSize);
        f.assign(name);
        f.rewrite();
        f.expectRecords(bytes.size() / RecordSize);
        writeRecords(f, bytes);
        f.close();
    });
}

// A sweep's finding, with what it saw; the sweep goes on to its end.
inline void sweepFailed(const QString &what)
{
    QTest::qFail(qPrintable(what), __FILE__, __LINE__);
}

// The files an error's note names, after "kept in ": one, or two joined by
// " and ".
inline QStringList namedIn(const QString &message)
{
    const qsizetype at = message.indexOf(QLatin1String("kept in "));
    if (at < 0)
        return {};
    const QString names = QDir::fromNativeSeparators(message.mid(at + 8));
    const qsizetype two = names.indexOf(QLatin1String(" and "));
    return two < 0 ? QStringList{names} : QStringList{names.left(two), names.mid(two + 5)};
}

// A later save to `cars` works and leaves each of `kept` (but `cars`
// itself) as it was: what a failed save kept for the user.
inline void laterSaveKeeps(const QString &cars, const QStringList &kept)
{
    QHash<QString, QByteArray> before;
    for (const QString &name : kept) {
        if (name != cars)
            before.insert(name, readBytes(name));
    }
    const QByteArray later = table(100, 3);
    const QString message = save(cars, later);
    if (!message.isEmpty() || readBytes(cars) != later)
        sweepFailed("the later save: " + message);
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (readBytes(it.key()) != it.value())
            sweepFailed("a kept file went: " + it.key());
    }
}

} // namespace testsupport
