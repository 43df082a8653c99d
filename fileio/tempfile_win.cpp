// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "fileio/tempfile.h"

#include "fileio/backupcopy.h"
#include "fileio/osfile_win_p.h"
#include "fileio/tempnames.h"

#include <QList>

#include <utility>

// On Windows the temporary file always has a name beside the target (see
// tempnames.h), and is open with no sharing while it lives: a later
// save can open a killed save's leftover, never a running save's file.
namespace {
constexpr int Attempts = 100;
} // namespace

bool TempFile::create(const QByteArray &targetPath, bool privateMode)
{
    discard();
    const osfile::NativeHandle h =
        osfile::SystemCalls::current().createNameless(osfile::folderOf(targetPath), privateMode);
    if (h != osfile::NoHandle) {
        m_fd = osfile::Handle(h);
        return true;
    }
    return createNamed(targetPath, privateMode);
}

bool TempFile::createNamed(const QByteArray &targetPath, bool)
{
    // Its ACL is the folder's, as for any new file there; ReplaceFileW
    // gives it the target's on commit.
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        const QByteArray path = tempnames::random(targetPath);
        m_fd = osfile::Handle(osfile::win::open(path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW));
        if (m_fd.isOpen()) {
            m_path = path;
            return true;
        }
        if (!osfile::isNameTaken(osfile::lastError()))
            return false;
    }
    return false;
}

bool TempFile::giveName(const QByteArray &)
{
    return !m_path.isEmpty();
}

