// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include "base/errorreporter.h"
#include "base/exceptions.h"

#include <QStringList>

// Stands in for the application's error dialog: keeps the texts of the
// errors reported to it.
class TestReporter final : public ErrorReporter
{
public:
    void reportCurrentException() noexcept override
    {
        try {
            throw;
        } catch (const Exception &e) {
            messages.append(e.message());
        } catch (...) {
            messages.append(QStringLiteral("unknown error"));
        }
    }

    QStringList messages;
};
