#include "fileio/tempnames.h"

#include "fileio/osfile.h"

#include <QRandomGenerator>

namespace tempnames {

QByteArray prefix(const QByteArray &targetPath)
{
    return '.' + osfile::nameOf(targetPath).left(200) + '.';
}

QByteArray random(const QByteArray &targetPath)
{
    return osfile::folderOf(targetPath) + '/' + prefix(targetPath) +
           QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".tmp";
}

bool isLeftover(const QByteArray &name, const QByteArray &prefix)
{
    if (!name.startsWith(prefix) || !name.endsWith(".tmp"))
        return false;
    const QByteArray middle = name.mid(prefix.size(), name.size() - prefix.size() - 4);
    if (middle.isEmpty())
        return false;
    for (const char c : middle) {
        if (!(c >= '0' && c <= '9') && !(c >= 'a' && c <= 'z'))
            return false;
    }
    return true;
}

} // namespace tempnames
