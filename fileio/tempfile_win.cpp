#include "fileio/tempfile.h"

#include "fileio/osfile_win_p.h"
#include "fileio/tempnames.h"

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

bool TempFile::replace(const QByteArray &targetPath, osfile::Handle &target)
{
    // ReplaceFileW opens both files itself; it keeps the old file's
    // attributes, ACL and streams, and leaves it whole when it fails.
    m_fd.reset();
    target.reset();
    if (!::ReplaceFileW(osfile::win::wideName(targetPath).c_str(),
                        osfile::win::wideName(m_path).c_str(), nullptr,
                        REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr))
        return false;
    m_path.clear();
    return true;
}

bool TempFile::linkAsNew(const QByteArray &targetPath)
{
    // Without MOVEFILE_REPLACE_EXISTING a taken name fails with
    // ERROR_ALREADY_EXISTS; WRITE_THROUGH returns once the name is on disk.
    m_fd.reset();
    if (!::MoveFileExW(osfile::win::wideName(m_path).c_str(),
                       osfile::win::wideName(targetPath).c_str(), MOVEFILE_WRITE_THROUGH))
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

void TempFile::discard()
{
    m_fd.reset();
    if (!m_path.isEmpty())
        osfile::remove(m_path);
    m_path.clear();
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
        // Opened with no sharing only where no running save holds it; it
        // goes when this handle closes.
        const osfile::Handle leftover(
            osfile::win::open(folder + '\\' + name, DELETE, OPEN_EXISTING, 0,
                              FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT));
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}
