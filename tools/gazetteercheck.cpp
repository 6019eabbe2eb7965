/*
 * Checks a table of streets and a table of links between streets and map cells, both Windows-1251
 * text, and collects what breaks their rules for a printed report. run() reads both texts and
 * stops with a reason if either is not such text. Otherwise it goes through the streets, then the
 * links, then the streets again, because each pass uses the tables by key that the one before
 * filled. Findings of one kind on successive lines are first joined into a run, which becomes a
 * single finding once a line interrupts it or the pass ends. report() sorts the findings and
 * prints them.
 */
#include "gazetteercheck.h"

#include "citymaperror.h"
#include "conversion.h"
#include "cp1251.h"
#include "gazetteer.h"
#include "mapcell.h"
#include "mapgeometry.h"
#include "textlines.h"
#include "words.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <limits>

namespace {

// Counted in characters: a name of 29 passes, one of 30 is reported. The copy of the name kept for
// later messages is cut by Gazetteer::StreetNameSize instead.
constexpr int MaxNameLength = 29;

/// The street keys are the 16-bit integers; the tables by key hold one slot for each, from -32768 up.
constexpr int LowestKey = std::numeric_limits<qint16>::min();
constexpr size_t KeySlots = size_t(1) << 16;
// Shifts a key to an index from zero: -32768 gives 0, 0 gives 32768 and 32767 gives 65535. The key
// must lie in the 16-bit range, as the values from convert() do, or the index falls outside the
// tables.
size_t keySlot(int key)
{
    return size_t(key - LowestKey);
}

/// How much of a long text a message quotes.
constexpr qsizetype QuotedLength = 40;
/// How much of a file is gone through at once.
constexpr qsizetype Piece = 1024 * 1024;
/// How many line numbers a message lists before it only counts the rest.
constexpr int ListedLines = 5;

/// Control characters (TAB among them), and U+0098, which the byte 0x98 (unassigned in Windows-1251)
/// decodes to.
bool isNotText(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7f && u <= 0x9f);
}

// Two digits with a leading zero, so a TAB reads 0x09. The characters isNotText() picks out end at
// 0x9f and always fit.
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

// A text of 40 characters comes back whole; one of 41 becomes its first 40 and an ellipsis.
QString cut(QStringView text)
{
    return text.size() > QuotedLength ? text.first(QuotedLength).toString() + u'…' : text.toString();
}

QString lengthNote(QStringView text)
{
    return QStringLiteral(" (%1 characters)").arg(text.size());
}

/// A number as the report writes a line number in a range: 200,001.
QString grouped(qint64 n)
{
    // The locale is fixed, so the grouping does not change with the user's settings.
    return QLocale(QLocale::English).toString(n);
}

QString lineRange(qint64 first, qint64 last)
{
    return QStringLiteral("lines %1–%2").arg(grouped(first), grouped(last));
}

} // namespace

QString GazetteerCheck::shellWord(const QString &path)
{
    // The + needs at least one character, so an empty path does not match and is written as a pair
    // of quotes, which the shell still takes as an argument.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./+:=@%,-]+$"));
    if (plain.match(path).hasMatch())
        return path;
    QString word = path;
    // Within single quotes the shell takes everything literally except the quote itself. Each
    // quote therefore closes the quoted part, adds an escaped quote and opens a new part: it's
    // becomes 'it'\''s'.
    word.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + word + u'\'';
}

