#include "gazetteercheck.h"

#include "gazetteer.h"
#include "mapcell.h"
#include "words.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QVarLengthArray>

#include <algorithm>
#include <numeric>

namespace {

constexpr int MaxNameLength = 29;
constexpr int SheetCount = 30;
constexpr int ColumnCount = 4;

/// How much of a long text a message quotes.
constexpr qsizetype QuotedLength = 40;
/// How many line numbers a message lists before it only counts the rest.
constexpr int ListedLines = 5;

/// Control characters, and U+0098, which the byte 0x98 (unassigned in Windows-1251) decodes to.
/// A tab is text.
bool isNotText(QChar c)
{
    const char16_t u = c.unicode();
    return (u < 0x20 && u != u'\t') || (u >= 0x7f && u <= 0x9f);
}

QString hexByte(char16_t u)
{
    return QStringLiteral("0x%1").arg(uint(u), 2, 16, QChar(u'0'));
}

/// `text` with each character that is not text written as \xNN, so that a report never carries
/// control characters to a terminal.
QString printable(const QString &text)
{
    if (std::none_of(text.cbegin(), text.cend(), isNotText))
        return text;
    QString shown;
    shown.reserve(text.size() + 16);
    for (const QChar c : text) {
        if (isNotText(c))
            shown += QStringLiteral("\\x%1").arg(uint(c.unicode()), 2, 16, QChar(u'0'));
        else
            shown += c;
    }
    return shown;
}

QString cut(QStringView text)
{
    return text.size() > QuotedLength ? text.first(QuotedLength).toString() + u'…' : text.toString();
}

QString lengthNote(QStringView text)
{
    return QStringLiteral(" (%1 characters)").arg(text.size());
}

/// A conversion message quotes the word that failed as '<word>': a long word is cut there.
QString readableLoadMessage(QString message, QStringView line, int wordCount)
{
    QVarLengthArray<QStringView, 8> words(wordCount);
    Words::extractFirst(line, words.data(), wordCount);
    for (const QStringView word : words) {
        if (word.size() <= QuotedLength)
            continue;
        const qsizetype at = message.indexOf(word);
        if (at > 0 && at + word.size() < message.size() && message[at - 1] == u'\'' &&
            message[at + word.size()] == u'\'')
            message = message.first(at) + cut(word) + u'\'' + lengthNote(word) +
                      message.sliced(at + word.size() + 1);
    }
    return message;
}

/// `path` as one word for a POSIX shell.
QString shellWord(const QString &path)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./+:=@%,-]+$"));
    if (plain.match(path).hasMatch())
        return path;
    QString word = path;
    word.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + word + u'\'';
}

/// Where the hint suggests to write the converted file: beside it, "-cp1251" added to its name.
QString convertedPath(const QString &path)
{
    const QFileInfo info(path);
    QString name = info.completeBaseName() + QStringLiteral("-cp1251");
    if (!info.suffix().isEmpty())
        name += u'.' + info.suffix();
    return info.path() == QStringLiteral(".") && !path.startsWith(QStringLiteral("./"))
               ? name
               : info.path() + u'/' + name;
}

/// Whether `bytes` are well-formed UTF-8 with at least one character outside ASCII. Windows-1251
/// text with Cyrillic in it practically never is: its letters are mostly lead bytes of UTF-8
/// sequences not followed by continuation bytes.
bool isUtf8Text(QByteArrayView bytes, bool *nonAscii)
{
    // A byte-order mark counts as a character, as every other one does.
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString text = utf8(bytes);
    *nonAscii = text.size() < bytes.size();
    return !utf8.hasError();
}

