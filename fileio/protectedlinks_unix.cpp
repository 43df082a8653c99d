// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "fileio/protectedlinks.h"

#include "fileio/iocodes.h"
#include "fileio/osfile.h"

#include <QList>

#include <cerrno>
#include <climits>
#include <deque>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int MaxLinks = 40; // the kernel's own limit

// Puts the parts of a path ahead of the names still to be walked, in their own order: "a//b/"
// before a waiting "c" gives a, b, ".", c. Going backwards keeps that order, and empty parts are
// dropped.
void prependNames(std::deque<QByteArray> &names, const QByteArray &path)
{
    QList<QByteArray> parts = path.split('/');
    // "name/" must be a folder, as the kernel reads it.
    if (path.endsWith('/'))
        parts.append(QByteArrayLiteral("."));
    for (auto it = parts.crbegin(); it != parts.crend(); ++it) {
        if (!it->isEmpty())
            names.push_front(*it);
    }
}

bool mayFollow(const QByteArray &folder, const struct stat &link)
{
    if (link.st_uid == ::geteuid())
        return true;
    struct stat dir
    {
    };
    if (::stat(folder.isEmpty() ? "/" : folder.constData(), &dir) != 0)
        return false;
    // Both bits must be set: a folder of mode 1777 is checked, one of 0777 or 0755 is not.
    constexpr mode_t Shared = S_ISVTX | S_IWOTH;
    return (dir.st_mode & Shared) != Shared || dir.st_uid == link.st_uid;
}

} // namespace

QByteArray resolveProtectedLinks(const QByteArray &path)
{
    std::deque<QByteArray> names;
    prependNames(names, path);
    // The walk starts at the root, so a relative path gets the working folder put before it.
    if (!path.startsWith('/')) {
        char cwd[PATH_MAX];
        if (!::getcwd(cwd, sizeof cwd))
            osfile::raise(errno);
        prependNames(names, QByteArray(cwd));
    }

    QByteArray done; // resolved so far, without links; empty for "/"
    int links = 0;
    bool lastIsLinked = false;
    while (!names.empty()) {
        const QByteArray name = names.front();
        names.pop_front();
        if (name == ".")
            continue;
        if (name == "..") {
            // No link is left in the resolved part, so cutting its text gives the real parent:
            // "/a/b" becomes "/a", "/a" becomes empty, and empty stays empty.
            done.truncate(std::max<qsizetype>(0, done.lastIndexOf('/')));
            continue;
        }
        const QByteArray next = done + '/' + name;
        struct stat st
        {
        };
        if (::lstat(next.constData(), &st) != 0) {
            if (errno != ENOENT)
                osfile::raise(errno, next);
            if (!names.empty())
                iocodes::raise(iocodes::InvalidFilename); // a folder on the path is missing
            if (lastIsLinked)
                iocodes::raise(iocodes::FileNotFound); // a dangling link creates nothing
            return next;
        }
        if (S_ISLNK(st.st_mode)) {
            // Counted over the whole walk, so links in a circle end with ELOOP at the 41st.
            if (++links > MaxLinks)
                osfile::raise(ELOOP);
            if (!mayFollow(done, st))
                iocodes::raise(iocodes::AccessDenied);
            char target[PATH_MAX];
            const ssize_t n = ::readlink(next.constData(), target, sizeof target);
            // readlink cuts a long target without an error, so a full buffer counts as too long.
            if (n < 0 || size_t(n) == sizeof target)
                osfile::raise(n < 0 ? errno : ENAMETOOLONG);
            const QByteArray link(target, n);
            lastIsLinked = lastIsLinked || names.empty();
            // A relative target continues from the folder that holds the link.
            if (link.startsWith('/'))
                done.clear();
            prependNames(names, link);
            continue;
        }
        // Without this, "file/.." would pass, as ".." only cuts text.
        if (!names.empty() && !S_ISDIR(st.st_mode))
            osfile::raise(ENOTDIR);
        done = next;
    }
    return done.isEmpty() ? QByteArrayLiteral("/") : done;
}