namespace {

/// Where the hint suggests to write the converted file: beside it, "-cp1251" added to its name.
QString convertedPath(const QString &path)
{
    const QFileInfo info(path);
    // The complete base name runs to the last dot, so streets.old.txt becomes
    // streets.old-cp1251.txt and keeps its suffix.
    QString name = info.completeBaseName() + QStringLiteral("-cp1251");
    if (!info.suffix().isEmpty())
        name += u'.' + info.suffix();
    // QFileInfo gives "." as the directory of a bare file name. The "./" is written only if the
    // caller's path had it, so the suggested name looks like the one given.
    return info.path() == QStringLiteral(".") && !path.startsWith(QStringLiteral("./"))
               ? name
               : info.path() + u'/' + name;
}

/// Why the file at `path` is not Windows-1251 text at all, with the command that converts it; empty when
/// it is (single bad bytes are then reported on their lines). Reads the file once, in pieces.
QString notTextReason(QByteArrayView bytes, const QString &fileName)
{
    const QString from = GazetteerCheck::shellWord(fileName);
    const QString to = GazetteerCheck::shellWord(convertedPath(fileName));
    // Both names in the command have already been through shellWord(), so it can be pasted into a
    // shell even when a name contains blanks.
    const auto iconv = [&](const QString &encoding, const QString &what) {
        return QStringLiteral("%1, not Windows-1251: convert it with iconv -f %2 -t CP1251 %3 > %4")
            .arg(what, encoding, from, to);
    };

    // Windows-1251 text with Cyrillic in it practically never is UTF-8: its letters are mostly lead bytes
    // of UTF-8 sequences not followed by continuation bytes.
    QStringDecoder utf8(QStringDecoder::Utf8);
    // The decoder returns a lazy result and does its work only when that is converted to a
    // QString, hence the variable nobody reads. It keeps its state between calls, so a sequence
    // split between two pieces is not taken for an error.
    const auto followUtf8 = [&utf8](QByteArrayView bytes) {
        [[maybe_unused]] const QString text = utf8(bytes);
    };
    bool nonAscii = false;
    QByteArray start;
    qint64 offset = 0;
    qint64 lines = 0;
    qint64 linesWithNul = 0;
    qint64 linesNotText = 0;
    // Offsets count from the start of the file, not of the piece. An ASCII character in UTF-16LE
    // has its zero byte second (41 00 for A), at an odd offset; in UTF-16BE it comes first, at an
    // even one.
    std::array<qint64, 2> nulsAt{}; // at even and at odd offsets
    bool nulOnLine = false;
    bool notTextOnLine = false;
    bool lineOpen = false;
    while (offset < bytes.size()) {
        const QByteArrayView piece = bytes.sliced(offset, std::min<qsizetype>(Piece, bytes.size() - offset));
        if (start.size() < 3)
            start += piece.first(std::min<qsizetype>(3 - start.size(), piece.size()));
        // One error settles that the file is not UTF-8, so the remaining pieces are no longer
        // decoded; the byte counts below still go on.
        if (!utf8.hasError())
            followUtf8(offset == 0 && piece.startsWith("\xEF\xBB\xBF") ? piece.sliced(3) : piece);
        for (qsizetype i = 0; i < piece.size(); ++i) {
            const uchar c = uchar(piece[i]);
            nonAscii |= c >= 0x80;
            lineOpen = true;
            if (c == '\n') {
                ++lines;
                linesWithNul += nulOnLine;
                // Lines with a NUL count here as well, so linesNotText is never less than
                // linesWithNul.
                linesNotText += nulOnLine || notTextOnLine;
                nulOnLine = notTextOnLine = lineOpen = false;
            } else if (c == 0) {
                ++nulsAt[size_t((offset + i) % 2)];
                nulOnLine = true;
            } else if ((c < 0x20 && c != '\t' && c != '\r') || c == 0x7f || c == 0x98) {
                // TAB is a control character, but a file of TAB-separated lines is still text: its
                // TABs are reported line by line.
                notTextOnLine = true;
            }
        }
        offset += piece.size();
    }
    // The last line may lack its line feed and is counted here. An empty file leaves all the
    // counts at zero, meets none of the conditions below and so passes as text.
    if (lineOpen) {
        ++lines;
        linesWithNul += nulOnLine;
        linesNotText += nulOnLine || notTextOnLine;
    }

    // An ASCII byte after the end breaks a sequence the file cuts off.
    followUtf8("\n");
    const bool isUtf8 = !utf8.hasError();
    if (start.startsWith("\xEF\xBB\xBF")) {
        // tail -c +4 starts its output at the fourth byte and so drops the three bytes of the
        // mark.
        if (isUtf8)
            return QStringLiteral("UTF-8 text with a byte-order mark, not Windows-1251: convert it with "
                                  "tail -c +4 %1 | iconv -f UTF-8 -t CP1251 > %2")
                .arg(from, to);
        // The bytes after the mark are not valid UTF-8, so there is nothing to convert: the
        // command takes off the mark and leaves the rest as it is.
        return QStringLiteral("starts with a UTF-8 byte-order mark, which is not Windows-1251 text: remove "
                              "it with tail -c +4 %1 > %2")
            .arg(from, to);
    }
    if (start.startsWith("\xFF\xFE") || start.startsWith("\xFE\xFF"))
        return iconv(QStringLiteral("UTF-16"), QStringLiteral("UTF-16 text with a byte-order mark"));
    // Plain ASCII is valid UTF-8 too, but reads the same in Windows-1251 and needs no conversion,
    // so a byte from 0x80 up is required.
    if (isUtf8 && nonAscii)
        return iconv(QStringLiteral("UTF-8"), QStringLiteral("UTF-8 text"));

    // NUL bytes or control bytes on a few lines are damage to those lines; on most lines, the file is
    // no single-byte text: UTF-16 when its NULs keep to every other byte, binary otherwise.
    if (linesWithNul * 2 > lines) {
        // More than half of the lines have a NUL here, so nuls is at least 1. The share needed is
        // nine tenths: with 95 of 100 NULs at odd offsets, 950 >= 900 holds and the file is called
        // UTF-16LE.
        const qint64 nuls = nulsAt[0] + nulsAt[1];
        if (nulsAt[1] * 10 >= nuls * 9)
            return iconv(QStringLiteral("UTF-16LE"), QStringLiteral("UTF-16LE text"));
        if (nulsAt[0] * 10 >= nuls * 9)
            return iconv(QStringLiteral("UTF-16BE"), QStringLiteral("UTF-16BE text"));
        return QStringLiteral("NUL bytes on %1 of its %2 lines: not a text file")
            .arg(linesWithNul)
            .arg(lines);
    }
    if (linesNotText * 2 > lines)
        return QStringLiteral("control bytes on %1 of its %2 lines: not a text file")
            .arg(linesNotText)
            .arg(lines);
    return QString();
}

/// Hands each line of `text` to `line`, split by TextLines::split a piece of about a MiB at a time, each
/// ending after a line feed, so that the lines' ends take no more memory than a piece's.
void forEachLineOf(QByteArrayView text, const std::function<void(QByteArrayView)> &line)
{
    std::vector<qsizetype> ends;
    std::vector<unsigned char> breaks;
    qsizetype start = 0;
    while (start < text.size()) {
        // Looks for the first line feed at least a piece further on, so no line is cut in two and
        // a line longer than a piece makes its piece longer. -1 stands for the rest of the text,
        // either because it is short or because no line feed follows.
        const qsizetype lf = start + Piece < text.size() ? text.indexOf('\n', start + Piece) : -1;
        const QByteArrayView piece = text.sliced(start, (lf < 0 ? text.size() : lf + 1) - start);
        ends.clear();
        breaks.clear();
        TextLines::split(piece, ends, breaks);
        qsizetype from = 0;
        for (size_t i = 0; i < ends.size(); ++i) {
            line(piece.sliced(from, ends[i] - from));
            // breaks[i] is the length of the line break after line i, which is stepped over and
            // not handed on. The ends count from the start of the piece, as `from` does.
            from = ends[i] + breaks[i];
        }
        start += piece.size();
    }
}

// Words the distance of a key from its line number: 1 gives "one above", -3 gives "3 below". Meant
// for offsets other than zero, since 0 would read "0 below".
QString aboveOrBelow(qint64 offset)
{
    const qint64 n = offset < 0 ? -offset : offset;
    const QString amount = n == 1 ? QStringLiteral("one") : grouped(n);
    return amount + (offset > 0 ? QStringLiteral(" above") : QStringLiteral(" below"));
}

} // namespace