/// Why `bytes` are not Windows-1251 text at all, with the command that converts them; empty
/// when they are (single bad bytes are then reported on their lines).
QString notTextReason(QByteArrayView bytes, const QString &path)
{
    const QString from = shellWord(path);
    const QString to = shellWord(convertedPath(path));
    const auto iconv = [&](const QString &encoding, const QString &what) {
        return QStringLiteral("%1, not Windows-1251: convert it with iconv -f %2 -t CP1251 %3 > %4")
            .arg(what, encoding, from, to);
    };
    bool nonAscii = false;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        if (isUtf8Text(bytes.sliced(3), &nonAscii))
            return QStringLiteral("UTF-8 text with a byte-order mark, not Windows-1251: convert it with "
                                  "tail -c +4 %1 | iconv -f UTF-8 -t CP1251 > %2")
                .arg(from, to);
        return QStringLiteral("starts with a UTF-8 byte-order mark, which is not Windows-1251 text: remove "
                              "it with tail -c +4 %1 > %2")
            .arg(from, to);
    }
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return iconv(QStringLiteral("UTF-16"), QStringLiteral("UTF-16 text with a byte-order mark"));
    if (isUtf8Text(bytes, &nonAscii) && nonAscii)
        return iconv(QStringLiteral("UTF-8"), QStringLiteral("UTF-8 text"));

    // NUL bytes on a few lines are damage to those lines; on most lines, the file is no
    // single-byte text: UTF-16 when they keep to every other byte, binary otherwise.
    qsizetype lines = 0;
    qsizetype linesWithNul = 0;
    qsizetype nulsAtEven = 0;
    qsizetype nulsAtOdd = 0;
    bool nulOnLine = false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\0') {
            (i % 2 == 0 ? nulsAtEven : nulsAtOdd) += 1;
            nulOnLine = true;
        } else if (c == '\n') {
            ++lines;
            linesWithNul += nulOnLine;
            nulOnLine = false;
        }
    }
    if (!bytes.isEmpty() && !bytes.endsWith('\n')) {
        ++lines;
        linesWithNul += nulOnLine;
    }
    if (linesWithNul * 2 <= lines)
        return QString();
    const qsizetype nuls = nulsAtEven + nulsAtOdd;
    if (nulsAtOdd * 10 >= nuls * 9)
        return iconv(QStringLiteral("UTF-16LE"), QStringLiteral("UTF-16LE text"));
    if (nulsAtEven * 10 >= nuls * 9)
        return iconv(QStringLiteral("UTF-16BE"), QStringLiteral("UTF-16BE text"));
    return QStringLiteral("NUL bytes on %1 of its %2 lines: not a text file").arg(linesWithNul).arg(lines);
}

} // namespace

GazetteerCheck::Source GazetteerCheck::Source::fromFile(const QString &path)
{
    const QByteArray bytes = Gazetteer::fileBytes(path);
    Source source;
    source.fileName = path;
    source.notText = notTextReason(bytes, path);
    if (source.notText.isEmpty())
        source.lines = SourceLines::fromCp1251(bytes);
    return source;
}

QString GazetteerCheck::quoted(QStringView text, bool withLength)
{
    QString q = u'"' + cut(text) + u'"';
    if (withLength && text.size() > QuotedLength)
        q += lengthNote(text);
    return q;
}

GazetteerCheck::GazetteerCheck(Source streets, Source links)
    : m_streetSource(std::move(streets)), m_linkSource(std::move(links)),
      m_streets(Gazetteer::streetFields()),
      m_links(Gazetteer::linkFields()), m_files{m_streetSource.fileName, m_linkSource.fileName},
      m_violations(2)
{
}

void GazetteerCheck::addViolation(const QString &fileName, int line, const QString &text)
{
    qsizetype file = m_files.indexOf(fileName);
    if (file < 0) {
        file = m_files.size();
        m_files.append(fileName);
        m_violations.emplace_back();
    }
    m_violations[size_t(file)].push_back({line, text});
}

qsizetype GazetteerCheck::violationCount() const
{
    qsizetype count = m_notText.size();
    for (const auto &file : m_violations)
        count += qsizetype(file.size());
    return count;
}

void GazetteerCheck::report(const std::function<void(const QString &)> &write) const
{
    for (const QString &line : m_notText)
        write(printable(line));
    for (const QString &line : m_summary)
        write(printable(line));
    write(QStringLiteral("violations: %1").arg(violationCount()));
    for (size_t f = 0; f < m_violations.size(); ++f) {
        const std::vector<Violation> &found = m_violations[f];
        std::vector<int> order(found.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(),
                         [&found](int a, int b) { return found[size_t(a)].line < found[size_t(b)].line; });
        const QString &fileName = m_files[qsizetype(f)];
        for (const int i : order) {
            const Violation &v = found[size_t(i)];
            write(printable(v.line > 0
                                ? QStringLiteral("%1:%2: %3").arg(fileName, QString::number(v.line), v.text)
                                : QStringLiteral("%1: %2").arg(fileName, v.text)));
        }
    }
}

