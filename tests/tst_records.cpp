// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "base/codepage.h"
#include "base/exceptions.h"
#include "records/carfile.h"
#include "records/cartexts.h"
#include "records/integertext.h"
#include "records/telem.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <utility>

using namespace integertext;

// Checks how a car record is laid out in bytes, written to a file and read back, brought into the
// form that a save writes, and how its numbers are read from text and turned into text. The tests
// share no state and can run in any order. Most of them take their cases from a _data method of
// the same name, which fills the columns that the test fetches. The fast conversions are measured
// against the slower way through the texts of a record.
class TestRecords : public QObject
{
    Q_OBJECT

private slots:
    void byteLayout();
    void roundTrip_data();
    void roundTrip();
    void canonicalBytes_data();
    void canonicalBytes();
    void strToInt_data();
    void strToInt();
    void intToStr_data();
    void intToStr();
};

void TestRecords::byteLayout()
{
    TElem e;
    e.MakeModel.setText("Opel");
    // All four bytes differ, so a wrong byte order shows: the lowest byte comes first and the file
    // holds 04 03 02 01. In the same way -2 is stored as fe ff ff ff.
    e.Horsepower = 0x01020304;
    e.Weight = -2;
    e.Colour.setText("piros");
    e.Plate.setText("ABC-123");
    // Filled with a byte that is not expected anywhere, so any place that toBytes leaves unwritten
    // shows up in the comparison.
    QByteArray bytes(TElem::Size, '\xAA');
    e.toBytes(bytes.data());

    // A text is a length byte followed by its characters, at 0, 40 and 48, and the two numbers
    // stand at 32 and 36. Everything else has to be zero: the unused ends of the texts and byte 31
    // between the make and the first number.
    QByteArray expected(TElem::Size, '\0');
    expected[0] = 4;
    expected.replace(1, 4, "Opel");
    expected.replace(32, 4, QByteArray::fromHex("04030201"));
    expected.replace(36, 4, QByteArray::fromHex("feffffff"));
    expected[40] = 5;
    expected.replace(41, 5, "piros");
    expected[48] = 7;
    expected.replace(49, 7, "ABC-123");
    QCOMPARE(bytes.toHex(' '), expected.toHex(' '));

    const TElem back = TElem::fromBytes(bytes.constData());
    QCOMPARE(back.Horsepower, 0x01020304);
    QCOMPARE(back.Weight, -2);
    QCOMPARE(back.Plate.text(), QByteArrayView("ABC-123"));
}

void TestRecords::roundTrip_data()
{
    QTest::addColumn<QByteArray>("makeModel");
    QTest::addColumn<QByteArray>("storedMakeModel");
    QTest::addColumn<QByteArray>("colour");

    const QByteArray accented = codepage::fromUnicode(u"Škoda Octavia ő ű");
    QTest::addRow("accented") << accented << accented << codepage::fromUnicode(u"fehér");
    // The sizes are given because a literal would otherwise end at its zero byte. A zero counts as
    // an ordinary character here, and all nine bytes have to come back.
    QTest::addRow("zero byte") << QByteArray("Lada\0Niva", 9) << QByteArray("Lada\0Niva", 9)
                               << QByteArray("k\0k", 3);
    const QByteArray long31 = "Mercedes-Benz E 220 CDI Avantga";
    // Guards the case itself: with a shorter text nothing would be cut and the row below would
    // prove nothing.
    QCOMPARE(long31.size(), 31);
    QTest::addRow("31 characters cut to 30")
        << long31 << long31.left(30) << QByteArray("feketeszurke");
}