GazetteerCheck::Source GazetteerCheck::Source::fromFile(const QString &path)
{
    // The path serves both as the name shown in messages and as the place read from. The bytes are
    // read here, so text() does not open the file again.
    return {path, path, Gazetteer::fileBytes(path)};
}

QByteArray GazetteerCheck::Source::text() const
{
    // Bytes already held take precedence over the path. Without them the path is opened now, and a
    // failure to open leaves run() as a CitymapError.
    if (bytes)
        return *bytes;
    QFile resource(path);
    if (!resource.open(QIODevice::ReadOnly))
        throw CitymapError(QStringLiteral("cannot read %1: %2").arg(fileName, resource.errorString()));
    return resource.readAll();
}

QString GazetteerCheck::quoted(QStringView text, bool withLength)
{
    // The length follows only a text that was cut, since a whole one shows it. Callers that state
    // the length themselves pass false for withLength.
    QString q = u'"' + cut(text) + u'"';
    if (withLength && text.size() > QuotedLength)
        q += lengthNote(text);
    return q;
}

QString GazetteerCheck::viewerSays(const QString &message)
{
    return QStringLiteral("the viewer says \"%1\"").arg(message);
}

// The file names come from the members because the parameters have been moved from by then; this
// needs both sources declared before m_files, as members are initialised in the order of
// declaration. The streets' file comes first in m_files, so its findings sort ahead of the links'.
GazetteerCheck::GazetteerCheck(Source streets, Source links, qsizetype printLimit)
    : m_streetSource(std::move(streets)), m_linkSource(std::move(links)),
      m_printLimit(printLimit), m_files{m_streetSource.fileName, m_linkSource.fileName}
{
}

