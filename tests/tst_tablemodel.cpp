/*
 * Checks that a TableModel over a MemoryTable shows the table's records, headers and current row,
 * and that it reports changes with the right signals. Tests act on either side, moving, filtering
 * or deleting in the table or setting the current row in the model, then read the result from the
 * other. Under a filter the two sides number rows differently, so several tests check that
 * mapping. Test functions build their own Fixture, so no table state passes from one to the next.
 */
#include "gazetteer.h"
#include "memorytable.h"
#include "tablemodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

namespace {

struct Fixture
{
    Fixture()
    {
        // The model and its tester are already attached when these rows arrive, because members
        // are built before the constructor body runs.
        Gazetteer::loadLines(table, {"1;1 Мая пл.", "2;1 Мая ул.", "3;Садовая ул.", "4;Тихая ул."}, 2);
        table.appendRecord({"", "Безымянная"});
        // Tests start from row 0; currentRowFollowsTable counts its steps from there.
        table.first();
    }

    // Shows the rows whose name contains `part`.
    void filterTo(const QString &part)
    {
        // The text is captured by value, since callers pass literals whose temporary QString ends
        // with the call while the table keeps the filter.
        table.setOnFilterRecord([part](const MemoryTable &t, int row) {
            return t.stringAt(row, StreetField::StreetName).contains(part);
        });
        // Switching off first makes the second call a real switch even when an earlier filter is
        // still on.
        table.setFiltered(false);
        table.setFiltered(true);
    }

    // Reads through the model's index and data, so the result reflects its row mapping and not the
    // table directly.
    QStringList shownNames() const
    {
        QStringList names;
        for (int r = 0; r < model.rowCount(); ++r)
            names.append(model.index(r, 0).data().toString());
        return names;
    }

    // Declaration order matters: the model needs the table and the tester needs the model, and
    // they are destroyed in reverse.
    MemoryTable table{Gazetteer::streetFields()};
    TableModel model{&table, {{StreetField::StreetName, "Название улицы"}, {StreetField::UniKey, "Ключ"}}};
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::QtTest};
};

} // namespace

class tst_TableModel : public QObject
{
    Q_OBJECT
private slots:
    void contents();
    void headerAndFlags();
    void columnsByIndex();
    void resetOnFilterSwitch();
    void rowRemoval_data();
    void rowRemoval();
    void currentRowFollowsTable();
    void currentRowMovesTable();
};

void tst_TableModel::contents()
{
    Fixture f;
    QCOMPARE(f.model.rowCount(), 5);
    QCOMPARE(f.model.columnCount(), 2);
    QCOMPARE(f.shownNames(),
             (QStringList{"1 Мая пл.", "1 Мая ул.", "Садовая ул.", "Тихая ул.", "Безымянная"}));
    QCOMPARE(f.model.index(2, 1).data().toString(), QString("3"));
    QCOMPARE(f.model.index(4, 1).data().toString(), QString()); // a null key shows as empty text
    QVERIFY(!f.model.index(0, 0).data(Qt::EditRole).isValid());
    QVERIFY(!f.model.index(0, 0).data(Qt::DecorationRole).isValid());
    // A cell has no children, as a flat table model must report.
    QCOMPARE(f.model.rowCount(f.model.index(0, 0)), 0);
}

void tst_TableModel::headerAndFlags()
{
    Fixture f;
    QCOMPARE(f.model.headerData(0, Qt::Horizontal).toString(), QString("Название улицы"));
    QCOMPARE(f.model.headerData(1, Qt::Horizontal).toString(), QString("Ключ"));

    const Qt::ItemFlags flags = f.model.index(1, 0).flags();
    QVERIFY(flags & Qt::ItemIsEnabled);
    QVERIFY(flags & Qt::ItemIsSelectable);
    QVERIFY(!(flags & Qt::ItemIsEditable));
    QVERIFY(!f.model.setData(f.model.index(1, 0), "x"));
    QCOMPARE(f.model.index(1, 0).data().toString(), QString("1 Мая ул."));
}

void tst_TableModel::columnsByIndex()
{
    Fixture f;
    // A second model on the same table, with the fields in another order: column 0 now reads the
    // key. Field 5 does not exist in the table, yet its column and title remain.
    TableModel model{
        &f.table, {{StreetField::UniKey, "Ключ"}, {StreetField::StreetName, "Название улицы"}, {5, "Нет"}}};
    QCOMPARE(model.rowCount(), 5);
    QCOMPARE(model.columnCount(), 3);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QString("Ключ"));
    QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QString("Нет"));
    QCOMPARE(model.index(2, 0).data().toString(), QString("3"));
    QCOMPARE(model.index(2, 1).data().toString(), QString("Садовая ул."));
    QCOMPARE(model.index(2, 2).data().toString(), QString()); // a field the table lacks shows empty
}

