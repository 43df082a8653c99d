// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "fileio/safefilewriter.h"

#include "fileio/devicesave.h"
#include "fileio/inplacesave.h"
#include "fileio/iocodes.h"
#include "fileio/osfile.h"
#include "fileio/protectedlinks.h"
#include "fileio/replacingsave.h"
#include "fileio/tempfile.h"

namespace {
constexpr std::size_t ChunkSize = 1 << 20;
}

void SafeFileWriter::open(const QByteArray &path)
{
    discard();
    iocodes::checkName(path);
    const QByteArray targetPath = resolveProtectedLinks(path);

    osfile::Status status;
    osfile::Handle target = osfile::openExclusive(targetPath, status, true);
    if (!target.isOpen()) {
        // A new file: the folder's errors are the ones to report.
        TempFile::removeLeftovers(targetPath);
        m_save = ReplacingSave::newFile(targetPath);
        return;
    }
    if (!status.regular) {
        m_save = std::make_unique<DeviceSave>(std::move(target), targetPath);
        return;
    }
    TempFile::removeLeftovers(targetPath);
    // Other hard links would keep the old content if a new file took this name. A null result
    // falls through to the in-place save, which still needs target open.
    if (status.links == 1) {
        m_save = ReplacingSave::replacing(targetPath, target);
        if (m_save)
            return;
    }
    m_save = std::make_unique<InPlaceSave>(std::move(target), targetPath, status.size);
}

void SafeFileWriter::expectSize(qint64 bytes)
{
    if (m_save && !m_save->expectSize(bytes))
        failWithLastError();
}

void SafeFileWriter::write(const char *data, std::size_t size)
{
    // A large block goes out as it is: copying it first would only cost.
    if (size >= ChunkSize / 2) {
        flush();
        if (!m_save->write(data, size))
            failWithLastError();
        return;
    }
    m_buffer.append(data, qsizetype(size));
    if (std::size_t(m_buffer.size()) >= ChunkSize)
        flush();
}

void SafeFileWriter::flush()
{
    if (m_buffer.isEmpty())
        return;
    if (!m_save->write(m_buffer.constData(), std::size_t(m_buffer.size())))
        failWithLastError();
    m_buffer.truncate(0);
}

void SafeFileWriter::commit()
{
    if (!m_save)
        return;
    // Runs even when the buffer is empty, so a strategy must accept a size of 0.
    flush();
    if (!m_save->commit())
        failWithLastError();
    m_save.reset();
    m_buffer = QByteArray();
}

void SafeFileWriter::failWithLastError()
{
    const int error = osfile::lastError();
    const KeptFile kept = discard();
    if (kept.path.isEmpty())
        osfile::raise(error);
    // The first error says what went wrong; the user must also learn where
    // the only good copy is. The name is in the file layer's encoding,
    // UTF-8 on Windows whatever the ANSI code page.
    const QString where = osfile::decodeName(kept.path);
    if (!kept.other.isEmpty())
        osfile::raise(error, {},
                      QStringLiteral("It is not known whether the new content took the name: "
                                     "the old and the new content are kept in %1 and %2")
                          .arg(osfile::decodeName(kept.other), where));
    osfile::raise(
        error, {},
        kept.newContent
            ? QStringLiteral("The old file is gone; the new content is kept in %1").arg(where)
            : QStringLiteral("The old content could not be written back: it is kept in %1")
                  .arg(where));
}

KeptFile SafeFileWriter::discard()
{
    const KeptFile kept = m_save ? m_save->discard() : KeptFile();
    m_save.reset();
    m_buffer = QByteArray();
    return kept;
}
