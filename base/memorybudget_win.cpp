// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "base/memorybudget_p.h"

#include <windows.h>

#include <psapi.h>

#include <algorithm>

namespace memorybudget {

namespace {

// What a process has committed: Windows fails an allocation when a commit
// limit is reached, not when physical memory runs short.
qint64 committedBy(HANDLE process)
{
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    if (!::GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS *>(&counters),
                                sizeof counters))
        return 0;
    return qint64(counters.PrivateUsage);
}

// What the processes of this process's job have committed between them.
qint64 committedByJob()
{
    // Room for a thousand processes; a longer list is summed as far as it
    // goes.
    constexpr DWORD Most = 1000;
    struct
    {
        JOBOBJECT_BASIC_PROCESS_ID_LIST list;
        ULONG_PTR more[Most - 1];
    } ids{};
    if (!::QueryInformationJobObject(nullptr, JobObjectBasicProcessIdList, &ids, sizeof ids,
                                     nullptr) &&
        ::GetLastError() != ERROR_MORE_DATA)
        return committedBy(::GetCurrentProcess());
    qint64 sum = 0;
    for (DWORD i = 0; i < ids.list.NumberOfProcessIdsInList; ++i) {
        const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                                             DWORD(ids.list.ProcessIdList[i]));
        if (!process)
            continue;
        sum += committedBy(process);
        ::CloseHandle(process);
    }
    return std::max(sum, committedBy(::GetCurrentProcess()));
}

// What the limits of this process's job leave, if it runs in one (the
// query fails when it does not). A job inside another reports its own
// limits only.
QList<qint64> underJob()
{
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
    if (!::QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation, &info, sizeof info,
                                     nullptr))
        return {};
    QList<qint64> each;
    const DWORD flags = info.BasicLimitInformation.LimitFlags;
    if (flags & JOB_OBJECT_LIMIT_PROCESS_MEMORY)
        each.append(qint64(info.ProcessMemoryLimit) - committedBy(::GetCurrentProcess()));
    if (flags & JOB_OBJECT_LIMIT_JOB_MEMORY)
        each.append(qint64(info.JobMemoryLimit) - committedByJob());
    return each;
}

} // namespace

QList<qint64> rooms(const QString &)
{
    QList<qint64> each = underJob();
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (::GlobalMemoryStatusEx(&status)) {
        // The commit the system can still give (memory plus page file),
        // and this process's free address space.
        each.append(qint64(std::min<DWORDLONG>(status.ullAvailPageFile, Unlimited)));
        each.append(qint64(std::min<DWORDLONG>(status.ullAvailVirtual, Unlimited)));
    }
    return each;
}

void returnFreedMemory()
{
    // Freed memory is uncommitted by the heap itself; the budget counts
    // commit, not what the heap keeps reserved.
}

} // namespace memorybudget
