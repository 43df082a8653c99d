// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

// Whoever shows the user an error that a command raised. The application
// object is the program's one reporter; the grid and the window are handed
// it, and a test can hand them one of its own.
class ErrorReporter
{
public:
    // Reports the error being handled; called only inside a catch block.
    virtual void reportCurrentException() noexcept = 0;

    // Writes the error's text to stderr: for a widget used before anyone
    // has handed it a reporter of its own.
    static ErrorReporter &standardError();

protected:
    ~ErrorReporter() = default;
};
