#pragma once

#include "exceptions.h"
#include "telem.h"
#include "tstringgrid.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace testsupport {

// Runs `op` and returns the message it raised, or "" when it raised nothing.
// `isInOutError`, when given, tells whether the error was an EInOutError.
template <typename Op>
QString raisedMessage(Op op, bool *isInOutError = nullptr)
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

inline void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

inline QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

inline QByteArray record(const QByteArray &makeModel, int horsepower = 0, int weight = 0,
                         const QByteArray &colour = {}, const QByteArray &plate = {})
{
    TElem e;
    e.MakeModel.setText(makeModel);
    e.Horsepower = horsepower;
    e.Weight = weight;
    e.Colour.setText(colour);
    e.Plate.setText(plate);
    QByteArray bytes(TElem::Size, '\0');
    e.toBytes(bytes.data());
    return bytes;
}

// The grid's shape and every cell, for comparing whole tables.
inline QByteArray dump(const TStringGrid &grid)
{
    QByteArray out = QByteArray::number(grid.RowCount()) + 'x' + QByteArray::number(grid.ColCount()) + ':';
    for (int r = 0; r < grid.RowCount(); ++r)
        for (int c = 0; c < grid.ColCount(); ++c)
            out += grid.Cells(c, r) + '|';
    return out;
}

inline QByteArray rowText(const TStringGrid &grid, int r)
{
    QByteArrayList cells;
    for (int c = 0; c < grid.ColCount(); ++c)
        cells << grid.Cells(c, r);
    return cells.join('|');
}

// A write(2) for posixfile::writeFunction that fails with ENOSPC once
// writeBudget bytes have gone through: a disk filling up part-way.
inline size_t writeBudget = 0;
inline ssize_t limitedWrite(int fd, const void *data, size_t size)
{
    if (writeBudget == 0) {
        errno = ENOSPC;
        return -1;
    }
    const size_t n = std::min(size, writeBudget);
    writeBudget -= n;
    return ::write(fd, data, n);
}

} // namespace testsupport