void GazetteerCheck::addViolation(const QString &fileName, qint64 line, const QString &text)
{
    addFinding(fileName, line, m_order++, text);
}

// `order` is passed in because a run is added only when it ends, yet must sort among the findings
// of its line by the moment it began.
void GazetteerCheck::addFinding(const QString &fileName, qint64 line, qint64 order, const QString &text)
{
    qsizetype file = m_files.indexOf(fileName);
    if (file < 0) {
        file = m_files.size();
        m_files.append(fileName);
    }
    // Counts findings dropped below as well, so that report() can tell how many it does not print.
    ++m_count;
    m_findings.push_back({file, line, order, text});
    // Only the first findings by file and line are kept: those that will be printed.
    if (m_printLimit > 0 && qsizetype(m_findings.size()) >= 2 * m_printLimit) {
        const auto before = [](const Finding &a, const Finding &b) {
            return std::tie(a.file, a.line, a.order) < std::tie(b.file, b.line, b.order);
        };
        // With a limit of 100, the 200th finding triggers this: the 100 that sort first move to
        // the front and the others go. A dropped finding has at least 100 before it and could not
        // have been printed. Waiting for twice the limit keeps the cost per finding low. A limit
        // of 0 keeps all.
        std::nth_element(m_findings.begin(), m_findings.begin() + m_printLimit, m_findings.end(), before);
        m_findings.resize(size_t(m_printLimit));
    }
}

void GazetteerCheck::addRepeating(const QString &fileName, const QString &kind, qint64 line,
                                  const QString &single, std::function<QString(qint64)> multiple)
{
    // A new entry has first == 0, which marks a run not yet begun, so the lines passed in must
    // count from 1.
    Run &run = m_runs[{fileName, kind}];
    if (run.first > 0 && run.last == line - 1) {
        run.last = line;
        return;
    }
    if (run.first > 0)
        addFinding(fileName, run.first, run.order,
                   run.first == run.last ? run.single : run.multiple(run.last));
    // The order number is taken when the run starts, not when it ends.
    run = {line, line, m_order++, single, std::move(multiple)};
}

// Turns into findings the runs that can no longer grow. One that ended on the line just before is
// kept, as the current line may still extend it; so this has to be called before that line's own
// checks.
void GazetteerCheck::endRunsBefore(qint64 line)
{
    for (auto it = m_runs.begin(); it != m_runs.end();) {
        const Run &run = it->second;
        if (run.last >= line - 1) {
            ++it;
            continue;
        }
        addFinding(it->first.first, run.first, run.order,
                   run.first == run.last ? run.single : run.multiple(run.last));
        it = m_runs.erase(it);
    }
}

// Must follow the last line of a pass, or the runs still open would be lost. Clearing them also
// keeps a later pass over the same file from extending them.
void GazetteerCheck::endRuns()
{
    for (auto &[where, run] : m_runs) {
        if (run.first > 0)
            addFinding(where.first, run.first, run.order,
                       run.first == run.last ? run.single : run.multiple(run.last));
    }
    m_runs.clear();
}

