// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include "base/memorybudget_p.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <fcntl.h>
#include <unistd.h>

// A cgroup of its own with a memory limit, made at the top of this
// machine's memory hierarchy (v1 or v2) and removed again once its
// processes have ended. Making one takes root.
class LimitedCgroup
{
public:
    explicit LimitedCgroup(qint64 bytes)
    {
        const memorybudget::Cgroup *memory = nullptr;
        const QList<memorybudget::Cgroup> own = memorybudget::ownCgroups({});
        for (const memorybudget::Cgroup &cgroup : own) {
            // A v2 hierarchy may run without the memory controller (as
            // beside a v1 one).
            if (cgroup.version == 1 ||
                read(cgroup.top + "/cgroup.controllers").split(' ').contains("memory"))
                memory = &cgroup;
        }
        if (!memory) {
            m_problem = "this process is in no cgroup hierarchy with a memory controller";
            return;
        }
        m_version = memory->version;
        const QString top = memory->top;
        if (m_version == 2 && !write(top + "/cgroup.subtree_control", "+memory"))
            return;
        const QString folder =
            top + "/cartable-test-" + QString::number(QCoreApplication::applicationPid());
        QDir().rmdir(folder); // left by a run that was killed
        if (!QDir().mkdir(folder)) {
            m_problem = "cannot make " + folder + " (making a cgroup takes root)";
            return;
        }
        m_folder = folder;
        write(file(m_version == 1 ? "memory.limit_in_bytes" : "memory.max"),
              QByteArray::number(bytes));
    }
    ~LimitedCgroup()
    {
        if (!m_folder.isEmpty())
            QDir().rmdir(m_folder);
    }
    Q_DISABLE_COPY_MOVE(LimitedCgroup)

    // Why the cgroup could not be made, or empty.
    QString problem() const { return m_problem; }
    // Its folder, where its processes may set its limit themselves.
    QString folder() const { return m_folder; }

    // Starts `program` as a member of the cgroup from its first instruction.
    void start(QProcess &process, const QString &program, const QStringList &arguments) const
    {
        const QByteArray procs = QFile::encodeName(file("cgroup.procs"));
        process.setChildProcessModifier([procs] {
            // "0" is the writer itself.
            const int fd = ::open(procs.constData(), O_WRONLY);
            if (fd < 0 || ::write(fd, "0", 1) != 1)
                ::_exit(125);
            ::close(fd);
        });
        process.start(program, arguments);
    }

    // What the cgroup is charged with now, its page cache included.
    qint64 usage() const
    {
        return read(file(m_version == 1 ? "memory.usage_in_bytes" : "memory.current")).toLongLong();
    }

    // How often the kernel has killed a process of the cgroup for going
    // past its limit.
    qint64 oomKills() const
    {
        const QByteArray events =
            read(file(m_version == 1 ? "memory.oom_control" : "memory.events"));
        for (const QByteArray &line : events.split('\n'))
            if (line.startsWith("oom_kill "))
                return line.mid(9).toLongLong();
        return 0;
    }

private:
    QString file(const QString &name) const { return m_folder + '/' + name; }

    static QByteArray read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
    }

    bool write(const QString &path, const QByteArray &text)
    {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly) && f.write(text) == text.size() && f.flush())
            return true;
        m_problem = "cannot write " + path + ": " + f.errorString();
        return false;
    }

    int m_version = 0;
    QString m_folder;
    QString m_problem;
};
