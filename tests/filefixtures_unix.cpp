#include "filefixtures.h"

#include <cerrno>
#include <sys/stat.h>

namespace testsupport {

bool underWine()
{
    return false;
}

const char *whyHeldFileCannotChange()
{
    return nullptr; // flock is advisory: another program may still write
}

QString nameTooLongError()
{
    return QStringLiteral("Invalid filename"); // ENAMETOOLONG
}

void startHolder(QProcess &holder, const QString &path)
{
    holder.start(QStringLiteral("flock"), {"-x", path, "-c", "echo locked; read line"});
}

bool makeFifo(const QString &path)
{
    return ::mkfifo(encoded(path).constData(), 0644) == 0;
}

void setDiskFullError()
{
    errno = ENOSPC;
}

} // namespace testsupport
