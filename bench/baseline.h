#pragma once

#include <QByteArray>
#include <QString>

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
