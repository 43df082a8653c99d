// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <exception>

// The error kinds a command can raise. Commands never catch them: the
// application object reports them in its error dialog.
class Exception : public std::exception
{
public:
    explicit Exception(QString message);

    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// A failed file operation, with the file layer's I/O code.
class EInOutError : public Exception
{
public:
    EInOutError(int code, QString message);

    int errorCode() const noexcept { return m_code; }

private:
    int m_code;
};

class EConvertError : public Exception
{
public:
    using Exception::Exception;
};

class EGridException : public Exception
{
public:
    using Exception::Exception;
};

// Stops a command without any report.
class EAbort : public Exception
{
public:
    EAbort();
};

class EOutOfMemory : public Exception
{
public:
    EOutOfMemory();
};
