#include "fileio/fileattributes.h"

// ReplaceFileW gives the new file the old one's attributes, ACL and
// streams itself.
bool copyFileAttributes(const QByteArray &, const osfile::Handle &, const osfile::Handle &)
{
    return true;
}
