/*
 * Checks the text helpers: cutting a semicolon-separated line into words, turning a text into an
 * optional 16-bit integer, and converting between Unicode and the single-byte code page 1251,
 * including upper case. Most tests are table driven: a data function declares typed columns and
 * streams rows in that column order, and the test function of the same name runs once per row and
 * fetches the columns by name. Failures are part of the contract too: a bad number must throw a
 * CitymapError with an exact message, and a text that does not fit the code page must yield no
 * bytes.
 */
#include "citymaperror.h"
#include "conversion.h"
#include "cp1251.h"
#include "words.h"

#include <QTest>

#include <vector>

// Qt Test finds the tests through the meta-object: it calls each private slot and feeds it from
// the slot with the same name plus "_data". Renaming one of a pair without the other breaks that
// link.
class tst_Conversion : public QObject
{
    Q_OBJECT
private slots:
    void wordExtraction_data();
    void wordExtraction();
    void smallInt_data();
    void smallInt();
    void smallIntError_data();
    void smallIntError();
    void cp1251RoundTrip();
    void cp1251Decode_data();
    void cp1251Decode();
    void cp1251Unencodable_data();
    void cp1251Unencodable();
    void cp1251Upper_data();
    void cp1251Upper();
};

void tst_Conversion::wordExtraction_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("word");

    // Words count from 1, and asking past the last one gives an empty word, not an error.
    QTest::newRow("first") << "1;10;А;3" << 1 << "1";
    QTest::newRow("middle") << "1;10;А;3" << 3 << "А";
    QTest::newRow("last") << "1;10;А;3" << 4 << "3";
    QTest::newRow("past the last") << "1;10;А;3" << 5 << "";
    // A run of delimiters acts as one, so "7;;Б;2" holds three words: 7, Б and 2. An empty field
    // therefore shifts the numbers of the words behind it.
    QTest::newRow("empty field collapses: 2nd") << "7;;Б;2" << 2 << "Б";
    QTest::newRow("empty field collapses: 3rd") << "7;;Б;2" << 3 << "2";
    QTest::newRow("empty field collapses: no 4th") << "7;;Б;2" << 4 << "";
    QTest::newRow("leading delimiters skipped") << ";;;1;1 Мая пл." << 1 << "1";
    QTest::newRow("leading delimiters, 2nd") << ";;;1;1 Мая пл." << 2 << "1 Мая пл.";
    QTest::newRow("trailing delimiters") << "1;name;;" << 2 << "name";
    QTest::newRow("trailing delimiters, no 3rd") << "1;name;;" << 3 << "";
    // Only the semicolon separates; blanks around a word are kept, not trimmed.
    QTest::newRow("blanks belong to the word") << " 1 ; a b " << 2 << " a b ";
    QTest::newRow("no delimiter") << "abc" << 1 << "abc";
    QTest::newRow("empty line") << "" << 1 << "";
    QTest::newRow("only delimiters") << ";;;" << 1 << "";
    QTest::newRow("word 0") << "a;b" << 0 << "";
    QTest::newRow("negative word") << "a;b" << -1 << "";
    QTest::newRow("other delimiters are text") << "a,b\tc;d" << 1 << "a,b\tc";
}

void tst_Conversion::wordExtraction()
{
    QFETCH(QString, line);
    QFETCH(int, n);
    // The word is turned into a QString because QTEST compares it with the "word" column, which
    // has that type.
    QTEST(Words::extract(n, line).toString(), "word");
    // extractFirst() gives the same words 1..n.
    if (n >= 1) {
        // The slots start as "unset" so that one left unwritten by extractFirst() fails the
        // comparison. For "1;10;А;3" with n = 5 the fifth slot must be overwritten with an empty
        // word. The guard on n also keeps -1 from becoming a huge size_t.
        std::vector<QStringView> words(size_t(n), QStringView(u"unset"));
        Words::extractFirst(line, words.data(), n);
        for (int i = 1; i <= n; ++i)
            QCOMPARE(words[size_t(i - 1)], Words::extract(i, line));
    }
}