void GazetteerCheck::checkText(const Source &source)
{
    QString buffer;
    for (qsizetype i = 0; i < source.lines.size(); ++i) {
        const QStringView line = source.lines.at(i, buffer);
        qsizetype first = -1;
        qsizetype count = 0;
        for (qsizetype c = 0; c < line.size(); ++c) {
            if (isNotText(line[c])) {
                if (first < 0)
                    first = c;
                ++count;
            }
        }
        if (count == 0)
            continue;
        const QString byte = hexByte(line[first].unicode());
        addViolation(source.fileName, int(i + 1),
                     count == 1 ? QStringLiteral("byte %1 in column %2 is not text").arg(byte).arg(first + 1)
                                : QStringLiteral("%1 bytes that are not text, the first %2 in column %3")
                                      .arg(count)
                                      .arg(byte)
                                      .arg(first + 1));
    }
}

void GazetteerCheck::load(MemoryTable &table, const Source &source, int wordCount, std::vector<int> &rowLines)
{
    // Every line either becomes the next row or fails; the rows' lines are the ones that did not.
    std::vector<qsizetype> failed;
    QString buffer;
    Gazetteer::loadLines(table, source.lines, wordCount, [&](qsizetype line, const QString &message) {
        failed.push_back(line);
        addViolation(source.fileName, int(line),
                     readableLoadMessage(message, source.lines.at(line - 1, buffer), wordCount));
    });
    rowLines.reserve(size_t(table.rowCount()));
    auto nextFailed = failed.cbegin();
    for (qsizetype line = 1; line <= source.lines.size(); ++line) {
        if (nextFailed != failed.cend() && *nextFailed == line)
            ++nextFailed;
        else
            rowLines.push_back(int(line));
    }
}

void GazetteerCheck::run()
{
    for (const Source *source : {&m_streetSource, &m_linkSource}) {
        if (!source->notText.isEmpty())
            m_notText.append(QStringLiteral("%1: %2").arg(source->fileName, source->notText));
    }
    if (!m_notText.isEmpty())
        return;

    checkText(m_streetSource);
    checkText(m_linkSource);
    load(m_streets, m_streetSource, 2, m_streetLines);
    load(m_links, m_linkSource, 4, m_linkLines);
    m_loaded = true;
    addSummary(QStringLiteral("streets: %1").arg(m_streets.recordCount()));
    addSummary(QStringLiteral("links: %1").arg(m_links.recordCount()));
    checkStreets();
    checkLinks();
}

void GazetteerCheck::checkStreets()
{
    const QString &file = m_streetSource.fileName;
    if (m_streets.rowCount() == 0)
        addViolation(file, 0, QStringLiteral("no streets"));

    // Names as written, before the table cuts them to its field size.
    QHash<QString, QList<int>> rowsOfName;
    QList<QString> namesInOrder;
    QString lineBuffer;
    for (int r = 0; r < m_streets.rowCount(); ++r) {
        const int line = streetLine(r);
        const int key = m_streets.integerAt(r, StreetField::UniKey);
        if (m_streets.isNullAt(r, StreetField::UniKey))
            addViolation(file, line, QStringLiteral("street key missing, expected %1").arg(line));
        else if (key != line)
            addViolation(file, line,
                         QStringLiteral("street key %1, expected %2: the n-th street must have key n")
                             .arg(key)
                             .arg(line));
        if (!m_streets.isNullAt(r, StreetField::UniKey) && !m_streetRowOfKey.contains(key))
            m_streetRowOfKey.insert(key, r);

        const QStringView name = Words::extract(2, m_streetSource.lines.at(line - 1, lineBuffer));
        if (name.isEmpty()) {
            addViolation(file, line, QStringLiteral("empty street name"));
            continue;
        }
        if (name.size() > MaxNameLength)
            addViolation(
                file, line,
                QStringLiteral("street name %1 has %2 characters, at most %3 allowed")
                    .arg(quoted(name, false), QString::number(name.size()), QString::number(MaxNameLength)));
        if (name.front().isSpace() || name.back().isSpace())
            addViolation(file, line,
                         QStringLiteral("street name %1 has leading or trailing blanks").arg(quoted(name)));
        const QString ownName = name.toString();
        auto &rows = rowsOfName[ownName];
        if (rows.isEmpty())
            namesInOrder.append(ownName);
        rows.append(r);
    }

    int repeated = 0;
    for (const QString &name : std::as_const(namesInOrder)) {
        const QList<int> &rows = rowsOfName[name];
        if (rows.size() == 2)
            ++repeated;
        if (rows.size() > 2) {
            QStringList lines;
            for (qsizetype i = 0; i < rows.size() && i < ListedLines; ++i)
                lines.append(QString::number(streetLine(rows[i])));
            QString listed = lines.join(QStringLiteral(", "));
            if (rows.size() > ListedLines)
                listed += QStringLiteral(" and %1 more").arg(rows.size() - ListedLines);
            addViolation(file, streetLine(rows.front()),
                         QStringLiteral("street name %1 occurs %2 times (lines %3), at most twice allowed")
                             .arg(quoted(name), QString::number(rows.size()), listed));
        }
    }
    addSummary(QStringLiteral("repeated names: %1").arg(repeated));
}