void TestRecords::roundTrip()
{
    QFETCH(QByteArray, makeModel);
    QFETCH(QByteArray, storedMakeModel);
    QFETCH(QByteArray, colour);

    QTemporaryDir dir;
    const QString name = dir.filePath("cars");
    TElem e;
    e.MakeModel.setText(makeModel);
    // The two ends of the range, in which a wrong sign or a lost byte would show.
    e.Horsepower = std::numeric_limits<std::int32_t>::min();
    e.Weight = std::numeric_limits<std::int32_t>::max();
    e.Colour.setText(colour);
    e.Plate.setText("XY-99");

    CarFile out;
    out.assign(name);
    out.rewrite();
    out.write(e);
    // A default record follows the first, which shows that it is stored as empty and that reading
    // moves on by exactly one record.
    out.write(TElem());
    out.close();

    CarFile in;
    in.assign(name);
    in.reset();
    // The size is counted in records, not in bytes.
    QCOMPARE(in.fileSize(), 2);
    const TElem back = in.read();
    const TElem empty = in.read();
    in.close();

    QCOMPARE(back.MakeModel.text().toByteArray(), storedMakeModel);
    QCOMPARE(back.Horsepower, e.Horsepower);
    QCOMPARE(back.Weight, e.Weight);
    // The colour holds 7 characters, so "feketeszurke" comes back as "feketes". Shorter colours
    // are unchanged by left(7).
    QCOMPARE(back.Colour.text().toByteArray(), colour.left(7));
    QCOMPARE(back.Plate.text().toByteArray(), QByteArray("XY-99"));
    QCOMPARE(empty.MakeModel.length, 0);
    QCOMPARE(empty.Horsepower, 0);
}

void TestRecords::canonicalBytes_data()
{
    // Records as a file may hold them, each with junk wherever it can be.
    QTest::addColumn<QByteArray>("stored");
    const auto record = [](int makeLength, QByteArray make, int colourLength, QByteArray colour,
                           int plateLength, QByteArray plate) {
        // Every byte not set below stays as junk, so whatever follows a text up to its capacity is
        // not zero.
        QByteArray bytes(TElem::Size, '\xA5');
        bytes[0] = char(makeLength);
        bytes.replace(1, make.size(), make);
        // Lowest byte first, these are 0x80000001 and 0xFFFFFF02, that is -2147483647 and -254.
        // Both are negative, so the minus sign has to survive the way through the text.
        bytes.replace(32, 8, QByteArray::fromHex("0100008002ffffff"));
        bytes[40] = char(colourLength);
        // As many bytes are replaced as are put in, so the fields behind do not move.
        bytes.replace(41, colour.size(), colour);
        bytes[48] = char(plateLength);
        bytes.replace(49, plate.size(), plate);
        return bytes;
    };
    const QByteArray full(30, 'W');
    QTest::addRow("plain") << record(4, "Lada", 5, "piros", 6, "ABC-12");
    QTest::addRow("empty texts") << record(0, "", 0, "", 0, "");
    QTest::addRow("whole capacity") << record(30, full, 7, "fekete!", 7, "XY-9999");
    // Length bytes one past the capacity, and the largest a byte can hold.
    QTest::addRow("lengths past the capacity") << record(31, full, 8, "feketes", 255, "XY-9999");
    // A row shows "Lada" and "k" here. The plate starts with a zero byte, so it is shown as empty
    // although its length is 7.
    QTest::addRow("zero inside") << record(9, QByteArray("Lada\0Niva", 9), 3, QByteArray("k\0k", 3),
                                           7, QByteArray("\0BC", 3));
    // The zero is the last character within the length, so the make is shown as 29 letters and the
    // colour as "fekete". The plate has length 7 but only six bytes given, so its last character
    // is junk that belongs to the text.
    QTest::addRow("zero in the last place")
        << record(30, full.left(29) + '\0', 7, QByteArray("fekete\0", 7), 7, "XY-999");
    // The length ends the text before the zero does: the make is "Ope", and both the "l" and the
    // zero behind it have to be ignored.
    QTest::addRow("zero just past the length")
        << record(3, QByteArray("Opel\0", 5), 2, QByteArray("ab\0", 3), 1, "A");
    QRandomGenerator random(56);
    for (int i = 0; i < 200; ++i) {
        QByteArray bytes(TElem::Size, '\0');
        for (char &byte : bytes) {
            // A quarter of the bytes are zeros, a quarter ones and the rest anything, so zeros
            // often stand next to the smallest byte that is not zero.
            const quint32 r = random.bounded(4);
            byte = char(r == 0 ? 0 : r == 1 ? 1 : random.bounded(256));
        }
        // Comes after the fill, since it overwrites the length bytes. One in three may be any
        // byte, past the capacity too; the others fit.
        for (const auto &[at, capacity] : {std::pair{0, 30}, {40, 7}, {48, 7}})
            bytes[at] =
                char(random.bounded(3) == 0 ? random.bounded(256) : random.bounded(capacity + 1));
        QTest::addRow("random %d", i) << bytes;
    }
}

