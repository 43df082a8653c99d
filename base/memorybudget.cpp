#include "base/memorybudget.h"

#include "base/exceptions.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <limits>
#include <sys/resource.h>
#include <unistd.h>

namespace memorybudget {

namespace {

constexpr qint64 Unlimited = std::numeric_limits<qint64>::max();

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Left under an rlimit, given what it counts now.
qint64 underLimit(int resource, qint64 used)
{
    rlimit limit{};
    if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return Unlimited;
    return qint64(limit.rlim_cur) - used;
}

// The cgroup (v2) of this process and every cgroup above it.
qint64 underCgroups(const QString &root)
{
    QByteArray path;
    for (const QByteArray &line : readFile(root + "/proc/self/cgroup").split('\n'))
        if (line.startsWith("0::"))
            path = line.mid(3);
    qint64 room = Unlimited;
    while (!path.isEmpty()) {
        const QString folder = root + "/sys/fs/cgroup" + QString::fromLocal8Bit(path);
        bool limited = false;
        const qint64 max = readFile(folder + "/memory.max").trimmed().toLongLong(&limited);
        if (limited)
            room =
                std::min(room, max - readFile(folder + "/memory.current").trimmed().toLongLong());
        const qsizetype slash = path.lastIndexOf('/');
        path = slash <= 0 ? QByteArray() : path.left(slash);
    }
    return room;
}

qint64 onTheMachine(const QString &root)
{
    qint64 kilobytes = 0;
    bool known = false;
    for (const QByteArray &line : readFile(root + "/proc/meminfo").split('\n')) {
        if (line.startsWith("MemAvailable:") || line.startsWith("SwapFree:")) {
            kilobytes += line.mid(line.indexOf(':') + 1).trimmed().split(' ').value(0).toLongLong();
            known = true;
        }
    }
    return known ? kilobytes * 1024 : Unlimited;
}

} // namespace

qint64 availableBytes(const QString &root)
{
    // Pages of the whole address space and of the data segment, which
    // RLIMIT_AS and RLIMIT_DATA count.
    const QList<QByteArray> statm = readFile(root + "/proc/self/statm").split(' ');
    const qint64 page = ::sysconf(_SC_PAGESIZE);
    const qint64 virtualBytes = statm.value(0).toLongLong() * page;
    const qint64 dataBytes = statm.value(5).toLongLong() * page;
    return std::min({underLimit(RLIMIT_AS, virtualBytes), underLimit(RLIMIT_DATA, dataBytes),
                     underCgroups(root), onTheMachine(root)});
}

void require(qint64 bytes)
{
    if (bytes > availableBytes() - Reserve)
        throw EOutOfMemory();
}

} // namespace memorybudget
