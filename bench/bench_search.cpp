// A keystroke in the search field of the real window, with the street grid on screen: the window's
// own handler of the box's text change (page to the front, one filter pass, the grid's model reset),
// run through the box's signal once the box holds the new text. The baseline is one tight pass over the same
// names, upper-cased in Windows-1251 beforehand and held back to back, collecting the rows whose name
// contains the folded text: the least any search of these names could do. At the sample's size and at a
// million generated names. For information, the same handler against a bare QTableView of the names
// that the same scan filters (no row numbers, rows of one height, as the grid): its model reset with the
// matching rows, row 0 made current and selected, scrolled to: what any item view of the matches costs.
// And what a stock QTableView costs for no more than showing the matches: the bare view's model reset
// to the matching rows and the view laid out for them, nothing selected, against the scan alone.
#include "cp1251.h"
#include "fixtures.h"
#include "gazetteer.h"
#include "memorytable.h"
#include "ratio.h"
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
        if (names != int(Fixtures::sampleNames().size()))
            startup.streetLines = Fixtures::streetLines(names);
        g.window = std::make_unique<TfMain>(startup);
        if (!Fixtures::showPainted(*g.window))
            qFatal("the window was not painted");
        g.search = g.window->findChild<QLineEdit *>(QStringLiteral("eSearch"));
        g.folded = std::make_unique<FoldedNames>(*g.window->streets());
        g.bareView = std::make_unique<QTableView>();
        g.bareModel = new MatchesModel(*g.window->streets(), g.bareView.get());
        g.bareView->setModel(g.bareModel);
        g.bareView->setSelectionBehavior(QAbstractItemView::SelectRows);
        // As a view of many rows is best set up: no row numbers, rows of one fixed height.
        g.bareView->verticalHeader()->hide();
        g.bareView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        g.bareView->resize(g.window->size());
        if (!Fixtures::showPainted(*g.bareView))
            qFatal("the bare view was not painted");
    }
    return g;
}

// What is typed: a few matches, and one letter that most names contain.
const QString kNeedles[] = {QStringLiteral("мая"), QStringLiteral("а")};

std::string describe(int names, const QString &needle)
{
    return (names >= 1000000 ? std::string("1,000,000") : std::to_string(names)) + " names, \"" +
           needle.toStdString() + "\"";
}

/// The last letter of a needle typed after the others, as a benchmark's untimed preparation sets it up.
struct Typing
{
    explicit Typing(const QString &text)
        : needle(text), before(text.chopped(1)), folded(Cp1251::upper(*Cp1251::encode(text)))
    {
    }

    std::string_view foldedView() const { return {folded.constData(), size_t(folded.size())}; }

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
};

void BM_Keystroke(benchmark::State &state)
{
    const int names = int(state.range(0));
    const Typing typing(kNeedles[state.range(1)]);
    const QString &needle = typing.needle;
    const std::string_view foldedView = typing.foldedView();

    Prepared &g = prepared(names);
    if (!g.search) {
        state.SkipWithError("the window has no search box");
        return;
    }
    std::vector<int> rows;
    const Bench::Medians m = Bench::interleave(
        state, [&] { emit g.search->textChanged(needle); },
        [&] {
            g.folded->scan(foldedView, rows);
            benchmark::DoNotOptimize(rows.data());
        },
        [&] { typing.prepare(g.search); }, [] { QApplication::processEvents(); });
    g.search->setText(needle);
    if (g.window->streets()->visibleCount() != int(rows.size()))
        state.SkipWithError("the window's filter and the bare scan disagree");
    state.counters["matches"] = double(rows.size());
    Bench::addFigure(
        {"keystroke, the window's handler, grid shown / one-pass scan, " + describe(names, needle), m.ratio(),
         "", 1.3, Bench::msDetail(m) + ", " + std::to_string(rows.size()) + " rows match"});
}

void BM_KeystrokeVsBareView(benchmark::State &state)
{
    const int names = int(state.range(0));
    const Typing typing(kNeedles[state.range(1)]);
    const QString &needle = typing.needle;
    const std::string_view foldedView = typing.foldedView();

    Prepared &g = prepared(names);
    if (!g.search) {
        state.SkipWithError("the window has no search box");
        return;
    }
    std::vector<int> rows;
    const Bench::Medians m = Bench::interleave(
        state, [&] { emit g.search->textChanged(needle); },
        [&] {
            g.folded->scan(foldedView, rows);
            g.bareModel->setRows(rows);
            const QModelIndex first = g.bareModel->index(0, 0);
            g.bareView->selectionModel()->setCurrentIndex(first, QItemSelectionModel::ClearAndSelect |
                                                                     QItemSelectionModel::Rows);
            g.bareView->scrollTo(first);
        },
        [&] {
            typing.prepare(g.search);
            g.bareModel->setRows({});
        },
        [] { QApplication::processEvents(); });
    g.search->setText(needle);
    Bench::addFigure(
        {"keystroke, the window's handler / bare QTableView filtered by the scan, " + describe(names, needle),
         m.ratio(), "", 0, Bench::msDetail(m)});
}

void BM_StockTableViewReset(benchmark::State &state)
{
    const int names = int(state.range(0));
    const Typing typing(kNeedles[state.range(1)]);
    const std::string_view foldedView = typing.foldedView();
    const QByteArray foldedBefore = Cp1251::upper(*Cp1251::encode(typing.before));

    Prepared &g = prepared(names);
    std::vector<int> rows;
    std::vector<int> rowsBefore;
    g.folded->scan({foldedBefore.constData(), size_t(foldedBefore.size())}, rowsBefore);
    const Bench::Medians m = Bench::interleave(
        state,
        [&] {
            g.folded->scan(foldedView, rows);
            g.bareModel->setRows(rows);
            g.bareView->doItemsLayout();
        },
        [&] {
            g.folded->scan(foldedView, rows);
            benchmark::DoNotOptimize(rows.data());
        },
        [&] {
            g.bareModel->setRows(rowsBefore);
            g.bareView->doItemsLayout();
        },
        [] { QApplication::processEvents(); });
    Bench::addFigure(
        {"keystroke, a stock QTableView only reset to the matches and laid out / one-pass scan, " +
             describe(names, typing.needle),
         m.ratio(), "", 0, Bench::msDetail(m)});
}

} // namespace

BENCHMARK(BM_StockTableViewReset)
    ->ArgNames({"names", "needle"})
    ->ArgsProduct({{2226}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(51);

BENCHMARK(BM_KeystrokeVsBareView)
    ->ArgNames({"names", "needle"})
    ->ArgsProduct({{2226}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(51);

BENCHMARK(BM_Keystroke)
    ->ArgNames({"names", "needle"})
    ->ArgsProduct({{2226, 1000000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(51);