void GazetteerCheck::checkLinks()
{
    const QString &file = m_linkSource.fileName;
    QHash<int, int> linkCount;
    int previousKey = 0;
    bool havePrevious = false;
    QString lineBuffer;
    for (int r = 0; r < m_links.rowCount(); ++r) {
        const int line = linkLine(r);
        if (m_links.isNullAt(r, LinkField::UniKey)) {
            addViolation(file, line, QStringLiteral("link without a street key"));
        } else {
            const int key = m_links.integerAt(r, LinkField::UniKey);
            if (havePrevious && key < previousKey)
                addViolation(
                    file, line,
                    QStringLiteral("link of street %1 after street %2: links must be grouped by street "
                                   "in ascending order")
                        .arg(key)
                        .arg(previousKey));
            previousKey = key;
            havePrevious = true;
            if (m_streetRowOfKey.contains(key))
                ++linkCount[key];
            else
                addViolation(file, line, QStringLiteral("link to street %1, which does not exist").arg(key));
        }

        const auto checkRange = [&](int field, const QString &name, int high) {
            if (m_links.isNullAt(r, field))
                addViolation(file, line, QStringLiteral("%1 missing").arg(name));
            else if (const int v = m_links.integerAt(r, field); v < 1 || v > high)
                addViolation(file, line, QStringLiteral("%1 %2 outside 1..%3").arg(name).arg(v).arg(high));
        };
        checkRange(LinkField::PictNum, QStringLiteral("PictNum"), SheetCount);
        const QStringView letter = Words::extract(3, m_linkSource.lines.at(line - 1, lineBuffer));
        if (letter.isEmpty())
            addViolation(file, line, QStringLiteral("Letter missing"));
        else if (!MapCell::isRowLetter(letter))
            addViolation(file, line, QStringLiteral("Letter %1 is not one of А, Б, В").arg(quoted(letter)));
        checkRange(LinkField::Kvadrat, QStringLiteral("Kvadrat"), ColumnCount);
    }

    int most = 0;
    int mostRow = -1;
    for (int r = 0; r < m_streets.rowCount(); ++r) {
        const int key = m_streets.integerAt(r, StreetField::UniKey);
        if (m_streets.isNullAt(r, StreetField::UniKey) || m_streetRowOfKey.value(key) != r)
            continue; // no key, or a repeated one whose links are counted at its first row
        const int count = linkCount.value(key);
        if (count == 0)
            addViolation(
                m_streetSource.fileName, streetLine(r),
                QStringLiteral("street %1 %2 has no links")
                    .arg(QString::number(key), quoted(m_streets.stringAt(r, StreetField::StreetName))));
        if (count > most) {
            most = count;
            mostRow = r;
        }
    }
    if (mostRow < 0)
        addSummary(QStringLiteral("most links on one street: 0"));
    else
        addSummary(QStringLiteral("most links on one street: %1 (key %2 %3)")
                       .arg(QString::number(most),
                            QString::number(m_streets.integerAt(mostRow, StreetField::UniKey)),
                            quoted(m_streets.stringAt(mostRow, StreetField::StreetName))));
}