// Has three outcomes: a value with *ok true; no value with *ok true, when the word holds no number
// to convert; and no value with *ok false, when the conversion threw and a finding was recorded.
// Callers must look at *ok before they treat the field as missing.
std::optional<int> GazetteerCheck::convert(const QString &fileName, qint64 line, QStringView word,
                                           const char *field, bool *ok)
{
    const QString name = QString::fromLatin1(field);
    try {
        const std::optional<qint16> value = textToSmallInt(word, name);
        *ok = true;
        return value ? std::optional<int>(*value) : std::nullopt;
    } catch (const CitymapError &error) {
        *ok = false;
        // The viewer's message quotes the word that failed as '<word>': a long word is cut there.
        QString shown = error.message();
        if (word.size() > QuotedLength) {
            const QString whole = u'\'' + word.toString() + u'\'';
            shown.replace(whole, u'\'' + cut(word) + u'\'' + lengthNote(word));
        }
        // The two kinds of failure are told apart by the wording of the exception's message. If
        // that wording changes, numbers out of range would be reported as not being numbers.
        const bool outOfRange = shown.contains(QStringLiteral("Разрешенный диапазон"));
        const QString english = outOfRange
                                    ? QStringLiteral("%1 %2 is outside -32768..32767").arg(name, cut(word))
                                    : QStringLiteral("%1 %2 is not a number").arg(name, quoted(word));
        // The field is part of the kind, so errors in different columns on successive lines form
        // separate runs.
        const QString kind = (outOfRange ? QStringLiteral("range ") : QStringLiteral("number ")) + name;
        const QString first = QString::number(line);
        // The lambda captures by value because it is called when the run ends, after these locals
        // are gone.
        addRepeating(fileName, kind, line, QStringLiteral("%1; %2").arg(english, viewerSays(shown)),
                     [=](qint64 last) {
                         return QStringLiteral("%1: %2 on every line; on line %3 %4")
                             .arg(lineRange(line, last),
                                  outOfRange ? QStringLiteral("%1 outside -32768..32767").arg(name)
                                             : QStringLiteral("%1 not a number").arg(name),
                                  first, viewerSays(shown));
                     });
        return std::nullopt;
    }
}

void GazetteerCheck::run()
{
    m_streetText = m_streetSource.text();
    m_linkText = m_linkSource.text();
    // Both texts are examined before giving up, so one report names the trouble with each.
    for (const auto &[source, text] :
         {std::pair(&m_streetSource, &m_streetText), std::pair(&m_linkSource, &m_linkText)}) {
        const QString why = notTextReason(*text, source->fileName);
        if (!why.isEmpty()) {
            m_notText.append(QStringLiteral("%1: %2").arg(source->fileName, why));
            ++m_count;
        }
    }
    if (!m_notText.isEmpty())
        return;

    // Lines count from 1, so 0 in this table means that no street has the key.
    m_lineOfKey.assign(KeySlots, 0);
    m_nameOfKey.assign(KeySlots, QString());
    m_linksOfKey.assign(KeySlots, 0);
    // The order matters: checkLinks() looks up the streets' lines by key, and
    // checkStreetsWithoutLinks() reads the link counts it leaves.
    checkStreets();
    checkLinks();
    checkStreetsWithoutLinks();
    m_loaded = true;
    m_streetText = m_linkText = QByteArray();
    m_streetSource.bytes.reset();
    m_linkSource.bytes.reset();
}

void GazetteerCheck::checkText(const QString &file, qint64 line, QStringView text)
{
    const auto bad = std::find_if(text.cbegin(), text.cend(), isNotText);
    if (bad == text.cend())
        return;
    const qsizetype count = std::count_if(text.cbegin(), text.cend(), isNotText);
    const QString byte = hexByte(bad->unicode());
    const qsizetype column = bad - text.cbegin() + 1;
    // The kind does not include the byte or the column, so a file with TABs on each line gives one
    // finding, which describes its first line.
    addRepeating(file, QStringLiteral("text"), line,
                 count == 1 ? QStringLiteral("byte %1 in column %2 is not text").arg(byte).arg(column)
                            : QStringLiteral("%1 bytes that are not text, the first %2 in column %3")
                                  .arg(count)
                                  .arg(byte)
                                  .arg(column),
                 [=](qint64 last) {
                     return QStringLiteral(
                                "%1: bytes that are not text on every line, on line %2 the first %3 "
                                "in column %4")
                         .arg(lineRange(line, last), QString::number(line), byte)
                         .arg(column);
                 });
}

