#include "fileio/iocodes.h"

#include "base/exceptions.h"

#include <cerrno>
#include <sys/stat.h>

namespace iocodes {

namespace {

bool parentFolderExists(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return true; // relative to the current folder, which exists
    const QByteArray parent = slash == 0 ? QByteArray("/") : path.left(slash);
    struct stat st
    {
    };
    return ::stat(parent.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

int windowsError(int errnum, const QByteArray &path)
{
    switch (errnum) {
    case ENOENT:
        return path.isEmpty() || !parentFolderExists(path) ? 3 : 2;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return 3;
    case EMFILE:
    case ENFILE:
        return 4;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
        return 5;
    case EWOULDBLOCK:
        return 32; // the file is locked by another open
    case EEXIST:
        return 183; // a new file's name was taken meanwhile
    case EBADF:
        return 6;
    case ENOMEM:
        return 8;
    case EROFS:
        return 19;
    case ENXIO:
    case ENODEV:
        return 21;
    case EINVAL:
    case ESPIPE:
        return 87;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return 112;
    default:
        return 31;
    }
}

int ioCode(int windowsError)
{
    if (windowsError >= 19 && windowsError <= 31)
        return windowsError + 131;
    if (windowsError == 32 || windowsError == 145 || windowsError == 183)
        return AccessDenied; // sharing violation, folder not empty, already exists
    return windowsError;
}

QString message(int ioCode)
{
    switch (ioCode) {
    case FileNotFound:
        return QStringLiteral("File not found");
    case InvalidFilename:
        return QStringLiteral("Invalid filename");
    case TooManyOpenFiles:
        return QStringLiteral("Too many open files");
    case AccessDenied:
        return QStringLiteral("Access denied");
    case InvalidHandle:
        return QStringLiteral("Invalid file handle");
    case ReadPastEnd:
        return QStringLiteral("Read past end of file");
    default:
        return QStringLiteral("Unknown Run-Time error : %1").arg(ioCode, 3, 10, QLatin1Char('0'));
    }
}

void raise(int ioCode)
{
    switch (ioCode) {
    case FileNotFound:
    case InvalidFilename:
    case TooManyOpenFiles:
    case AccessDenied:
    case InvalidHandle:
    case ReadPastEnd:
        throw EInOutError(ioCode, message(ioCode));
    default:
        throw Exception(message(ioCode));
    }
}

void raiseErrno(int errnum, const QByteArray &path)
{
    raise(ioCode(windowsError(errnum, path)));
}

void checkName(const QByteArray &path)
{
    if (path.isEmpty())
        raise(InvalidFilename);
    if (path.contains('\0'))
        raise(InvalidName);
}

} // namespace iocodes