// What a save writes for a loaded record: the record that its texts, as a
// row shows them, convert to.
void TestRecords::canonicalBytes()
{
    QFETCH(QByteArray, stored);
    const TElem record = TElem::fromBytes(stored.constData());
    const cartexts::RecordTexts texts(record);
    // These views point into texts, which therefore has to live until fromTexts has used them
    // below.
    std::array<QByteArrayView, cartexts::Columns> shown;
    for (int c = 0; c < cartexts::Columns; ++c) {
        const QByteArrayView text = texts.cells()[size_t(c)];
        const qsizetype zero = text.indexOf('\0');
        shown[size_t(c)] = zero < 0 ? text : text.first(zero);
    }
    QByteArray expected(TElem::Size, '\0');
    cartexts::fromTexts(shown).toBytes(expected.data());

    // Two records in a row, so that the second is read at an odd place.
    const QByteArray two = stored + stored;
    // The fill differs from what an empty place must hold, so a byte that is skipped is noticed in
    // either record.
    QByteArray straight(2 * TElem::Size, '\xEE');
    cartexts::canonicalBytes(two.constData(), straight.data(), 2);
    QCOMPARE(straight.first(TElem::Size).toHex(' '), expected.toHex(' '));
    QCOMPARE(straight.last(TElem::Size).toHex(' '), expected.toHex(' '));
    // The variant for one record has to give the same bytes as the one that takes a count.
    QByteArray byWords(TElem::Size, '\xEE');
    cartexts::canonicalBytesByWords(stored.constData(), byWords.data());
    QCOMPARE(byWords.toHex(' '), expected.toHex(' '));
}