void GazetteerCheck::forEachLine(const Source &source, QByteArrayView bytes, std::span<QStringView> words,
                                 const std::function<void(qint64, std::optional<int>)> &check)
{
    // The words handed to `check` are views into this string, which the next line overwrites.
    // Whatever is to outlive the line must be copied with toString().
    QString text;
    qint64 line = 0;
    forEachLineOf(bytes, [&](QByteArrayView lineBytes) {
        text = Cp1251::decode(lineBytes);
        ++line;
        // Comes before anything is checked on this line, so that runs interrupted earlier are
        // closed and those ending on the previous line can go on.
        endRunsBefore(line);
        checkText(source.fileName, line, text);
        Words::extractFirst(text, words.data(), int(words.size()));
        bool ok = false;
        const std::optional<int> key =
            convert(source.fileName, line, words[0], Gazetteer::StreetFieldNames[StreetField::UniKey], &ok);
        if (ok) // else the viewer cannot load the line
            check(line, key);
    });
    endRuns();
}

void GazetteerCheck::checkStreets()
{
    const QString &file = m_streetSource.fileName;
    std::array<QStringView, 2> words;
    forEachLine(m_streetSource, m_streetText, words, [&](qint64 line, std::optional<int> key) {
        ++m_streetRows;
        if (!key) {
            addViolation(file, line, QStringLiteral("street key missing, expected %1").arg(line));
        } else if (*key != line) {
            const qint64 offset = *key - line;
            addRepeating(file, QStringLiteral("key %1").arg(offset), line,
                         QStringLiteral("street key %1, expected %2: the n-th street must have key n")
                             .arg(*key)
                             .arg(line),
                         [=](qint64 last) {
                             return QStringLiteral("%1: keys %2 their line numbers, %3 before line %4")
                                 .arg(lineRange(line, last), aboveOrBelow(offset),
                                      offset > 0 ? QStringLiteral("a street line is missing")
                                                 : QStringLiteral("a street line is extra"),
                                      grouped(line));
                         });
        }
        // The first line with a key keeps it; a later duplicate changes neither the line nor the
        // name stored.
        if (key && m_lineOfKey[keySlot(*key)] == 0) {
            m_lineOfKey[keySlot(*key)] = line;
            m_nameOfKey[keySlot(*key)] =
                words[1].first(std::min<qsizetype>(words[1].size(), Gazetteer::StreetNameSize)).toString();
        }

        const QStringView name = words[1];
        if (name.isEmpty()) {
            // The return also guards front() and back() below, which need a name that is not
            // empty.
            addViolation(file, line, QStringLiteral("empty street name"));
            return;
        }
        if (name.size() > MaxNameLength)
            addViolation(
                file, line,
                QStringLiteral("street name %1 has %2 characters, at most %3 allowed")
                    .arg(quoted(name, false), QString::number(name.size()), QString::number(MaxNameLength)));
        if (name.front().isSpace() || name.back().isSpace())
            addViolation(file, line,
                         QStringLiteral("street name %1 has leading or trailing blanks").arg(quoted(name)));
        // Repeated names are counted among the streets in their place (key = line): at most 32,767 of them.
        if (key && *key == line) {
            // The count goes on for each use, but only the first few line numbers are kept for the
            // message.
            NameUse &use = m_names[name.toString()];
            ++use.count;
            if (use.lines.size() < ListedLines)
                use.lines.push_back(line);
        }
    });
    if (m_streetRows == 0)
        addViolation(file, 0, QStringLiteral("no streets"));

    int repeated = 0;
    for (auto it = m_names.cbegin(); it != m_names.cend(); ++it) {
        const NameUse &use = it.value();
        // A name used exactly twice is allowed and only goes into the summary; from the third use
        // on it is a violation, reported at its first line. With 7 uses, five lines are listed
        // "and 2 more".
        if (use.count == 2)
            ++repeated;
        if (use.count > 2) {
            QStringList lines;
            for (const qint64 l : use.lines)
                lines.append(QString::number(l));
            QString listed = lines.join(QStringLiteral(", "));
            if (use.count > ListedLines)
                listed += QStringLiteral(" and %1 more").arg(use.count - ListedLines);
            addViolation(file, use.lines.front(),
                         QStringLiteral("street name %1 occurs %2 times (lines %3), at most twice allowed")
                             .arg(quoted(it.key()), QString::number(use.count), listed));
        }
    }
    m_names.clear();
    addSummary(QStringLiteral("streets: %1").arg(m_streetRows));
    m_repeatedNames = repeated;
}

