// Arbitrary bytes loaded as the street lines, then searched.
#include "lineloading.h"
#include "streetsearch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QStringList lines = splitCheckedLines(data, size);
    MemoryTable streets(Gazetteer::streetFields());
    loadChecked(streets, lines, 2);

    StreetSearch search;
    search.setNames(streets);
    search.setText(QString());
    for (int row = 0; row < streets.rowCount(); ++row)
        FUZZ_CHECK(search.matches(row));
    FUZZ_CHECK(!search.matches(-1));
    FUZZ_CHECK(!search.matches(streets.rowCount()));
    // Every name holds itself, in whatever case it is typed; a NUL is nothing anyone can type.
    for (int row = 0; row < streets.rowCount() && row < 4; ++row) {
        const QString name = streets.stringAt(row, StreetField::StreetName);
        if (name.contains(QChar(0)))
            continue;
        search.setText(name);
        FUZZ_CHECK(search.matches(row));
        search.setText(name.toLower());
        FUZZ_CHECK(search.matches(row) || name.toLower().size() != name.size());
    }
    return 0;
}
