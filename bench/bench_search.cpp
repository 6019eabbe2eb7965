// A keystroke in the search field of the real window, with the street grid on screen, at the sample's
// size and at the most streets a gazetteer can have (32,767, Fixtures::largestGazetteer()). The user's path
// is the keystroke as far as the screen: the window's own handler of the box's text change (page to the
// front, one filter pass, the grid's model reset) and then the window's paint, drawn (on X, waited for). Its
// baseline is a bare QTableView set up as the grid is (no row numbers, rows of the grid's height, a column of
// the grid's width, a viewport of the grid's size): its model reset to the rows that the least search finds,
// row 0 made current, selected and scrolled to, and painted the same way. The least search is one tight pass
// over the names, upper-cased in Windows-1251 beforehand and held back to back; where the typed
// letter extends the text before it, as when "я" follows "ма", it looks only among the rows that the
// text before matched, as the window's search does.
//
// For information: the window's handler alone against the least search alone, and against the bare
// view filtered the same way without paint; and a stock QTableView's reset and layout for the
// matches against the search alone.
#include "cp1251.h"
#include "dbgrid.h"
#include "fixtures.h"
#include "gazetteer.h"
#include "memorytable.h"
#include "ratio.h"
#include "samplemap.h"
#include "tfmain.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTableView>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <numeric>
#include <string_view>
#include <vector>

namespace {

/// The street names upper-cased in Windows-1251, back to back, and one pass over them.
class FoldedNames
{
public:
    explicit FoldedNames(const MemoryTable &table)
    {
        for (int r = 0; r < table.rowCount(); ++r) {
            m_bytes += Cp1251::upper(
                Cp1251::encode(table.stringViewAt(r, StreetField::StreetName)).value_or(QByteArray()));
            m_ends.push_back(size_t(m_bytes.size()));
        }
    }

    /// The rows whose name contains `needle`, into `rows`: one search through all the names, a hit
    /// mapped to its row, the search resumed at the next name.
    void scan(std::string_view needle, std::vector<int> &rows) const
    {
        rows.clear();
        // Every name holds the empty text; find() would also find it past the last name.
        if (needle.empty()) {
            rows.resize(m_ends.size());
            std::iota(rows.begin(), rows.end(), 0);
            return;
        }
        const std::string_view all(m_bytes.constData(), size_t(m_bytes.size()));
        size_t row = 0;
        for (size_t at = all.find(needle); at != all.npos;) {
            while (m_ends[row] <= at)
                ++row;
            if (at + needle.size() <= m_ends[row])
                rows.push_back(int(row));
            at = all.find(needle, m_ends[row]);
        }
    }

    /// The rows among `among` whose name contains `needle`, into `rows`.
    void narrow(std::string_view needle, const std::vector<int> &among, std::vector<int> &rows) const
    {
        rows.clear();
        for (const int row : among) {
            const size_t begin = row > 0 ? m_ends[size_t(row) - 1] : 0;
            const std::string_view name(m_bytes.constData() + begin, m_ends[size_t(row)] - begin);
            if (name.find(needle) != name.npos)
                rows.push_back(row);
        }
    }

private:
    QByteArray m_bytes;
    std::vector<size_t> m_ends;
};

/// The names of the rows a scan found, as the least table model shows them.
class MatchesModel : public QAbstractTableModel
{
public:
    MatchesModel(const MemoryTable &table, QObject *parent) : QAbstractTableModel(parent), m_table(table) {}

    void setRows(const std::vector<int> &rows)
    {
        beginResetModel();
        m_rows = rows;
        endResetModel();
    }
    int rowCount(const QModelIndex &parent) const override
    {
        return parent.isValid() ? 0 : int(m_rows.size());
    }
    int columnCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : 1; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        return role == Qt::DisplayRole
                   ? QVariant(m_table.stringAt(m_rows[size_t(index.row())], StreetField::StreetName))
                   : QVariant();
    }

private:
    const MemoryTable &m_table;
    std::vector<int> m_rows;
};

struct Prepared
{
    std::unique_ptr<TfMain> window;
    QLineEdit *search = nullptr;
    std::unique_ptr<FoldedNames> folded;
    std::unique_ptr<QTableView> bareView;
    MatchesModel *bareModel = nullptr;
};

