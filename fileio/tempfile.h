#pragma once

#include "fileio/osfile.h"

#include <QByteArray>

// The file a save writes before it takes the target's name. Where the file
// system allows, it has no name until then (O_TMPFILE), so a killed save
// leaves nothing. Elsewhere it gets a hidden name beside the target,
// ".NAME.xxxxxx.tmp". Either way it is locked while it lives, so that a
// later save can tell a killed save's leftover from a running save's file.
class TempFile
{
public:
    TempFile() = default;
    ~TempFile() { discard(); }
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;

    // Creates it in the target's folder, readable by its owner only where
    // `privateMode` (attributes follow), else with the usual mode for a new
    // file; false with the error set.
    bool create(const QByteArray &targetPath, bool privateMode);
    const osfile::Handle &handle() const { return m_fd; }
    // Gives it the target's name, replacing the file there, and closes
    // `target`, that file held open so far (on Windows first: the call that
    // replaces it must open it).
    bool replace(const QByteArray &targetPath, osfile::Handle &target);
    // Gives it the target's name only if nothing has it: EEXIST otherwise.
    bool linkAsNew(const QByteArray &targetPath);
    void discard();

    // Removes the temporary files of earlier saves to this target that no
    // running save holds.
    static void removeLeftovers(const QByteArray &targetPath);

private:
    bool createNamed(const QByteArray &targetPath, bool privateMode);
    bool giveName(const QByteArray &targetPath);

    osfile::Handle m_fd;
    QByteArray m_path; // empty while it has no name
};
