#pragma once

#include <QString>

#include <string>
#include <vector>

// What Open and Save must do at the least, with nothing of the program:
// every record read into five std::strings, and every row encoded into a
// 56-byte record and written in one buffer, synced.
struct BareRow
{
    std::string makeModel, horsepower, weight, colour, plate;
};

std::vector<BareRow> bareRead(const QString &path);
void bareWrite(const std::vector<BareRow> &rows, const QString &path);
