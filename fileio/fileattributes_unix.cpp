// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "fileio/fileattributes.h"

#include "fileio/osfile_unix_p.h"

#include <acl/libacl.h>
#include <attr/libattr.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// What libattr copies, but for the mark of a kept old file: a file that
// replaces it is no such file, and a later save's leftover that carried
// the mark would never be cleaned up.
int copiedAttribute(const char *name, struct error_context *context)
{
    return std::strcmp(name, osfile::unix::KeptMark) != 0 &&
           attr_copy_check_permissions(name, context);
}

} // namespace

bool copyFileAttributes(const QByteArray &fromPath, const osfile::Handle &fromFile,
                        const osfile::Handle &toFile)
{
    const int from = osfile::unix::fd(fromFile);
    const int to = osfile::unix::fd(toFile);
    struct stat st
    {
    };
    struct stat now
    {
    };
    if (::fstat(from, &st) != 0 || ::fstat(to, &now) != 0)
        return false;
    if ((now.st_uid != st.st_uid || now.st_gid != st.st_gid) &&
        osfile::unix::retried([&] { return ::fchown(to, st.st_uid, st.st_gid); }) != 0)
        return false;
    // After the owner: a change of owner clears the set-id bits.
    if (osfile::unix::retried([&] { return ::fchmod(to, st.st_mode & 07777); }) != 0)
        return false;
    // The ACL carries the mode's group bits as its mask; libattr's own list
    // leaves the ACL to libacl and skips what no file may be given.
    const char *name = fromPath.constData();
    return perm_copy_fd(name, from, name, to, nullptr) == 0 &&
           attr_copy_fd(name, from, name, to, copiedAttribute, nullptr) == 0;
}

namespace {
constexpr char CapabilityName[] = "security.capability";
}

bool WriteClearedAttributes::read(const osfile::Handle &file)
{
    const int fd = osfile::unix::fd(file);
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0)
        return false;
    m_mode = st.st_mode & 07777;
    m_capability.clear();
    char value[256];
    const ssize_t n = ::fgetxattr(fd, CapabilityName, value, sizeof value);
    // No capability (ENODATA) or a file system without such attributes (ENOTSUP) counts as success
    // with none stored; other errors, such as a value over 256 bytes, fail.
    if (n > 0)
        m_capability = QByteArray(value, n);
    else if (n < 0 && errno != ENODATA && errno != ENOTSUP)
        return false;
    return true;
}

bool WriteClearedAttributes::giveTo(const osfile::Handle &file) const
{
    const int fd = osfile::unix::fd(file);
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0)
        return false;
    if ((st.st_mode & 07777) != m_mode &&
        osfile::unix::retried([&] { return ::fchmod(fd, m_mode); }) != 0)
        return false;
    return m_capability.isEmpty() ||
           osfile::unix::retried([&] {
               return ::fsetxattr(fd, CapabilityName, m_capability.constData(),
                                  size_t(m_capability.size()), 0);
           }) == 0;
}
