#include "fileio/osfile.h"

// Devices and pipes: on Windows written as any file is.
namespace osfile {

Handle reopenForStreaming(Handle h, const QByteArray &)
{
    // A device or pipe on Windows takes its bytes or fails as it is.
    return h;
}

bool writeStream(const Handle &h, const char *data, std::size_t size)
{
    return writeAll(h, data, size);
}

} // namespace osfile
