// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "fixtures.h"

#include "base/codepage.h"
#include "records/telem.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <unistd.h>

// Makes the benchmarks' table files and supplies their measuring tools: memory figures, a clock
// and a median. The memory functions read and write Linux's /proc files for the running process,
// so they describe the process that calls them. To get the peak of one step, call
// resetPeakResident() just before it and peakResidentBytes() after it.
void writeCarFile(const QString &path, qint64 records)
{
    static const char16_t *makes[] = {u"Škoda Octavia 1.6 TDI",
                                      u"Suzuki Swift 1.3 GLX",
                                      u"Opel Astra",
                                      u"Volkswagen Golf Variant",
                                      u"Lada Niva",
                                      u"Dacia Logan",
                                      u"Renault Clio",
                                      u"Ford Fiesta",
                                      u"Toyota Corolla Verso",
                                      u"Mercedes-Benz E 220 CDI Avantgar",
                                      u"Trabant 601 Kombi"};
    static const char16_t *colours[] = {u"piros", u"fehér", u"fekete", u"zöld",
                                        u"kék",   u"ezüst", u"szürke", u"sárga"};
    // The fixed seed gives the same cars on each run, and a short file holds the same cars as the
    // start of a longer one.
    QRandomGenerator random(2026);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    QByteArray chunk;
    chunk.reserve(1 << 20);
    for (qint64 i = 0; i < records; ++i) {
        TElem e;
        e.MakeModel.setText(
            codepage::fromUnicode(QStringView(makes[random.bounded(int(std::size(makes)))])));
        // The upper bound is exclusive: 40 to 399 here, and 600 to 2599 for the weight.
        e.Horsepower = int(random.bounded(40, 400));
        e.Weight = int(random.bounded(600, 2600));
        e.Colour.setText(
            codepage::fromUnicode(QStringView(colours[random.bounded(int(std::size(colours)))])));
        // Three letters, a dash and three digits, such as ABC-007, fill 7 bytes and leave one for
        // the terminating zero.
        char plate[8];
        std::snprintf(plate, sizeof plate, "%c%c%c-%03d", 'A' + random.bounded(26),
                      'A' + random.bounded(26), 'A' + random.bounded(26),
                      int(random.bounded(1000)));
        e.Plate.setText(plate);
        char bytes[TElem::Size];
        e.toBytes(bytes);
        chunk.append(bytes, TElem::Size);
        // Writes out while one more record might not fit in the reserved 1 MiB. With 56-byte
        // records that is after 18724 of them, at 1048544 bytes.
        if (chunk.size() >= (1 << 20) - TElem::Size) {
            f.write(chunk);
            chunk.clear();
        }
    }
    f.write(chunk);
}

qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    // The second field of statm is the resident size in pages, hence the page size.
    return fields.value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

void resetPeakResident()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    // Writing 5 to clear_refs sets the kernel's high-water mark, VmHWM, back to the current
    // resident size.
    if (!refs.open(QIODevice::WriteOnly) || refs.write("5") != 1)
        qFatal("cannot reset the peak resident memory");
}

qint64 peakResidentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

bool freePageReporting()
{
    // Feature bit 5 of a balloon device (device id 5), as the kernel lists
    // a device's features: one character per bit.
    const QDir devices(QStringLiteral("/sys/bus/virtio/devices"));
    // Where the directory does not exist the list is empty, and the answer is false.
    for (const QString &device : devices.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile id(devices.filePath(device + "/device"));
        QFile features(devices.filePath(device + "/features"));
        if (id.open(QIODevice::ReadOnly) && id.readAll().trimmed() == "0x0005" &&
            features.open(QIODevice::ReadOnly) && features.readAll().mid(5, 1) == "1")
            return true;
    }
    return false;
}

double nowMs()
{
    timespec t{};
    // Setting the system's time does not move this clock; only differences between two readings
    // mean anything.
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Sorts its own copy, so the caller's order stays. There must be at least one time. An even count
// gives the upper of the middle two: 3 for 1, 2, 3, 4.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
