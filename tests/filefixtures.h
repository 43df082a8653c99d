// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include "fileio/osfile.h"
#include "raisedmessage.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

// File fixtures and error capture, for tests of any layer: they know bytes
// and names, not cars. What differs by platform is in filefixtures_unix.cpp
// and filefixtures_win.cpp.
namespace testsupport {

// The record size the file layer's tests write: any size would do, this
// one is the program's.
inline constexpr int RecordSize = 56;

// A path as the system calls take it.
inline QByteArray encoded(const QString &path)
{
    return osfile::encodeName(path);
}

inline void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

inline QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// One record of RecordSize bytes that tells `tag` and `index` apart.
inline QByteArray recordBytes(int tag, int index = 0)
{
    QByteArray bytes = QByteArray::number(tag) + ':' + QByteArray::number(index);
    bytes.resize(RecordSize, '\0');
    return bytes;
}

// Every entry of `folder`, hidden ones included: what a save may leave
// behind.
inline QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

// A fresh folder for one test, removed with everything in it afterwards.
class TestFolder
{
public:
    TestFolder() { QVERIFY2(m_dir.isValid(), "no temporary folder"); }
    QString path() const { return m_dir.path(); }
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QStringList entries() const { return testsupport::entries(m_dir.path()); }

private:
    QTemporaryDir m_dir;
};

// Whether the tests run under Wine: a case that meets one of Wine's known
// differences from Windows says so and skips there only.
bool underWine();

// Why no other program can change a file that the file layer holds open,
// where that is so (on Windows, which shares nothing); nullptr elsewhere.
const char *whyHeldFileCannotChange();

// The error that a name with one part longer than the file system takes
// gets at Open or Save.
QString nameTooLongError();

// A folder whose full path, made of ordinary folder names, is longer than
// 255 characters and than Windows' MAX_PATH (260); a file's path in it;
// and that path cut to its first 255 characters, which would name another
// file in one of those folders.
struct LongPath
{
    QString folder;
    QString path;
    QString cut;
};

inline LongPath makeLongPath(const QString &folder, const QString &name)
{
    LongPath p;
    // Folder names of 60 characters or a little more, so that the cut
    // falls inside a folder's name, not on a separator.
    for (int length = 60;; ++length) {
        p.folder = folder;
        for (char c = 'a'; p.folder.size() < 300; ++c)
            p.folder += u'/' + QString(length, QLatin1Char(c));
        if (p.folder.at(254) != u'/' && p.folder.at(255) != u'/')
            break;
    }
    if (!QDir().mkpath(p.folder))
        qFatal("cannot make %s", qPrintable(p.folder));
    p.path = p.folder + u'/' + name;
    p.cut = p.path.left(255);
    return p;
}

// Starts another program that holds `path` open, as exclusively as the
// system allows, until its input closes; it prints "locked\n" once it does.
void startHolder(QProcess &holder, const QString &path);

// Makes a FIFO (a named pipe) at `path`, where the system has them in the
// file system; false on Windows, which has none.
bool makeFifo(const QString &path);

// Sets the error that a write to a full disk leaves.
void setDiskFullError();

// Drops the bytes [from, to) of a file from the page cache, as another
// program's reading or memory pressure would, so that the next read of them
// goes to the disk; false where the system cannot (Windows, tmpfs) or the
// range stays cached.
bool dropFromPageCache(const QString &path, qint64 from, qint64 to);
// The share of a file's pages in the page cache; -1 where it cannot be told.
double cachedShare(const QString &path);
// Whether files in `folder` can be read past the page cache (O_DIRECT).
bool takesDirectReads(const QString &folder);

// Stands in for the file layer's system calls while it lives, passing each
// to the ones it replaced unless a subclass makes it fail.
class InstalledCalls : public osfile::SystemCalls
{
public:
    InstalledCalls() : m_previous(install(this)) {}
    ~InstalledCalls() override { install(m_previous); }
    Q_DISABLE_COPY_MOVE(InstalledCalls)

    qint64 write(osfile::NativeHandle h, const char *data, size_t size) override
    {
        return m_previous->write(h, data, size);
    }
    qint64 read(osfile::NativeHandle h, char *data, size_t size) override
    {
        return m_previous->read(h, data, size);
    }
    bool sync(osfile::NativeHandle h) override { return m_previous->sync(h); }
    osfile::NativeHandle createNameless(const QByteArray &folder, bool privateMode) override
    {
        return m_previous->createNameless(folder, privateMode);
    }
    bool truncate(osfile::NativeHandle h, qint64 size) override
    {
        return m_previous->truncate(h, size);
    }
    bool rename(const QByteArray &from, const QByteArray &to, Rename how) override
    {
        return m_previous->rename(from, to, how);
    }
    bool link(const QByteArray &from, const QByteArray &to) override
    {
        return m_previous->link(from, to);
    }
#ifdef Q_OS_WIN
    bool replaceFile(const QByteArray &target, const QByteArray &replacement,
                     const QByteArray &backup) override
    {
        return m_previous->replaceFile(target, replacement, backup);
    }
    quint32 fileAttributes(const QByteArray &path) override
    {
        return m_previous->fileAttributes(path);
    }
    bool waitWrites(osfile::NativeHandle writer, int ms) override
    {
        return m_previous->waitWrites(writer, ms);
    }
    bool cancelWrites(osfile::NativeHandle h) override
    {
        return m_previous->cancelWrites(h);
    }
#else
    qint64 fileSystemType(osfile::NativeHandle h) override
    {
        return m_previous->fileSystemType(h);
    }
    int waitWritable(osfile::NativeHandle h, int ms) override
    {
        return m_previous->waitWritable(h, ms);
    }
    bool status(osfile::NativeHandle h, struct stat &st) override
    {
        return m_previous->status(h, st);
    }
    bool nameStatus(const QByteArray &path, struct stat &st) override
    {
        return m_previous->nameStatus(path, st);
    }
    bool lock(osfile::NativeHandle h) override
    {
        return m_previous->lock(h);
    }
    qint64 attributeSize(osfile::NativeHandle h, const char *name) override
    {
        return m_previous->attributeSize(h, name);
    }
    int open(const QByteArray &path, int flags, mode_t mode) override
    {
        return m_previous->open(path, flags, mode);
    }
    bool removeName(const QByteArray &path) override
    {
        return m_previous->removeName(path);
    }
    qint64 copyRange(osfile::NativeHandle from, qint64 *in, osfile::NativeHandle to, qint64 *out,
                     size_t size) override
    {
        return m_previous->copyRange(from, in, to, out, size);
    }
    bool reserve(osfile::NativeHandle h, qint64 from, qint64 length) override
    {
        return m_previous->reserve(h, from, length);
    }
#endif

private:
    osfile::SystemCalls *m_previous;
};

// While it lives, every write of the file layer fails with ENOSPC once
// `budget` bytes have gone through: a disk filling up part-way.
class DiskFillsAfter final : public InstalledCalls
{
public:
    explicit DiskFillsAfter(size_t budget) : m_budget(budget) {}

    qint64 write(osfile::NativeHandle h, const char *data, size_t size) override
    {
        if (m_budget == 0) {
            setDiskFullError();
            return -1;
        }
        const size_t n = std::min(size, m_budget);
        m_budget -= n;
        return InstalledCalls::write(h, data, n);
    }

private:
    size_t m_budget = 0;
};

} // namespace testsupport
