// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include "filefixtures.h"
#include "records/telem.h"

#include <QByteArray>

// Fixtures of the records' level and above: the bytes of one car.
namespace testsupport {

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

} // namespace testsupport