void tst_TableModel::resetOnFilterSwitch()
{
    Fixture f;
    QSignalSpy reset(&f.model, &QAbstractItemModel::modelReset);
    f.filterTo("ул.");
    QCOMPARE(reset.count(), 1); // switching off an unfiltered table does nothing
    QCOMPARE(f.shownNames(), (QStringList{"1 Мая ул.", "Садовая ул.", "Тихая ул."}));

    f.filterTo("нет такой");
    // One reset from the first filter, then two more: one for switching it off, one for switching
    // the new one on.
    QCOMPARE(reset.count(), 3);
    QCOMPARE(f.model.rowCount(), 0);

    f.table.setFiltered(false);
    QCOMPARE(f.model.rowCount(), 5);
}

void tst_TableModel::rowRemoval_data()
{
    QTest::addColumn<QString>("filter"); // empty: not filtered
    QTest::addColumn<int>("modelRow");
    QTest::addColumn<QStringList>("names");
    // The model row expected to be current after the deletion.
    QTest::addColumn<int>("current");

    // The following row moves up into the deleted one's place, so the current number stays 2 but
    // now means "Тихая ул.". Deleting the last visible row falls back to the one before, as from 4
    // to 3.
    QTest::newRow("unfiltered middle")
        << "" << 2 << QStringList{"1 Мая пл.", "1 Мая ул.", "Тихая ул.", "Безымянная"} << 2;
    QTest::newRow("unfiltered last") << "" << 4
                                     << QStringList{"1 Мая пл.", "1 Мая ул.", "Садовая ул.", "Тихая ул."}
                                     << 3;
    // The filter shows table rows 1, 2 and 3, so model row 0 deletes table row 1.
    QTest::newRow("filtered first") << "ул." << 0 << QStringList{"Садовая ул.", "Тихая ул."} << 0;
    QTest::newRow("filtered last") << "ул." << 2 << QStringList{"1 Мая ул.", "Садовая ул."} << 1;
}

void tst_TableModel::rowRemoval()
{
    QFETCH(QString, filter);
    QFETCH(int, modelRow);
    QFETCH(QStringList, names);

    Fixture f;
    if (!filter.isEmpty())
        f.filterTo(filter);
    f.model.setCurrentModelRow(modelRow);
    QCOMPARE(f.model.currentModelRow(), modelRow);

    // The spies are attached after the row is chosen, so they record only what the deletion sends.
    QSignalSpy aboutToRemove(&f.model, &QAbstractItemModel::rowsAboutToBeRemoved);
    QSignalSpy removed(&f.model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&f.model, &QAbstractItemModel::modelReset);
    QSignalSpy current(&f.model, &TableModel::currentModelRowChanged);
    f.table.deleteRecord();

    QCOMPARE(aboutToRemove.count(), 1);
    // Arguments 1 and 2 are the first and last removed rows; equal values mean a single row,
    // numbered as the model counts.
    QCOMPARE(aboutToRemove.at(0).at(1).toInt(), modelRow);
    QCOMPARE(aboutToRemove.at(0).at(2).toInt(), modelRow);
    QCOMPARE(removed.count(), 1);
    QCOMPARE(reset.count(), 0);
    QCOMPARE(f.shownNames(), names);
    QTEST(f.model.currentModelRow(), "current");
    // The signal is expected even where the number stays the same, as in "unfiltered middle",
    // because another record is now current.
    QCOMPARE(current.count(), 1);
    QTEST(current.at(0).at(0).toInt(), "current");
}

void tst_TableModel::currentRowFollowsTable()
{
    Fixture f;
    QCOMPARE(f.model.currentModelRow(), 0);
    QSignalSpy current(&f.model, &TableModel::currentModelRowChanged);

    f.table.next();
    f.table.next();
    QCOMPARE(current.count(), 2);
    QCOMPARE(current.at(1).at(0).toInt(), 2);

    // In a filtered view the model row counts only the visible rows.
    f.filterTo("ул.");
    f.table.last();
    // Table row 3 is the third visible row, hence model row 2.
    QCOMPARE(f.model.currentModelRow(), 2);
    QCOMPARE(current.last().at(0).toInt(), 2);

    f.filterTo("нет такой");
    // With no visible row there is no current one, which both the getter and the signal give as
    // -1.
    QCOMPARE(f.model.currentModelRow(), -1);
    QCOMPARE(current.last().at(0).toInt(), -1);
}

void tst_TableModel::currentRowMovesTable()
{
    Fixture f;
    f.filterTo("ул.");
    f.model.setCurrentModelRow(1);
    QCOMPARE(f.table.fieldAsString(StreetField::StreetName), QString("Садовая ул."));
    // Model row 1 is the second visible record, table row 2.
    QCOMPARE(f.model.tableRow(1), 2);

    // Three rows are visible, so 3 and -1 are both out of range and must leave the table where it
    // was.
    f.model.setCurrentModelRow(3);
    f.model.setCurrentModelRow(-1);
    QCOMPARE(f.table.currentRow(), 2);
    QCOMPARE(f.model.tableRow(3), -1);
}

// Runs on a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(tst_TableModel)
#include "tst_tablemodel.moc"
