#include "fileio/osfile.h"

#include <utility>

// The parts of osfile.h that are the same on every platform.
namespace osfile {

namespace {
SystemCalls realCalls;
SystemCalls *installed = &realCalls;
} // namespace

SystemCalls &SystemCalls::current()
{
    return *installed;
}

SystemCalls *SystemCalls::install(SystemCalls *calls)
{
    return std::exchange(installed, calls ? calls : &realCalls);
}

Handle &Handle::operator=(Handle &&other) noexcept
{
    if (this != &other) {
        reset();
        m_h = other.release();
    }
    return *this;
}

NativeHandle Handle::release()
{
    return std::exchange(m_h, NoHandle);
}

} // namespace osfile
