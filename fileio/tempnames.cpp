// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "fileio/tempnames.h"

#include "fileio/osfile.h"

#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <cstring>

namespace tempnames {

namespace {
constexpr char Marker[] = "cartable-save-";
constexpr int RandomDigits = 16;
} // namespace

namespace {

// A file's name cut within the file system's limit, room left for what
// follows it, and never inside a UTF-8 sequence: on Windows the name goes
// back to UTF-16, and a broken character there would never match a name
// found later; ntfs-3g refuses it.
QByteArray cutName(const QByteArray &path)
{
    const QByteArray name = osfile::nameOf(path);
    qsizetype cut = std::min<qsizetype>(name.size(), 200);
    while (cut > 0 && cut < name.size() && (uchar(name[cut]) & 0xC0) == 0x80)
        --cut;
    return name.left(cut);
}

} // namespace

QByteArray prefix(const QByteArray &targetPath)
{
    return '.' + cutName(targetPath) + '.' + Marker;
}

QByteArray random(const QByteArray &targetPath, QByteArrayView ending)
{
    const QByteArray digits = QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    return osfile::folderOf(targetPath) + '/' + prefix(targetPath) +
           digits.rightJustified(RandomDigits, '0') + ending.toByteArray();
}

bool isLeftover(const QByteArray &name, const QByteArray &prefix, QByteArrayView ending)
{
    if (name.size() != prefix.size() + RandomDigits + ending.size() || !name.startsWith(prefix) ||
        !name.endsWith(ending))
        return false;
    for (const char c : name.mid(prefix.size(), RandomDigits)) {
        if (!(c >= '0' && c <= '9') && !(c >= 'a' && c <= 'f'))
            return false;
    }
    return true;
}

QByteArray keptName(const QByteArray &folder, const QByteArray &filePath, int number)
{
    // Within the file system's name limit, numbers included.
    return folder + '/' + cutName(filePath) + ".before-save" +
           (number > 1 ? '.' + QByteArray::number(number) : QByteArray());
}

bool withKeptName(const QByteArray &folder, const QByteArray &filePath,
                  const std::function<bool(const QByteArray &path)> &take)
{
    for (int n = 1; n <= 100; ++n) {
        if (take(keptName(folder, filePath, n)))
            return true;
        if (!osfile::isNameTaken(osfile::lastError()))
            return false;
    }
    return false;
}

QByteArray keptMark(const QByteArray &leftoverPath)
{
    return leftoverPath.chopped(qsizetype(std::strlen(".tmp"))) + KeptMarkEnding;
}

QByteArray markedBy(const QByteArray &markPath)
{
    return markPath.chopped(qsizetype(std::strlen(KeptMarkEnding))) + ".tmp";
}

namespace {
QSet<QByteArray> &kept()
{
    static QSet<QByteArray> paths;
    return paths;
}
} // namespace

void keepLeftover(const QByteArray &path)
{
    kept().insert(path);
}

bool isKeptLeftover(const QByteArray &path)
{
    return kept().contains(path);
}

} // namespace tempnames
