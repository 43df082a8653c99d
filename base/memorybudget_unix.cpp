// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "base/memorybudget_p.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

namespace memorybudget {

namespace {

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

qint64 number(const QByteArray &text, qint64 otherwise)
{
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok ? n : otherwise;
}

// The value of `key` in a memory.stat file, or -1.
qint64 statValue(const QByteArray &stat, QByteArrayView key)
{
    for (const QByteArray &line : stat.split('\n')) {
        const qsizetype space = line.indexOf(' ');
        if (space > 0 && QByteArrayView(line).first(space) == key)
            return number(line.mid(space + 1), -1);
    }
    return -1;
}

// Left under an rlimit, given what it counts now.
qint64 underLimit(int resource, qint64 used)
{
    rlimit limit{};
    if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return Unlimited;
    return qint64(limit.rlim_cur) - used;
}

// What the cgroup in `folder` leaves: its limit less what it uses, less
// the page cache the kernel would reclaim before it failed an allocation.
// No limit, "max", or one past what qint64 holds is no limit.
qint64 underCgroup(int version, const QString &folder)
{
    const bool v1 = version == 1;
    const qint64 limit =
        number(readFile(folder + (v1 ? "/memory.limit_in_bytes" : "/memory.max")), Unlimited);
    if (limit == Unlimited)
        return Unlimited;
    const qint64 used =
        number(readFile(folder + (v1 ? "/memory.usage_in_bytes" : "/memory.current")), 0);
    // v1 counts the cgroups below under total_, v2 always does.
    const QByteArray stat = readFile(folder + "/memory.stat");
    qint64 cache = v1 ? statValue(stat, "total_inactive_file") : -1;
    if (cache < 0)
        cache = statValue(stat, "inactive_file");
    return limit - std::max<qint64>(0, used - std::max<qint64>(0, cache));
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

// mountinfo writes blanks, tabs and backslashes in paths as \ooo.
QByteArray unescaped(const QByteArray &field)
{
    QByteArray out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        bool octal = false;
        if (field[i] == '\\' && i + 3 < field.size())
            out += char(field.mid(i + 1, 3).toInt(&octal, 8));
        if (octal)
            i += 3;
        else
            out += field[i];
    }
    return out;
}

struct Mount
{
    int version;
    QByteArray root; // the cgroup shown at the mount point
    QByteArray point;
};

QList<Mount> cgroupMounts(const QString &root)
{
    QList<Mount> mounts;
    for (const QByteArray &line : readFile(root + "/proc/self/mountinfo").split('\n')) {
        // ID PARENT MAJOR:MINOR ROOT POINT OPTIONS [OPTIONAL...] - TYPE SOURCE SUPEROPTIONS
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype dash = fields.indexOf("-");
        if (dash < 6 || dash + 3 >= fields.size())
            continue;
        const QByteArray &type = fields[dash + 1];
        const bool memoryV1 = type == "cgroup" && fields[dash + 3].split(',').contains("memory");
        if (type == "cgroup2" || memoryV1)
            mounts.append({memoryV1 ? 1 : 2, unescaped(fields[3]), unescaped(fields[4])});
    }
    return mounts;
}

} // namespace

QList<Cgroup> ownCgroups(const QString &root)
{
    const QList<Mount> mounts = cgroupMounts(root);
    QList<Cgroup> cgroups;
    for (const QByteArray &line : readFile(root + "/proc/self/cgroup").split('\n')) {
        // ID:CONTROLLERS:PATH, where v2's line is 0::PATH. Under a cgroup
        // namespace PATH starts at the namespace's top.
        const qsizetype first = line.indexOf(':');
        const qsizetype second = line.indexOf(':', first + 1);
        if (first < 0 || second < 0)
            continue;
        const QByteArray controllers = line.mid(first + 1, second - first - 1);
        if (!controllers.isEmpty() && !controllers.split(',').contains("memory"))
            continue;
        const int version = controllers.isEmpty() ? 2 : 1;
        const QByteArray path = line.mid(second + 1);
        // Of the mounts of this hierarchy that show this cgroup, the one
        // that shows the most cgroups above it.
        const Mount *best = nullptr;
        for (const Mount &mount : mounts) {
            const QByteArray top = mount.root == "/" ? QByteArray() : mount.root;
            if (mount.version == version && (path == top || path.startsWith(top + '/')) &&
                (!best || mount.root.size() < best->root.size()))
                best = &mount;
        }
        if (!best)
            continue;
        QByteArray below = path.mid(best->root == "/" ? 0 : best->root.size());
        while (below.endsWith('/'))
            below.chop(1);
        if (below.split('/').contains(".."))
            continue;
        const QString top = root + QFile::decodeName(best->point);
        cgroups.append({version, top, top + QFile::decodeName(below)});
    }
    return cgroups;
}

QList<qint64> rooms(const QString &root)
{
    // Pages of the whole address space and of the data segment, which
    // RLIMIT_AS and RLIMIT_DATA count.
    const QList<QByteArray> statm = readFile(root + "/proc/self/statm").split(' ');
    const qint64 page = ::sysconf(_SC_PAGESIZE);
    QList<qint64> each{underLimit(RLIMIT_AS, statm.value(0).toLongLong() * page),
                       underLimit(RLIMIT_DATA, statm.value(5).toLongLong() * page),
                       onTheMachine(root)};
    // A cgroup's limit holds everything below it, so each one above counts.
    for (const Cgroup &cgroup : ownCgroups(root)) {
        for (QString folder = cgroup.folder;; folder.truncate(folder.lastIndexOf('/'))) {
            each.append(underCgroup(cgroup.version, folder));
            if (folder.size() <= cgroup.top.size())
                break;
        }
    }
    return each;
}

void returnFreedMemory()
{
    // glibc keeps small freed blocks in its heap; the budget counts only
    // what the system sees.
    malloc_trim(0);
}

} // namespace memorybudget
