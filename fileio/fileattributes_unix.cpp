#include "fileio/fileattributes.h"

#include "fileio/osfile_unix.h"

#include <acl/libacl.h>
#include <attr/libattr.h>

#include <sys/stat.h>
#include <unistd.h>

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
        ::fchown(to, st.st_uid, st.st_gid) != 0)
        return false;
    // After the owner: a change of owner clears the set-id bits.
    if (::fchmod(to, st.st_mode & 07777) != 0)
        return false;
    // The ACL carries the mode's group bits as its mask; libattr's own list
    // leaves the ACL to libacl and skips what no file may be given.
    const char *name = fromPath.constData();
    return perm_copy_fd(name, from, name, to, nullptr) == 0 &&
           attr_copy_fd(name, from, name, to, attr_copy_check_permissions, nullptr) == 0;
}
