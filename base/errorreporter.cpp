// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "base/errorreporter.h"

#include "base/exceptions.h"

#include <cstdio>
#include <exception>
#include <new>

namespace {

// Prints the exception being handled to stderr by rethrowing it and picking a handler by type;
// standardError() hands out the one shared instance.
class StandardErrorReporter final : public ErrorReporter
{
public:
    void reportCurrentException() noexcept override
    {
        // EAbort's handler stays ahead of the one for Exception, its base class, or a silent stop
        // would be printed.
        try {
            throw;
        } catch (const EAbort &) {
        } catch (const Exception &e) {
            std::fprintf(stderr, "%s\n", e.message().toLocal8Bit().constData());
        } catch (const std::bad_alloc &) {
            std::fputs("Out of memory\n", stderr);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "%s\n", e.what());
        } catch (...) {
            std::fputs("Unknown exception\n", stderr);
        }
    }
};

} // namespace

ErrorReporter &ErrorReporter::standardError()
{
    static StandardErrorReporter reporter;
    return reporter;
}
