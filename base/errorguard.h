// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include "base/errorreporter.h"

#include <utility>

// Qt is not exception-safe: its frames hold state (a view's editing state,
// an event being delivered, a half-changed model) that an exception passing
// through would leave broken, and Debian's Qt Gui and Widgets are built
// without the tables that would run their destructors. So wherever Qt calls
// into code of ours that can raise (a slot, an event handler, a signal
// handler), the call goes through guarded(): the error stops here and goes
// to the reporter.
namespace errorguard {

template <typename Work> void guarded(ErrorReporter &reporter, Work &&work) noexcept
{
    try {
        std::forward<Work>(work)();
    } catch (...) {
        reporter.reportCurrentException();
    }
}

// A functor for QObject::connect that runs object->member() guarded.
template <typename Object>
auto slot(ErrorReporter &reporter, Object *object, void (Object::*member)())
{
    return [&reporter, object, member] {
        guarded(reporter, [object, member] { (object->*member)(); });
    };
}

} // namespace errorguard
