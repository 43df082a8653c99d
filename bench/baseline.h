// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <string>
#include <vector>

// What Open and Save must do at the least, with nothing of the program.
//
// The physical limits: the whole file read into one buffer with each
// record's length bytes touched, and given bytes written and synced.
class FileBuffer
{
public:
    FileBuffer() = default;
    ~FileBuffer();
    FileBuffer(FileBuffer &&other) noexcept;
    FileBuffer &operator=(FileBuffer &&other) noexcept;

    qint64 lengths = 0; // the sum of every length byte
private:
    friend FileBuffer bufferRead(const QString &path);
    void *m_data = nullptr;
    size_t m_size = 0;
};
FileBuffer bufferRead(const QString &path);
void syncedWrite(const QByteArray &bytes, const QString &path);

// A bare decode: every record read into five std::strings, and every row
// encoded into a 56-byte record and written in one buffer, synced.
struct BareRow
{
    std::string makeModel, horsepower, weight, colour, plate;
};

std::vector<BareRow> bareRead(const QString &path);
void bareWrite(const std::vector<BareRow> &rows, const QString &path);

// What Ctrl+C and Ctrl+V must do at the least: every record's five texts
// (cut at their first zero byte) in UTF-8, a TAB between them and CR LF
// after each, written into one buffer as large as the text can get; and
// such a text split at line breaks and TABs, each cell read into the code
// page and each row's cells kept in one allocation, as a length byte and
// the bytes of each.
class BareText
{
public:
    BareText() = default;
    BareText(BareText &&other) noexcept;
    BareText &operator=(BareText &&other) noexcept;
    ~BareText();

    qint64 size = 0;

private:
    friend BareText bareFormat(const QByteArray &records);
    char *m_data = nullptr;
};
BareText bareFormat(const QByteArray &records);

std::vector<std::unique_ptr<char[]>> bareParse(QByteArrayView utf8);
