// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include "fileio/osfile.h"
#include "fileio/savestrategy.h"

#include <QByteArray>

// The file a save writes before it takes the target's name. Where the file
// system allows, it has no name until then (O_TMPFILE), so a killed save
// leaves nothing. Elsewhere it gets a hidden name beside the target,
// ".NAME.cartable-save-" with 16 hex digits and ".tmp": a form of fixed
// length that nobody types, so that the clean-up of killed saves can tell
// our leftovers from the user's own files. It is locked while it lives, so
// that a later save can tell a killed save's leftover from a running one.
// On Windows the old file that a replace could not delete keeps that form
// with ".old" and goes with the same clean-up.
class TempFile
{
public:
    TempFile() = default;
    ~TempFile() { discard(); }
    Q_DISABLE_COPY_MOVE(TempFile)

    // Creates it in the target's folder, readable by its owner only where
    // `privateMode` (attributes follow), else with the usual mode for a new
    // file; false with the error set.
    bool create(const QByteArray &targetPath, bool privateMode);
    const osfile::Handle &handle() const { return m_fd; }
    // Gives it the target's name, in place of the file there; where the
    // file system can swap two names, the old file keeps a temporary name
    // until confirm(). `target` is that file, held open so far: on Windows
    // it is closed first, since the call that replaces it must open it.
    bool replace(const QByteArray &targetPath, osfile::Handle &target);
    // Gives it the target's name only if nothing has it: EEXIST otherwise
    // (ERROR_ALREADY_EXISTS on Windows).
    bool linkAsNew(const QByteArray &targetPath);
    // After replace() or linkAsNew(): makes the new name durable. Where
    // that fails, the name goes back to what it was (the old file, or no
    // file) as far as the file system allows; false with the error set.
    bool confirm();
    // Drops the file; a name given and not confirmed is taken back. Where
    // the old file could not get its name back, it stays, and this says
    // where.
    KeptFile discard();

    // Removes the temporary files of earlier saves to this target: only
    // names of exactly our form, plain files of ours that no running save
    // holds.
    static void removeLeftovers(const QByteArray &targetPath);

private:
    enum class Stage { Writing, Swapped, Renamed, Linked };

    bool createNamed(const QByteArray &targetPath, bool privateMode);
    bool giveName(const QByteArray &targetPath);
    void takeNameBack();
    void keepOldFile();
    void keepBoth();
    // Swaps the names of this file and the target, whose files are
    // `atTarget` and `atTemporary` before; whether it was done. Where that
    // cannot be told, sets m_unclear.
    bool exchanged(const osfile::FileId &atTarget, const osfile::FileId &atTemporary);

    osfile::Handle m_fd;
    QByteArray m_path; // empty while it has no name; the old file once swapped
    QByteArray m_targetPath;
    Stage m_stage = Stage::Writing;
    KeptFile m_kept;        // what a failure left for the user
    bool m_unclear = false; // a swap whose outcome cannot be told
    // Where the system tells files apart by name (Unix): our file, and the
    // one it replaces. No name is removed or counted as given unless it is
    // proven to be one of them.
    osfile::FileId m_ours;
    osfile::FileId m_old;
};