void tst_Conversion::smallInt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("hasValue");
    QTest::addColumn<int>("value");

    // An empty text is a valid input without a value; the 0 in this row is a filler that the test
    // does not compare.
    QTest::newRow("empty text: no value") << "" << false << 0;
    QTest::newRow("decimal") << "2226" << true << 2226;
    QTest::newRow("zero") << "0" << true << 0;
    QTest::newRow("minus zero") << "-0" << true << 0;
    QTest::newRow("leading zeros") << "00012" << true << 12;
    QTest::newRow("plus sign") << "+12" << true << 12;
    QTest::newRow("minus sign") << "-12" << true << -12;
    QTest::newRow("leading blanks") << "   12" << true << 12;
    QTest::newRow("blanks before sign") << "  -12" << true << -12;
    QTest::newRow("five digits") << "12345" << true << 12345;
    QTest::newRow("maximum") << "32767" << true << 32767;
    QTest::newRow("minimum") << "-32768" << true << -32768;
    QTest::newRow("hex $") << "$1F" << true << 31;
    QTest::newRow("hex x") << "x1f" << true << 31;
    QTest::newRow("hex X") << "X1F" << true << 31;
    QTest::newRow("hex 0x") << "0x1F" << true << 31;
    QTest::newRow("hex 0X") << "0X1f" << true << 31;
    // The sign stands before the hex prefix: -$10 is -(1 * 16 + 0) = -16.
    QTest::newRow("hex after minus") << "-$10" << true << -16;
    QTest::newRow("hex after plus") << "+0x1F" << true << 31;
    QTest::newRow("hex maximum") << "$7FFF" << true << 32767;
    // 8000 hex is 32768, one above the maximum, so the range can only be judged after the sign is
    // applied.
    QTest::newRow("hex minimum") << "-$8000" << true << -32768;
    // The number of digits sets no limit, only the value does.
    QTest::newRow("hex leading zeros") << "$0000000A" << true << 10;
    QTest::newRow("hex 0x0") << "0x0" << true << 0;
}

void tst_Conversion::smallInt()
{
    QFETCH(QString, text);
    QFETCH(bool, hasValue);
    QFETCH(int, value);

    const std::optional<qint16> result = textToSmallInt(text, "UniKey");
    QCOMPARE(result.has_value(), hasValue);
    // Reading an empty optional is undefined, so the value is compared only where the row promises
    // one.
    if (hasValue)
        QCOMPARE(int(*result), value);
}