/// The shown window over `names` streets and their folded names, built once.
Prepared &prepared(int names)
{
    static QTemporaryDir config;
    static std::map<int, Prepared> built;
    if (built.empty())
        Fixtures::atEndOfRun([] { built.clear(); });
    Prepared &g = built[names];
    if (!g.window) {
        TfMain::Startup startup;
        startup.placementFile = config.filePath(QStringLiteral("citymap-search-%1.INI").arg(names));
        if (names == Fixtures::MostStreets) {
            startup.streetLines = Fixtures::largestGazetteer().streets;
            startup.linkLines = Fixtures::largestGazetteer().links;
        }
        g.window = std::make_unique<TfMain>(startup);
        if (!Fixtures::showPainted(*g.window))
            qFatal("the window was not painted");
        g.search = g.window->findChild<QLineEdit *>(QStringLiteral("eSearch"));
        if (!g.search)
            qFatal("the window has no search box");
        g.folded = std::make_unique<FoldedNames>(*g.window->streets());
        g.bareView = std::make_unique<QTableView>();
        g.bareModel = new MatchesModel(*g.window->streets(), g.bareView.get());
        g.bareView->setModel(g.bareModel);
        g.bareView->setSelectionBehavior(QAbstractItemView::SelectRows);
        // As a view of many rows is best set up, and as the grid shows them: the grid's fonts, no row
        // numbers, rows of one fixed height, the grid's; the grid's column width; names cut short
        // rather than wrapped; as many rows in view.
        const auto *grid = g.window->findChild<DBGrid *>(QStringLiteral("DBGrid1"));
        if (!grid)
            qFatal("the window has no street grid");
        g.bareView->setFont(grid->font());
        g.bareView->horizontalHeader()->setFont(grid->horizontalHeader()->font());
        g.bareView->setWordWrap(false);
        g.bareView->verticalHeader()->hide();
        g.bareView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        g.bareView->verticalHeader()->setDefaultSectionSize(grid->verticalHeader()->defaultSectionSize());
        g.bareView->setColumnWidth(0, grid->columnWidth(0));
        g.bareView->resize(grid->size());
        if (!Fixtures::showPaintedBeside(*g.bareView, *g.window))
            qFatal("the bare view was not painted beside the window");
        for (int i = 0; i < 8 && g.bareView->viewport()->size() != grid->viewport()->size(); ++i) {
            g.bareView->resize(g.bareView->size() + grid->viewport()->size() -
                               g.bareView->viewport()->size());
            QApplication::processEvents();
        }
        if (g.bareView->viewport()->size() != grid->viewport()->size())
            qFatal("the bare view did not get the grid's viewport size");
    }
    return g;
}

// What is typed: a few matches, and one letter that most names contain.
const QString Needles[] = {QStringLiteral("мая"), QStringLiteral("а")};

std::string_view viewOf(const QByteArray &bytes)
{
    return {bytes.constData(), size_t(bytes.size())};
}

/// The last letter of a needle typed after the others, as a benchmark's untimed preparation sets it up.
struct Typing
{
    explicit Typing(const QString &text)
        : needle(text), before(text.chopped(1)), folded(Cp1251::upper(*Cp1251::encode(text))),
          foldedBefore(Cp1251::upper(*Cp1251::encode(before)))
    {
    }

    /// The box holds all but the last letter, handled, and then the needle with its signal held back:
    /// the box's own re-layout of its text is Qt's and comes before the handler.
    void prepare(QLineEdit *search) const
    {
        search->setText(before);
        QApplication::processEvents();
        const QSignalBlocker quiet(search);
        search->setText(needle);
    }

    QString needle;
    QString before;
    QByteArray folded;
    QByteArray foldedBefore;
};

/// One keystroke benchmark's case, from its arguments: the shown window over so many names, the needle
/// whose last letter is typed, and the rows the one-pass scan finds for it.
struct KeystrokeCase
{
    explicit KeystrokeCase(const benchmark::State &state)
        : names(int(state.range(0))), typing(Needles[state.range(1)]), g(prepared(names))
    {
        g.folded->scan(viewOf(typing.foldedBefore), rowsBefore);
    }

    /// The least search for the needle: among the rows of the text before it, when there was one.
    void scan()
    {
        if (typing.before.isEmpty())
            g.folded->scan(viewOf(typing.folded), rows);
        else
            g.folded->narrow(viewOf(typing.folded), rowsBefore, rows);
    }
    /// The bare view shows `shown`, its first row current, selected and scrolled to.
    void showInBareView(const std::vector<int> &shown)
    {
        g.bareModel->setRows(shown);
        const QModelIndex first = g.bareModel->index(0, 0);
        g.bareView->selectionModel()->setCurrentIndex(first, QItemSelectionModel::ClearAndSelect |
                                                                 QItemSelectionModel::Rows);
        g.bareView->scrollTo(first);
    }
    void emitTextChanged() { emit g.search->textChanged(typing.needle); }

