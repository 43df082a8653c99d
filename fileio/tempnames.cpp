#include "fileio/tempnames.h"

#include "fileio/osfile.h"

#include <QRandomGenerator>

namespace tempnames {

namespace {
constexpr char Marker[] = "cartable-save-";
constexpr int RandomDigits = 16;
} // namespace

QByteArray prefix(const QByteArray &targetPath)
{
    return '.' + osfile::nameOf(targetPath).left(200) + '.' + Marker;
}

QByteArray random(const QByteArray &targetPath)
{
    const QByteArray digits = QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    return osfile::folderOf(targetPath) + '/' + prefix(targetPath) +
           digits.rightJustified(RandomDigits, '0') + ".tmp";
}

bool isLeftover(const QByteArray &name, const QByteArray &prefix)
{
    if (name.size() != prefix.size() + RandomDigits + 4 || !name.startsWith(prefix) ||
        !name.endsWith(".tmp"))
        return false;
    for (const char c : name.mid(prefix.size(), RandomDigits)) {
        if (!(c >= '0' && c <= '9') && !(c >= 'a' && c <= 'f'))
            return false;
    }
    return true;
}

} // namespace tempnames