void GazetteerCheck::checkLinks()
{
    const QString &file = m_linkSource.fileName;
    std::array<QStringView, 4> words;
    int previousKey = 0;
    bool havePrevious = false;
    forEachLine(m_linkSource, m_linkText, words, [&](qint64 line, std::optional<int> key) {
        bool ok = false;
        // A line that fails here or at the next conversion is left out of the row count and of all
        // the checks that follow. A bad sheet also ends the line before its column is converted.
        const std::optional<int> sheet =
            convert(file, line, words[1], Gazetteer::LinkFieldNames[LinkField::PictNum], &ok);
        if (!ok)
            return;
        const std::optional<int> column =
            convert(file, line, words[3], Gazetteer::LinkFieldNames[LinkField::Kvadrat], &ok);
        if (!ok)
            return;
        ++m_linkRows;

        if (!key) {
            addViolation(file, line, QStringLiteral("link without a street key"));
        } else {
            // Each key is compared with the one just before it, not with the highest so far: keys
            // 5, 3, 4 give one violation, at 3.
            if (havePrevious && *key < previousKey)
                addViolation(
                    file, line,
                    QStringLiteral("link of street %1 after street %2: links must be grouped by street "
                                   "in ascending order")
                        .arg(*key)
                        .arg(previousKey));
            previousKey = *key;
            havePrevious = true;
            if (m_lineOfKey[keySlot(*key)] > 0) {
                ++m_linksOfKey[keySlot(*key)];
            } else {
                const int first = *key;
                // The key is not part of the kind, so successive links to different streets that
                // do not exist are still joined.
                addRepeating(file, QStringLiteral("missing street"), line,
                             QStringLiteral("link to street %1, which does not exist").arg(first),
                             [=](qint64 last) {
                                 return QStringLiteral("%1: links to streets that do not exist, the first to "
                                                       "street %2")
                                     .arg(lineRange(line, last))
                                     .arg(first);
                             });
            }
        }

        if (!sheet)
            addViolation(file, line, QStringLiteral("PictNum missing"));
        else if (*sheet < 1)
            addViolation(file, line, QStringLiteral("PictNum %1 below 1, the first sheet").arg(*sheet));
        const QStringView letter = words[2];
        // Stays -1 unless the letter is a valid row, so that a cell with a bad letter is kept out
        // of the sheet's extent below.
        int row = -1;
        if (letter.isEmpty())
            addViolation(file, line, QStringLiteral("Letter missing"));
        else if (!MapCell::isRowLetter(letter))
            addViolation(file, line, QStringLiteral("Letter %1 is not one of А, Б, В").arg(quoted(letter)));
        else
            row = MapGrid::rowIndex(letter.front());
        if (!column)
            addViolation(file, line, QStringLiteral("Kvadrat missing"));
        else if (*column < 1)
            addViolation(file, line, QStringLiteral("Kvadrat %1 below 1, the first column").arg(*column));

        if (column && *column >= 1) {
            // 0 means no column seen yet, which cannot clash with a real one since only columns
            // from 1 up get here.
            m_lowestColumn = m_lowestColumn == 0 ? *column : std::min(m_lowestColumn, *column);
            m_highestColumn = std::max(m_highestColumn, *column);
        }
        if (sheet && *sheet >= 1) {
            SheetUse &use = m_sheets[*sheet];
            ++use.links;
            if (column && *column >= 1 && row >= 0) {
                // Works out the right and bottom edges of the cell. Columns count from 1, so
                // column 3 ends three widths past FirstColumnLeft; rows count from 0, so one more
                // RowHeight is added to reach the bottom.
                const CellNeed need{line, QStringLiteral("%1-%2").arg(letter).arg(*column),
                                    MapGrid::FirstColumnLeft + *column * MapGrid::ColumnWidth,
                                    MapGrid::FirstRowTop + row * MapGrid::RowHeight + MapGrid::RowHeight};
                // Strictly greater, so among links that reach equally far the first one is
                // remembered.
                if (need.right > use.widest.right)
                    use.widest = need;
                if (need.bottom > use.lowest.bottom)
                    use.lowest = need;
            }
        }
    });
    addSummary(QStringLiteral("links: %1").arg(m_linkRows));
    addSummary(QStringLiteral("repeated names: %1").arg(m_repeatedNames));
}

