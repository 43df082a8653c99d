// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include "base/exceptions.h"

#include <QString>

namespace testsupport {

// Runs `op` and returns the message it raised, or "" when it raised nothing.
// `isInOutError`, when given, tells whether the error was an EInOutError.
template <typename Op> QString raisedMessage(Op op, bool *isInOutError = nullptr)
{
    try {
        op();
    } catch (const EInOutError &e) {
        if (isInOutError)
            *isInOutError = true;
        return e.message();
    } catch (const Exception &e) {
        if (isInOutError)
            *isInOutError = false;
        return e.message();
    }
    return {};
}

} // namespace testsupport
