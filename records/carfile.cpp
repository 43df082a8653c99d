// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "records/carfile.h"

// Passes single records between TElem and the record file, through a stack buffer of one record's
// bytes.
TElem CarFile::read()
{
    char bytes[TElem::Size];
    m_file.read(bytes);
    return TElem::fromBytes(bytes);
}

void CarFile::write(const TElem &record)
{
    char bytes[TElem::Size];
    record.toBytes(bytes);
    m_file.write(bytes);
}
