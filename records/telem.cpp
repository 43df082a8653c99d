// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "records/telem.h"

#include <QtEndian>

#include <cstring>

// Converts between a TElem and its Size file bytes by copying the object whole, with only the two
// numbers changed to or from little-endian order.
TElem TElem::fromBytes(const char *bytes)
{
    TElem e;
    std::memcpy(static_cast<void *>(&e), bytes, Size);
    e.Horsepower = qFromLittleEndian(e.Horsepower);
    e.Weight = qFromLittleEndian(e.Weight);
    return e;
}

void TElem::toBytes(char *bytes) const
{
    // The byte order is changed in a copy, as this object stays usable.
    TElem e = *this;
    e.Horsepower = qToLittleEndian(e.Horsepower);
    e.Weight = qToLittleEndian(e.Weight);
    std::memcpy(bytes, static_cast<const void *>(&e), Size);
    bytes[31] = '\0'; // the alignment byte
}
