#pragma once

#include <utility>

// Qt's libraries are built without unwind tables for our errors, and an
// exception thrown through a Qt frame is undefined. So wherever Qt calls
// into code of ours that can raise (a slot, an event handler, a signal
// handler), the call goes through guarded(): the error stops here and goes
// to the application's one reporter.
namespace errorguard {

// Hands the error being handled to TApplication's reporter. Call it only
// inside a catch block.
void reportCurrent() noexcept;

template <typename Work> void guarded(Work &&work) noexcept
{
    try {
        std::forward<Work>(work)();
    } catch (...) {
        reportCurrent();
    }
}

// A functor for QObject::connect that runs object->member() guarded.
template <typename Object> auto slot(Object *object, void (Object::*member)())
{
    return [object, member] { guarded([object, member] { (object->*member)(); }); };
}

} // namespace errorguard
