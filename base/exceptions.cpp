// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "base/exceptions.h"

// Builds the exceptions' texts: the UTF-8 copy is kept as a member because what() returns a
// pointer into it.
Exception::Exception(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}

EInOutError::EInOutError(int code, QString message) : Exception(std::move(message)), m_code(code) {}

EAbort::EAbort() : Exception(QStringLiteral("Operation aborted")) {}

EOutOfMemory::EOutOfMemory() : Exception(QStringLiteral("Out of memory")) {}