void GazetteerCheck::checkStreetsWithoutLinks()
{
    // In the order of their lines, so that a run of streets without links is one finding.
    std::vector<std::pair<qint64, int>> streets;
    // Walks the slots in the order of the keys, which need not be that of the lines, hence the
    // sort before runs are built.
    for (size_t k = 0; k < KeySlots; ++k) {
        if (m_lineOfKey[k] > 0)
            streets.emplace_back(m_lineOfKey[k], int(k));
    }
    std::sort(streets.begin(), streets.end());
    const QString &file = m_streetSource.fileName;
    int most = 0;
    int mostKey = 0;
    for (const auto &[line, k] : streets) {
        // Lines without an entry of their own, such as one with a missing or repeated key, leave a
        // gap that ends a run.
        endRunsBefore(line);
        const int key = k + LowestKey;
        const int count = m_linksOfKey[size_t(k)];
        if (count == 0) {
            const qint64 first = line;
            addRepeating(file, QStringLiteral("no links"), line,
                         QStringLiteral("street %1 %2 has no links")
                             .arg(QString::number(key), quoted(m_nameOfKey[size_t(k)])),
                         [=](qint64 last) {
                             return QStringLiteral("%1: streets without links, from street %2 on")
                                 .arg(lineRange(first, last))
                                 .arg(key);
                         });
        }
        // Among streets with equally many links the first in the file wins. mostKey holds a slot,
        // not a key, and is shifted back by LowestKey for the message.
        if (count > most) {
            most = count;
            mostKey = k;
        }
    }
    endRuns();
    if (most == 0)
        addSummary(QStringLiteral("most links on one street: 0"));
    else
        addSummary(QStringLiteral("most links on one street: %1 (key %2 %3)")
                       .arg(QString::number(most), QString::number(mostKey + LowestKey),
                            quoted(m_nameOfKey[size_t(mostKey)])));
    if (m_sheets.empty()) {
        addSummary(QStringLiteral("sheets linked: none"));
    } else {
        // The map is ordered by sheet number, so its first and last entries give the range.
        addSummary(QStringLiteral("sheets linked: %1, numbered %2 to %3")
                       .arg(m_sheets.size())
                       .arg(m_sheets.cbegin()->first)
                       .arg(m_sheets.crbegin()->first));
        addSummary(QStringLiteral("columns: %1 to %2").arg(m_lowestColumn).arg(m_highestColumn));
    }
    m_lineOfKey = {};
    m_linksOfKey = {};
    m_nameOfKey = {};
}

void GazetteerCheck::report(const std::function<void(const QString &)> &write) const
{
    for (const QString &line : m_notText)
        write(printable(line));
    for (const QString &line : m_summary)
        write(printable(line));
    write(QStringLiteral("violations: %1").arg(m_count));
    // Sorts a copy, as the method is const and must leave the findings as they are.
    std::vector<Finding> found = m_findings;
    std::sort(found.begin(), found.end(), [](const Finding &a, const Finding &b) {
        return std::tie(a.file, a.line, a.order) < std::tie(b.file, b.line, b.order);
    });
    // Pruning happens only at twice the limit, so up to one less than that may still be held here.
    if (m_printLimit > 0 && qsizetype(found.size()) > m_printLimit)
        found.resize(size_t(m_printLimit));
    for (const Finding &f : found) {
        const QString &fileName = m_files[f.file];
        write(printable(f.line > 0
                            ? QStringLiteral("%1:%2: %3").arg(fileName, QString::number(f.line), f.text)
                            : QStringLiteral("%1: %2").arg(fileName, f.text)));
    }
    // The reasons in m_notText are counted in m_count and have been printed above, so they belong
    // to what was shown. With a limit of 100 and 250 violations, the last line says 150 more.
    const qint64 shown = qint64(found.size()) + m_notText.size();
    if (m_count > shown)
        write(QStringLiteral("… and %1 more; --all prints every one").arg(m_count - shown));
}