void tst_Conversion::smallIntError_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("message");

    // This message quotes the input exactly as given, blanks and control characters included.
    // Passing both values in one arg() call keeps a % sign in the text from being taken for a
    // placeholder.
    auto invalid = [](const QString &text, const QString &field) {
        return QString("'%1' - неверное целое значение для поля '%2'").arg(text, field);
    };
    // This message carries the parsed number, not the input text, so the rows below spell out how
    // the number is formatted.
    auto range = [](const QString &number, const QString &field) {
        return QString("%1 - неверное значение для поля '%2'. Разрешенный диапазон - от -32768 до 32767")
            .arg(number, field);
    };

    QTest::newRow("letter after digits") << "12a"
                                         << "UniKey" << invalid("12a", "UniKey");
    QTest::newRow("word") << "abc"
                          << "PictNum" << invalid("abc", "PictNum");
    QTest::newRow("trailing blank") << "12 "
                                    << "Kvadrat" << invalid("12 ", "Kvadrat");
    // Unlike the empty text, which simply has no value, blanks alone are an error.
    QTest::newRow("only blanks") << "   "
                                 << "UniKey" << invalid("   ", "UniKey");
    QTest::newRow("blank after sign") << "- 5"
                                      << "UniKey" << invalid("- 5", "UniKey");
    QTest::newRow("tab is not a blank") << "\t5"
                                        << "UniKey" << invalid("\t5", "UniKey");
    QTest::newRow("sign alone") << "-"
                                << "UniKey" << invalid("-", "UniKey");
    QTest::newRow("two signs") << "--5"
                               << "UniKey" << invalid("--5", "UniKey");
    QTest::newRow("$ alone") << "$"
                             << "UniKey" << invalid("$", "UniKey");
    QTest::newRow("0x alone") << "0x"
                              << "UniKey" << invalid("0x", "UniKey");
    QTest::newRow("x alone") << "x"
                             << "UniKey" << invalid("x", "UniKey");
    QTest::newRow("sign after prefix") << "$-5"
                                       << "UniKey" << invalid("$-5", "UniKey");
    // Hex digits count only after a prefix; 1F without one is not a number.
    QTest::newRow("hex digit in decimal") << "1F"
                                          << "UniKey" << invalid("1F", "UniKey");
    QTest::newRow("bad hex digit") << "$1G"
                                   << "UniKey" << invalid("$1G", "UniKey");
    QTest::newRow("decimal point") << "1.5"
                                   << "UniKey" << invalid("1.5", "UniKey");
    QTest::newRow("exponent") << "1e3"
                              << "UniKey" << invalid("1e3", "UniKey");
    QTest::newRow("non-ASCII digit") << u"١٢"_qs << "UniKey" << invalid(u"١٢"_qs, "UniKey");
    QTest::newRow("cyrillic letter") << "А"
                                     << "Letter" << invalid("А", "Letter");
    QTest::newRow("carriage return") << "5\r"
                                     << "Kvadrat" << invalid("5\r", "Kvadrat");
    // 400 nines exceed the largest double, about 1.8e308, and are reported as invalid rather than
    // out of range. The row with twenty nines still fits a double and gets the range message.
    QTest::newRow("beyond any double")
        << QString(400, u'9') << "UniKey" << invalid(QString(400, u'9'), "UniKey");

    QTest::newRow("just above") << "32768"
                                << "UniKey" << range("32768", "UniKey");
    QTest::newRow("just below") << "-32769"
                                << "UniKey" << range("-32769", "UniKey");
    QTest::newRow("40000") << "40000"
                           << "PictNum" << range("40000", "PictNum");
    // %g keeps six significant digits and switches to an exponent from a million on: 1000000
    // prints as 1e+06, and 1234567 as 1.23457e+06.
    QTest::newRow("million: %g exponent") << "1000000"
                                          << "UniKey" << range("1e+06", "UniKey");
    QTest::newRow("%g rounds to 6 digits") << "1234567"
                                           << "UniKey" << range("1.23457e+06", "UniKey");
    QTest::newRow("huge, no overflow") << "99999999999999999999"
                                       << "UniKey" << range("1e+20", "UniKey");
    // FFFF hex is 65535 and must not wrap to -1; the message shows it in decimal.
    QTest::newRow("hex out of range") << "$FFFF"
                                      << "UniKey" << range("65535", "UniKey");
    QTest::newRow("negative hex out of range") << "-0x8001"
                                               << "UniKey" << range("-32769", "UniKey");
    // Leading blanks are accepted, so they are gone from the number in the range message.
    QTest::newRow("leading blanks kept out") << "  40000"
                                             << "UniKey" << range("40000", "UniKey");
}

void tst_Conversion::smallIntError()
{
    QFETCH(QString, text);
    QFETCH(QString, field);
    QFETCH(QString, message);

    // QFAIL is reached only when the call returns normally, so a missing exception fails the row
    // instead of passing unnoticed.
    try {
        textToSmallInt(text, field);
        QFAIL("no error");
    } catch (const CitymapError &e) {
        QCOMPARE(e.message(), message);
    }
}

void tst_Conversion::cp1251RoundTrip()
{
    QByteArray all(256, Qt::Uninitialized);
    for (int i = 0; i < 256; ++i)
        all[i] = char(i);
    const QString text = Cp1251::decode(all);
    QCOMPARE(text.size(), 256);
    // 256 characters and no surrogates mean that every byte maps to one whole UTF-16 unit.
    for (int i = 0; i < 256; ++i)
        QVERIFY2(!text[i].isSurrogate(), qPrintable(QString::number(i)));
    // Getting all bytes back also proves that no two bytes decode to the same character, since
    // encode() could then return only one of them.
    QCOMPARE(Cp1251::encode(text), std::optional<QByteArray>(all));
}