void TestRecords::strToInt_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("accepted");
    // For refused texts the 0 is only a filler and is not compared.
    QTest::addColumn<int>("value");

    QTest::addRow("plain") << QByteArray("42") << true << 42;
    QTest::addRow("leading blank") << QByteArray(" 42") << true << 42;
    QTest::addRow("leading tab and blanks") << QByteArray("\t  42") << true << 42;
    // Blanks and tabs are accepted in front of a number but not behind it.
    QTest::addRow("trailing blank") << QByteArray("42 ") << false << 0;
    QTest::addRow("plus") << QByteArray("+7") << true << 7;
    QTest::addRow("minus zero") << QByteArray("-0") << true << 0;
    QTest::addRow("leading zeros") << QByteArray("007") << true << 7;
    QTest::addRow("dollar hex") << QByteArray("$2A") << true << 42;
    QTest::addRow("0x hex") << QByteArray("0x2A") << true << 42;
    QTest::addRow("0X mixed case") << QByteArray("0X2a") << true << 42;
    QTest::addRow("binary") << QByteArray("%101") << true << 5;
    QTest::addRow("octal") << QByteArray("&17") << true << 15;
    QTest::addRow("octal digit 8") << QByteArray("&18") << false << 0;
    QTest::addRow("binary digit 2") << QByteArray("%12") << false << 0;
    QTest::addRow("lone dollar") << QByteArray("$") << false << 0;
    QTest::addRow("lone 0x") << QByteArray("0x") << false << 0;
    QTest::addRow("lone sign") << QByteArray("-") << false << 0;
    QTest::addRow("empty") << QByteArray("") << false << 0;
    QTest::addRow("blank only") << QByteArray("  ") << false << 0;
    QTest::addRow("blank after sign") << QByteArray("- 5") << false << 0;
    QTest::addRow("two signs") << QByteArray("+-5") << false << 0;
    QTest::addRow("letters") << QByteArray("abc") << false << 0;
    // Nine digits and fewer take a short way; the rules are the same.
    QTest::addRow("nine digits") << QByteArray("999999999") << true << 999999999;
    QTest::addRow("nine digits, one a letter") << QByteArray("99999999a") << false << 0;
    // The size of 9 keeps the zero byte, which must be refused like any other character that is
    // not a digit.
    QTest::addRow("nine digits, one a zero byte") << QByteArray("9999\0"
                                                                "9999",
                                                                9)
                                                  << false << 0;
    // The same kind of number with one digit more than the short way takes.
    QTest::addRow("ten digits of leading zeros") << QByteArray("0000000042") << true << 42;
    QTest::addRow("one digit") << QByteArray("8") << true << 8;
    // The colon comes right after 9 in ASCII, so it would pass a digit check whose upper bound is
    // one too high.
    QTest::addRow("a digit then a colon") << QByteArray("8:") << false << 0;
    QTest::addRow("max") << QByteArray("2147483647") << true << 2147483647;
    // The value is written as a long long because 2147483648 does not fit an int before the minus
    // is applied.
    QTest::addRow("min") << QByteArray("-2147483648") << true << int(-2147483648LL);
    QTest::addRow("max + 1") << QByteArray("2147483648") << false << 0;
    QTest::addRow("plus max + 1") << QByteArray("+2147483648") << false << 0;
    QTest::addRow("min - 1") << QByteArray("-2147483649") << false << 0;
    QTest::addRow("huge decimal") << QByteArray("99999999999999999999") << false << 0;
    // Hex, binary and octal texts may fill all 32 bits and are then taken as a bit pattern:
    // 4294967295 becomes -1. The decimal 2147483648 is refused, while 0x80000000 is accepted.
    QTest::addRow("hex pattern") << QByteArray("$FFFFFFFF") << true << -1;
    // The sign is applied after the pattern is read, so this is the negative of -1.
    QTest::addRow("negated hex pattern") << QByteArray("-$FFFFFFFF") << true << 1;
    QTest::addRow("hex sign bit") << QByteArray("0x80000000") << true << int(-2147483648LL);
    QTest::addRow("hex too big") << QByteArray("$100000000") << false << 0;
    // Eleven digits, but the value decides and not their number.
    QTest::addRow("hex leading zeros") << QByteArray("$000000000FF") << true << 255;
    QTest::addRow("binary 32 ones") << QByteArray("%" + QByteArray(32, '1')) << true << -1;
    // A one and 32 zeros make 2 to the power of 32, the first value that no longer fits.
    QTest::addRow("binary 33 digits") << QByteArray("%1" + QByteArray(32, '0')) << false << 0;
    QTest::addRow("octal max") << QByteArray("&37777777777") << true << -1;
    // The length limit counts characters, whatever the value: 255 are accepted and 256 refused,
    // though both texts say 9.
    QTest::addRow("255 characters") << QByteArray(QByteArray(254, '0') + "9") << true << 9;
    QTest::addRow("256 characters") << QByteArray(QByteArray(255, '0') + "9") << false << 0;
    // The literal is in two parts because \02 written together would be a single character.
    QTest::addRow("zero byte inside") << QByteArray("4\0"
                                                    "2",
                                                    3)
                                      << false << 0;
}

void TestRecords::strToInt()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, accepted);
    QFETCH(int, value);

    if (accepted) {
        QCOMPARE(StrToInt(text), value);
        return;
    }
    try {
        StrToInt(text);
        // Reached only if StrToInt returned without raising.
        QFAIL("accepted");
    } catch (const EConvertError &e) {
        // The message has to quote the refused text unchanged, with its blanks: "42 " keeps the
        // one at its end.
        QCOMPARE(e.message(),
                 QStringLiteral("\"%1\" is an invalid integer").arg(QString::fromLatin1(text)));
    }
}

void TestRecords::intToStr_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QByteArray>("text");
    QTest::addRow("zero") << 0 << QByteArray("0");
    QTest::addRow("positive") << 1234567 << QByteArray("1234567");
    QTest::addRow("negative") << -42 << QByteArray("-42");
    // The smallest value has no positive counterpart in an int, so its digits cannot be had by
    // just negating it.
    QTest::addRow("min") << int(-2147483648LL) << QByteArray("-2147483648");
}

void TestRecords::intToStr()
{
    QFETCH(int, value);
    QFETCH(QByteArray, text);
    QCOMPARE(IntToStr(value), text);
    // The text is read back as well, so the two conversions have to undo each other.
    QCOMPARE(StrToInt(text), value);
}

// These tests show nothing on screen, so an application without a GUI is enough.
QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
