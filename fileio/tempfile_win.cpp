#include "fileio/tempfile.h"

#include "fileio/osfile_win_p.h"
#include "fileio/tempnames.h"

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

bool exists(const QByteArray &path)
{
    return ::GetFileAttributesW(osfile::win::wideName(path).c_str()) != INVALID_FILE_ATTRIBUTES;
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

} // namespace

bool TempFile::replace(const QByteArray &targetPath, osfile::Handle &target)
{
    // ReplaceFileW opens both files itself; it keeps the old file's
    // attributes, ACL and streams. The old file goes to a backup name, so
    // that wherever a failure leaves it, it is known; that name is not of
    // a leftover's form, so no clean-up ever removes it unasked.
    m_fd.reset();
    target.reset();
    const QByteArray backup = tempnames::random(targetPath).chopped(4) + ".old";
    if (osfile::win::retriedWhileHeld([&] {
            return osfile::SystemCalls::current().replaceFile(targetPath, m_path, backup);
        })) {
        m_path.clear();
        removed(backup); // a scanner may hold it for good: then it stays
        return true;
    }
    const DWORD error = ::GetLastError();
    // ERROR_UNABLE_TO_MOVE_REPLACEMENT(_2) and the like can leave the
    // target's name free, with the old file under the backup name or gone,
    // and the new content only in our file: never drop it then. Finish the
    // move, or else put the old file back.
    if (!exists(targetPath)) {
        if (moved(m_path, targetPath, Rename::Replacing)) {
            m_path.clear();
            if (exists(backup))
                removed(backup);
            return true;
        }
        if (!exists(backup)) {
            // The old file is gone: ours is the only copy of the table.
            tempnames::keepLeftover(m_path);
            m_kept = KeptFile{m_path, true};
            m_path.clear();
        } else if (!moved(backup, targetPath, Rename::NoReplace)) {
            m_kept = KeptFile{backup};
        }
    }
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
        ::FindFirstFileExW(osfile::win::wideName(folder + "\\" + prefix + "*.tmp").c_str(),
                           FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const QByteArray name = osfile::encodeName(QString::fromWCharArray(found.cFileName));
        if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
            !tempnames::isLeftover(name, prefix))
            continue;
        if (tempnames::isKeptLeftover(folder + '/' + name))
            continue;
        // Opened with no sharing only where no running save holds it; it
        // goes when this handle closes.
        const osfile::Handle leftover(
            osfile::win::open(folder + '\\' + name, DELETE, OPEN_EXISTING, 0,
                              FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT));
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}