    std::string describe() const
    {
        return (names == Fixtures::MostStreets ? std::string("32,767") : std::to_string(names)) +
               " names, \"" + typing.needle.toStdString() + "\"";
    }

    const int names;
    const Typing typing;
    Prepared &g;
    std::vector<int> rowsBefore; ///< the rows of the text before the needle (all for none)
    std::vector<int> rows;
};

void BM_Keystroke(benchmark::State &state)
{
    KeystrokeCase c(state);
    const Bench::Medians m = Bench::interleave(
        state, [&] { c.emitTextChanged(); },
        [&] {
            c.scan();
            benchmark::DoNotOptimize(c.rows.data());
        },
        [&] { c.typing.prepare(c.g.search); }, [] { QApplication::processEvents(); });
    c.g.search->setText(c.typing.needle);
    if (c.g.window->streets()->visibleCount() != int(c.rows.size()))
        state.SkipWithError("the window's filter and the bare scan disagree");
    state.counters["matches"] = double(c.rows.size());
    Bench::addFigure({"keystroke, the window's handler, grid shown / the least search, " + c.describe(),
                      m.ratio(), "", 0,
                      Bench::msDetail(m) + ", " + std::to_string(c.rows.size()) + " rows match"});
}

void BM_KeystrokeVsBareView(benchmark::State &state)
{
    KeystrokeCase c(state);
    Prepared &g = c.g;
    const Bench::Medians m = Bench::interleave(
        state, [&] { c.emitTextChanged(); },
        [&] {
            c.scan();
            c.showInBareView(c.rows);
        },
        [&] {
            c.typing.prepare(g.search);
            g.bareModel->setRows({});
        },
        [] { QApplication::processEvents(); });
    g.search->setText(c.typing.needle);
    Bench::addFigure(
        {"keystroke, the window's handler / bare QTableView filtered by the least search, " + c.describe(),
         m.ratio(), "", 0, Bench::msDetail(m)});
}

void BM_KeystrokeWithPaint(benchmark::State &state)
{
    KeystrokeCase c(state);
    Prepared &g = c.g;
    const Bench::Medians m = Bench::interleave(
        state,
        [&] {
            c.emitTextChanged();
            Fixtures::presentNow();
        },
        [&] {
            c.scan();
            c.showInBareView(c.rows);
            Fixtures::presentNow();
        },
        [&] {
            c.typing.prepare(g.search);
            c.showInBareView(c.rowsBefore);
            // The box's own paint of its new text, and the bare view's of the rows before, come before.
            Fixtures::presentNow();
        },
        [] { QApplication::processEvents(); });
    g.search->setText(c.typing.needle);
    Bench::addFigure({"keystroke with paint, the window / bare QTableView of the grid's rows and column, " +
                          c.describe() + " (" + QApplication::platformName().toStdString() + ")",
                      m.ratio(), "", 1.1, Bench::msDetail(m)});
}

void BM_StockTableViewReset(benchmark::State &state)
{
    KeystrokeCase c(state);
    Prepared &g = c.g;
    std::vector<int> shownBefore;
    g.folded->scan(viewOf(c.typing.foldedBefore), shownBefore);
    const Bench::Medians m = Bench::interleave(
        state,
        [&] {
            c.scan();
            g.bareModel->setRows(c.rows);
            g.bareView->doItemsLayout();
        },
        [&] {
            c.scan();
            benchmark::DoNotOptimize(c.rows.data());
        },
        [&] {
            g.bareModel->setRows(shownBefore);
            g.bareView->doItemsLayout();
        },
        [] { QApplication::processEvents(); });
    Bench::addFigure(
        {"keystroke, a stock QTableView only reset to the matches and laid out / the least search, " +
             c.describe(),
         m.ratio(), "", 0, Bench::msDetail(m)});
}

} // namespace

BENCHMARK(BM_KeystrokeWithPaint)
    ->ArgNames({"names", "needle"})
    ->ArgsProduct({{SampleMap::StreetCount, Fixtures::MostStreets}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(101);

BENCHMARK(BM_StockTableViewReset)
    ->ArgNames({"names", "needle"})
    ->ArgsProduct({{SampleMap::StreetCount}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(51);

BENCHMARK(BM_KeystrokeVsBareView)
    ->ArgNames({"names", "needle"})
    ->ArgsProduct({{SampleMap::StreetCount}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(51);

BENCHMARK(BM_Keystroke)
    ->ArgNames({"names", "needle"})
    ->ArgsProduct({{SampleMap::StreetCount, Fixtures::MostStreets}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(51);
