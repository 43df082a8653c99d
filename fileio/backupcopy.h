// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include "fileio/osfile.h"

#include <QByteArray>

class QFileInfo;

// A synced copy of a file's old content, kept while the file is rewritten
// in place so that the old content can be written back. It is named after
// the file ("NAME.before-save", numbered if taken) and goes beside it, or,
// where it cannot be made there, into the program's folder among the user's
// state ($XDG_STATE_HOME/cartable; %LOCALAPPDATA%\cartable on Windows), or
// else into a private folder of the user's in the temporary place, on a
// disk. A copy that is
// never dropped (the program was killed) stays for the user to find.
class BackupCopy
{
public:
    BackupCopy() = default;
    ~BackupCopy() = default; // keeps the copy's file
    Q_DISABLE_COPY_MOVE(BackupCopy)

    // Copies the first `size` bytes of the file `file`; false with the
    // error set.
    bool make(const osfile::Handle &file, const QByteArray &filePath, qint64 size);
    bool isMade() const { return m_made; }
    // Where it is; empty for the copy of an empty file, which needs none.
    const QByteArray &path() const { return m_path; }
    // Writes back what the first `changed` bytes of `file` held and cuts
    // the file to its old size; false with the error set. The caller syncs.
    bool restore(const osfile::Handle &file, qint64 changed) const;
    // Removes the copy, whose content is no longer needed.
    void drop();
    // Lets the copy go, leaving its file.
    void close();

private:
    bool makeIn(const QByteArray &folder, const QByteArray &filePath, const osfile::Handle &file,
                qint64 size);
    // The last place for a copy that fits neither beside its file nor in
    // the state folder (a read-only folder, a home that cannot be written): a
    // folder of the user's own in the system's temporary place; empty where
    // there is none. What differs by platform is in backupcopy_unix.cpp and
    // backupcopy_win.cpp.
    static QByteArray temporaryFolder();
    // `folder`, made if need be, where it is a real folder of ours that
    // nobody else may enter: the copy must not show the content to anybody
    // new. Empty otherwise.
    static QByteArray ownFolder(const QString &folder);
    static bool isPrivate(const QFileInfo &folder);
    // Creates the copy's file, which must not exist yet, readable by its
    // owner alone; a closed handle with the error set on failure.
    static osfile::Handle createPrivate(const QByteArray &path);
    // Closes the copy's `file` and removes it by its `path`, where that
    // still names it: another file may have taken the name meanwhile.
    static void removeFile(osfile::Handle &file, const QByteArray &path);

    osfile::Handle m_fd;
    QByteArray m_path;
    qint64 m_size = 0;
    bool m_made = false;
};