namespace {

using Rename = osfile::SystemCalls::Rename;

// Only these say that nothing has the name: any other failure (access
// denied, a sharing violation) may hide a file that is there.
bool absent(const QByteArray &path)
{
    if (osfile::SystemCalls::current().fileAttributes(path) != INVALID_FILE_ATTRIBUTES)
        return false;
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Open for reading, shared with all: our own moves and deletes go through,
// and the clean-up of another save, which takes only a file nobody has
// open, leaves it.
osfile::Handle held(const QByteArray &path)
{
    return osfile::Handle(osfile::win::open(
        path, GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE));
}

bool moved(const QByteArray &from, const QByteArray &to, Rename how)
{
    return osfile::win::retriedWhileHeld(
        [&] { return osfile::SystemCalls::current().rename(from, to, how); });
}

bool removed(const QByteArray &path)
{
    return osfile::win::retriedWhileHeld([&] { return osfile::remove(path); });
}

// `path` has our leftover form, and what it holds (`file`, open for
// reading) may be the only copy left. It gets a name that no clean-up
// takes, that of an in-place save's copy of the old content: moved there,
// or else copied. Where neither works it keeps its name, read-only, which
// the clean-up leaves alone.
KeptFile keep(const QByteArray &path, const osfile::Handle &file, const QByteArray &targetPath,
              bool newContent)
{
    QByteArray name;
    if (tempnames::withKeptName(osfile::folderOf(targetPath), targetPath,
                                [&](const QByteArray &free) {
                                    if (!moved(path, free, Rename::NoReplace))
                                        return false;
                                    name = free;
                                    return true;
                                }))
        return KeptFile{name, newContent, {}};
    LARGE_INTEGER size{};
    BackupCopy copy;
    if (file.isOpen() && ::GetFileSizeEx(osfile::win::handle(file), &size) && size.QuadPart > 0 &&
        copy.make(file, targetPath, size.QuadPart)) {
        name = copy.path();
        copy.close();
        removed(path); // where it stays, it is a leftover like any other now
        return KeptFile{name, newContent, {}};
    }
    ::SetFileAttributesW(osfile::win::wideName(path).c_str(), FILE_ATTRIBUTE_READONLY);
    tempnames::keepLeftover(path);
    return KeptFile{path, newContent, {}};
}

} // namespace

bool TempFile::replace(const QByteArray &targetPath, osfile::Handle &target)
{
    // ReplaceFileW opens both files itself; it keeps the old file's
    // attributes, ACL and streams. The old file goes to a backup name, so
    // that wherever a failure leaves it, it is known.
    m_fd.reset();
    target.reset();
    const QByteArray backup = tempnames::random(targetPath, ".old");
    if (osfile::win::retriedWhileHeld([&] {
            return osfile::SystemCalls::current().replaceFile(targetPath, m_path, backup);
        })) {
        m_path.clear();
        removed(backup); // a scanner may hold it for good: a later clean-up takes it
        return true;
    }
    const DWORD error = ::GetLastError();
    // ERROR_UNABLE_TO_MOVE_REPLACEMENT(_2) and the like can leave the
    // target's name free, with the old file under the backup name or gone,
    // and the new content only in our file: never drop either, and hold
    // both meanwhile. Finish the move, or else put the old file back;
    // neither move replaces, since a file that has the name now is not ours.
    const osfile::Handle fresh = held(m_path);
    const osfile::Handle old = held(backup);
    if (absent(targetPath)) {
        if (moved(m_path, targetPath, Rename::NoReplace)) {
            m_path.clear();
            removed(backup);
            return true;
        }
        if (absent(backup)) {
            // The old file is gone: ours is the only copy of the table.
            m_kept = keep(m_path, fresh, targetPath, true);
            m_path.clear();
        }
    }
    if (m_kept.path.isEmpty() && !absent(backup) && !moved(backup, targetPath, Rename::NoReplace))
        m_kept = keep(backup, old, targetPath, false);
    ::SetLastError(error);
    return false;
}

bool TempFile::linkAsNew(const QByteArray &targetPath)
{
    // Without MOVEFILE_REPLACE_EXISTING a taken name fails with
    // ERROR_ALREADY_EXISTS; WRITE_THROUGH returns once the name is on disk.
    m_fd.reset();
    if (!moved(m_path, targetPath, Rename::NoReplace))
        return false;
    m_path.clear();
    return true;
}

bool TempFile::confirm()
{
    // Both calls above return once the new name is on disk: there is
    // nothing left to make durable, or to take back.
    return true;
}

KeptFile TempFile::discard()
{
    m_fd.reset();
    if (!m_path.isEmpty())
        removed(m_path);
    m_path.clear();
    return std::exchange(m_kept, KeptFile());
}

void TempFile::removeLeftovers(const QByteArray &targetPath)
{
    const QByteArray folder = osfile::folderOf(targetPath);
    const QByteArray prefix = tempnames::prefix(targetPath);
    WIN32_FIND_DATAW found;
    const HANDLE search =
        ::FindFirstFileExW(osfile::win::wideName(folder + "\\" + prefix + '*').c_str(),
                           FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return;
    // Temporary files, and old files a replace could not delete; a
    // read-only one holds what a failed save kept.
    QList<QByteArray> leftovers;
    bool oldFiles = false;
    do {
        const QByteArray name = osfile::encodeName(QString::fromWCharArray(found.cFileName));
        const bool old = tempnames::isLeftover(name, prefix, ".old");
        if ((found.dwFileAttributes &
             (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_READONLY)) ||
            !(old || tempnames::isLeftover(name, prefix)) ||
            tempnames::isKeptLeftover(folder + '/' + name))
            continue;
        leftovers << folder + '\\' + name;
        oldFiles = oldFiles || old;
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    // ReplaceFileW moves the old file away, then the new one in: killed in
    // between, it leaves no file at the name, the old table in ".old" and
    // the new one in ".tmp". Neither is a superseded copy then: both get
    // names no clean-up takes.
    if (oldFiles && absent(targetPath)) {
        for (const QByteArray &path : leftovers)
            keep(path, held(path), targetPath, false);
        return;
    }
    for (const QByteArray &path : leftovers) {
        // Opened with no sharing only where no running save holds it; it
        // goes when this handle closes.
        const osfile::Handle leftover(
            osfile::win::open(path, DELETE, OPEN_EXISTING, 0,
                              FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT));
    }
}
