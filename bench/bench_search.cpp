// A keystroke in the search field, as the window handles it: the filter off, the new text folded, the
// filter on with the search as its row test, the grid's model reset each time; and the same with the
// grid itself attached and on screen. The baseline scans the same folded names for the same folded
// text and collects the matching rows, the least any search could do. At the sample's size and at a
// million generated names.
#include "cp1251.h"
#include "dbgrid.h"
#include "fixtures.h"
#include "gazetteer.h"
#include "memorytable.h"
#include "ratio.h"
#include "streetsearch.h"
#include "tablemodel.h"

#include <QApplication>

#include <map>
#include <memory>
#include <string_view>
#include <vector>

namespace {

/// The street list of the window: the table, its search, its model, and on demand its grid on screen.
class StreetList
{
public:
    explicit StreetList(const QStringList &lines)
        : m_model(&m_table, {{QStringLiteral("StreetName"), QStringLiteral("Название улицы")}})
    {
        Gazetteer::loadLines(m_table, lines, 2);
        m_search.setNames(m_table);
        m_table.setOnFilterRecord([this](const MemoryTable &, int row) { return m_search.matches(row); });
    }

    void showGrid(bool shown)
    {
        if (!shown) {
            m_grid.reset();
        } else if (!m_grid) {
            m_grid = std::make_unique<DBGrid>();
            m_grid->setDataSource(&m_model, &m_table);
            m_grid->resize(400, 380);
            m_grid->show();
        }
        QApplication::processEvents();
    }

    /// What the window does when the search text changes.
    void type(const QString &text)
    {
        m_table.setFiltered(false);
        if (!text.isEmpty()) {
            m_search.setText(text);
            m_table.setFiltered(true);
        }
    }

    const MemoryTable &table() const { return m_table; }
    int shownRows() const { return m_model.rowCount(); }

private:
    MemoryTable m_table{Gazetteer::streetFields()};
    StreetSearch m_search;
    TableModel m_model;
    std::unique_ptr<DBGrid> m_grid;
};

/// The street names upper-cased in Windows-1251, back to back.
class FoldedNames
{
public:
    explicit FoldedNames(const MemoryTable &table)
    {
        const int field = table.fieldIndex(QStringLiteral("StreetName"));
        for (int r = 0; r < table.rowCount(); ++r) {
            m_bytes += Cp1251::upper(Cp1251::encode(table.stringViewAt(r, field)).value_or(QByteArray()));
            m_ends.push_back(m_bytes.size());
        }
    }

    /// The rows whose name contains `needle`, into `rows`.
    void scan(std::string_view needle, std::vector<int> &rows) const
    {
        rows.clear();
        qsizetype begin = 0;
        for (size_t r = 0; r < m_ends.size(); ++r) {
            const std::string_view name(m_bytes.constData() + begin, size_t(m_ends[r] - begin));
            if (name.find(needle) != name.npos)
                rows.push_back(int(r));
            begin = m_ends[r];
        }
    }

private:
    QByteArray m_bytes;
    std::vector<qsizetype> m_ends;
};

struct Prepared
{
    std::unique_ptr<StreetList> list;
    std::unique_ptr<FoldedNames> folded;
};

/// The list and its folded names for `names` streets, built once.
Prepared &prepared(int names)
{
    static std::map<int, Prepared> built;
    if (built.empty())
        Fixtures::atEndOfRun([] { built.clear(); });
    Prepared &g = built[names];
    if (!g.list) {
        const QStringList lines = names == int(Fixtures::sampleNames().size())
                                      ? Gazetteer::builtinStreetLines()
                                      : Fixtures::streetLines(names);
        g.list = std::make_unique<StreetList>(lines);
        g.folded = std::make_unique<FoldedNames>(g.list->table());
    }
    return g;
}

// What is typed: a few matches, and one letter that most names contain.
const QString kNeedles[] = {QStringLiteral("мая"), QStringLiteral("а")};

std::string describe(int names, const QString &needle, bool grid)
{
    return (names >= 1000000 ? std::string("1,000,000") : std::to_string(names)) + " names, \"" +
           needle.toStdString() + "\"" + (grid ? ", grid shown" : "");
}

void BM_Keystroke(benchmark::State &state)
{
    const int names = int(state.range(0));
    const QString needle = kNeedles[state.range(1)];
    const bool grid = state.range(2) != 0;
    const QString before = needle.chopped(1);
    const QByteArray folded = Cp1251::upper(*Cp1251::encode(needle));
    const std::string_view foldedView(folded.constData(), size_t(folded.size()));

    Prepared &g = prepared(names);
    g.list->showGrid(grid);
    std::vector<int> rows;
    const Bench::Medians m = Bench::interleave(
        state, [&] { g.list->type(needle); },
        [&] {
            g.folded->scan(foldedView, rows);
            benchmark::DoNotOptimize(rows.data());
        },
        [&] {
            g.list->type(before);
            QApplication::processEvents();
        });
    if (g.list->shownRows() != int(rows.size()))
        state.SkipWithError("the window's filter and the bare scan disagree");
    state.counters["matches"] = double(rows.size());
    const std::string what = describe(names, needle, grid);
    // The goals hold for the table and its model; with the grid on screen the figures are for
    // information, as the grid's own work on a reset is Qt's.
    Bench::addFigure({"keystroke re-filter / bare scan, " + what, m.ratio(), "", grid ? 0 : 1.5,
                      Bench::msDetail(m) + ", " + std::to_string(rows.size()) + " rows match"});
    if (names >= 1000000)
        Bench::addFigure({"keystroke re-filter, " + what, m.subject, " ms", 50, ""});
}

} // namespace

BENCHMARK(BM_Keystroke)
    ->ArgNames({"names", "needle", "grid"})
    ->ArgsProduct({{2226, 1000000}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(51);