void tst_Conversion::cp1251Decode_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("ascii") << QByteArray("1;10;A;3") << "1;10;A;3";
    QTest::newRow("row letters") << QByteArray("\xC0\xC1\xC2") << "АБВ";
    QTest::newRow("last letters") << QByteArray("\xDF\xE0\xFF") << "Яая";
    QTest::newRow("yo") << QByteArray("\xA8\xB8") << "Ёё";
    QTest::newRow("ukrainian and belarusian")
        << QByteArray("\xAA\xBA\xB2\xB3\xAF\xBF\xA1\xA2\xA5\xB4") << "ЄєІіЇїЎўҐґ";
    QTest::newRow("punctuation") << QByteArray("\x96\x97\xAB\xBB\xB9\x85") << "–—«»№…";
    QTest::newRow("euro and nbsp") << QByteArray("\x88\xA0") << u"€\u00A0"_qs;
    QTest::newRow("serbian") << QByteArray("\x80\x90\x8A\x9A") << "ЂђЉљ";
    // The length is given because the constructor would otherwise stop at the NUL and keep only
    // "a".
    QTest::newRow("nul") << QByteArray("a\0b", 3) << QString(u"a\0b"_qs);
}

void tst_Conversion::cp1251Decode()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(Cp1251::decode(bytes), text);
    QCOMPARE(Cp1251::encode(text), std::optional<QByteArray>(bytes));
}

void tst_Conversion::cp1251Unencodable_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("latin-1 letter") << "é";
    QTest::newRow("greek") << "Ω";
    QTest::newRow("cjk") << "中";
    QTest::newRow("emoji") << u"\U0001F600"_qs;
    // A single character outside the code page fails the whole text; nothing is dropped or
    // replaced.
    QTest::newRow("one bad among good") << "Мая ул.ß";
    QTest::newRow("unassigned latin") << u"\u0081"_qs;
}

void tst_Conversion::cp1251Unencodable()
{
    QFETCH(QString, text);
    QCOMPARE(Cp1251::encode(text), std::nullopt);
}

void tst_Conversion::cp1251Upper_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("upper");

    QTest::newRow("latin") << QByteArray("abz AZ 09;.") << QByteArray("ABZ AZ 09;.");
    // These letters lie 20 hex above their capitals: EC becomes CC.
    QTest::newRow("cyrillic") << QByteArray("\xEC\xE0\xFF") << QByteArray("\xCC\xC0\xDF"); // мая -> МАЯ
    QTest::newRow("already upper") << QByteArray("\xCC\xC0\xDF") << QByteArray("\xCC\xC0\xDF");
    QTest::newRow("yo") << QByteArray("\xB8") << QByteArray("\xA8");
    QTest::newRow("i and yi") << QByteArray("\xB3\xBF") << QByteArray("\xB2\xAF");
    QTest::newRow("short u and ghe upturn") << QByteArray("\xA2\xB4") << QByteArray("\xA1\xA5");
    // The distance to the capital varies here: 90 to 80 is 10 hex, 83 to 81 is 2, BE to BD is 1.
    // One fixed offset cannot serve all letters.
    QTest::newRow("serbian") << QByteArray("\x90\x9A\x9C\x9E\x9F\x83\xBC\xBE\xBA")
                             << QByteArray("\x80\x8A\x8C\x8E\x8F\x81\xA3\xBD\xAA");
    // The upper case of micro is Greek capital mu, which the code page lacks: the byte stays.
    QTest::newRow("micro stays") << QByteArray("\xB5") << QByteArray("\xB5");
    QTest::newRow("symbols stay") << QByteArray("\xB9\xA0\x96") << QByteArray("\xB9\xA0\x96");
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void tst_Conversion::cp1251Upper()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, upper);
    QCOMPARE(Cp1251::upper(bytes), upper);
    // The single-byte overload must agree with the array one. The casts to uchar matter because
    // char may be signed, which makes bytes above 7F negative. Both columns of a row have the same
    // length, so upper[i] stays in range.
    for (int i = 0; i < bytes.size(); ++i)
        QCOMPARE(Cp1251::upper(uchar(bytes[i])), uchar(upper[i]));
}

// The guiless main creates no GUI application, which these tests do not need. The moc file is
// included below because the Q_OBJECT class is defined in a source file, not a header.
QTEST_GUILESS_MAIN(tst_Conversion)
#include "tst_conversion.moc"
