#include "gazetteercheck.h"

#include "gazetteer.h"
#include "loaderror.h"
#include "words.h"

#include <algorithm>

namespace {

constexpr int kMaxNameLength = 29;
constexpr int kSheets = 30;
constexpr int kColumns = 4;
const QStringList kRowLetters{QStringLiteral("А"), QStringLiteral("Б"), QStringLiteral("В")};

QString quoted(const QString &text)
{
    return u'"' + text + u'"';
}

} // namespace

GazetteerCheck::GazetteerCheck(Source streets, Source links)
    : m_streetSource(std::move(streets)), m_linkSource(std::move(links)),
      m_streets(Gazetteer::streetFields()),
      m_links(Gazetteer::linkFields()), m_files{m_streetSource.fileName, m_linkSource.fileName}
{
}

void GazetteerCheck::addViolation(const QString &fileName, int line, const QString &text)
{
    if (!m_files.contains(fileName))
        m_files.append(fileName);
    m_violations.append({fileName, line, text});
}

QList<GazetteerCheck::Violation> GazetteerCheck::violations() const
{
    QList<Violation> sorted = m_violations;
    std::stable_sort(sorted.begin(), sorted.end(), [this](const Violation &a, const Violation &b) {
        const qsizetype fa = m_files.indexOf(a.fileName);
        const qsizetype fb = m_files.indexOf(b.fileName);
        return fa != fb ? fa < fb : a.line < b.line;
    });
    return sorted;
}

QStringList GazetteerCheck::report() const
{
    QStringList lines = m_summary;
    lines.append(QStringLiteral("violations: %1").arg(m_violations.size()));
    for (const Violation &v : violations()) {
        lines.append(v.line > 0 ? QStringLiteral("%1:%2: %3").arg(v.fileName).arg(v.line).arg(v.text)
                                : QStringLiteral("%1: %2").arg(v.fileName, v.text));
    }
    return lines;
}

void GazetteerCheck::load(MemoryTable &table, const Source &source, int wordCount, std::vector<int> &rowLines)
{
    qsizetype done = 0;
    for (;;) {
        const int before = table.rowCount();
        int failedLine = 0;
        try {
            Gazetteer::loadLines(table, source.lines.mid(done), wordCount);
        } catch (const LoadError &e) {
            failedLine = e.line();
            addViolation(source.fileName, int(done) + failedLine, e.message());
        }
        for (int r = before; r < table.rowCount(); ++r)
            rowLines.push_back(int(done) + (r - before) + 1);
        if (failedLine == 0)
            return;
        done += failedLine;
    }
}

void GazetteerCheck::run()
{
    load(m_streets, m_streetSource, 2, m_streetLines);
    load(m_links, m_linkSource, 4, m_linkLines);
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

    QHash<QString, QList<int>> rowsOfName;
    QStringList namesInOrder;
    for (int r = 0; r < m_streets.rowCount(); ++r) {
        const int line = streetLine(r);
        const int key = m_streets.integerAt(r, 0);
        if (m_streets.isNullAt(r, 0))
            addViolation(file, line, QStringLiteral("street key missing, expected %1").arg(line));
        else if (key != line)
            addViolation(file, line,
                         QStringLiteral("street key %1, expected %2: the n-th street must have key n")
                             .arg(key)
                             .arg(line));
        if (!m_streets.isNullAt(r, 0) && !m_streetRowOfKey.contains(key))
            m_streetRowOfKey.insert(key, r);

        // The word as written, before the table cuts it to its field size.
        const QString name = ExtractWord(2, m_streetSource.lines[line - 1]);
        if (name.isEmpty()) {
            addViolation(file, line, QStringLiteral("empty street name"));
            continue;
        }
        if (name.size() > kMaxNameLength)
            addViolation(file, line,
                         QStringLiteral("street name %1 has %2 characters, at most %3 allowed")
                             .arg(quoted(name))
                             .arg(name.size())
                             .arg(kMaxNameLength));
        if (name.front().isSpace() || name.back().isSpace())
            addViolation(file, line,
                         QStringLiteral("street name %1 has leading or trailing blanks").arg(quoted(name)));
        auto &rows = rowsOfName[name];
        if (rows.isEmpty())
            namesInOrder.append(name);
        rows.append(r);
    }

    int repeated = 0;
    for (const QString &name : std::as_const(namesInOrder)) {
        const QList<int> &rows = rowsOfName[name];
        if (rows.size() == 2)
            ++repeated;
        if (rows.size() > 2) {
            QStringList lines;
            for (int r : rows)
                lines.append(QString::number(streetLine(r)));
            addViolation(file, streetLine(rows.front()),
                         QStringLiteral("street name %1 occurs %2 times (lines %3), at most twice allowed")
                             .arg(quoted(name))
                             .arg(rows.size())
                             .arg(lines.join(QStringLiteral(", "))));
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
    for (int r = 0; r < m_links.rowCount(); ++r) {
        const int line = linkLine(r);
        if (m_links.isNullAt(r, 0)) {
            addViolation(file, line, QStringLiteral("link without a street key"));
        } else {
            const int key = m_links.integerAt(r, 0);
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
        checkRange(1, QStringLiteral("PictNum"), kSheets);
        const QString letter = ExtractWord(3, m_linkSource.lines[line - 1]);
        if (letter.isEmpty())
            addViolation(file, line, QStringLiteral("Letter missing"));
        else if (!kRowLetters.contains(letter))
            addViolation(file, line, QStringLiteral("Letter %1 is not one of А, Б, В").arg(quoted(letter)));
        checkRange(3, QStringLiteral("Kvadrat"), kColumns);
    }

    int most = 0;
    int mostRow = -1;
    for (int r = 0; r < m_streets.rowCount(); ++r) {
        const int key = m_streets.integerAt(r, 0);
        if (m_streets.isNullAt(r, 0) || m_streetRowOfKey.value(key) != r)
            continue; // no key, or a repeated one whose links are counted at its first row
        const int count = linkCount.value(key);
        if (count == 0)
            addViolation(
                m_streetSource.fileName, streetLine(r),
                QStringLiteral("street %1 %2 has no links").arg(key).arg(quoted(m_streets.stringAt(r, 1))));
        if (count > most) {
            most = count;
            mostRow = r;
        }
    }
    if (mostRow < 0)
        addSummary(QStringLiteral("most links on one street: 0"));
    else
        addSummary(QStringLiteral("most links on one street: %1 (key %2 %3)")
                       .arg(most)
                       .arg(m_streets.integerAt(mostRow, 0))
                       .arg(quoted(m_streets.stringAt(mostRow, 1))));
}
