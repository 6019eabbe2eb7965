// Arbitrary bytes loaded as the link lines, then shown a street at a time: the view filtered to one
// UniKey.
#include "lineloading.h"

#include <vector>

namespace {

// Works out the expected answer by scanning the rows directly, without the filter or the visible
// list, so that both can be held against it. The rows come out in ascending order.
std::vector<int> rowsOfKey(const MemoryTable &links, int key)
{
    std::vector<int> rows;
    for (int row = 0; row < links.rowCount(); ++row) {
        if (!links.isDeleted(row) && Gazetteer::isLinkOfStreet(links, row, key))
            rows.push_back(row);
    }
    return rows;
}

// A next() that finds no further row leaves the cursor where it is and only sets eof, so the last
// row is collected once. On an empty view first() sets eof itself.
std::vector<int> walkForward(MemoryTable &links)
{
    std::vector<int> rows;
    for (links.first(); !links.eof(); links.next())
        rows.push_back(links.currentRow());
    return rows;
}

// Inserting at the front turns the backward walk into ascending order, so the result compares
// directly with walkForward().
std::vector<int> walkBackward(MemoryTable &links)
{
    std::vector<int> rows;
    for (links.last(); !links.bof(); links.prior())
        rows.insert(rows.begin(), links.currentRow());
    return rows;
}

// Expects the filter to be off and its key already set, since switching it on is what builds the
// view. Leaves the filter off again for the next key.
void checkStreet(MemoryTable &links, int key)
{
    links.setFiltered(true);
    const std::vector<int> expected = rowsOfKey(links, key);
    checkVisible(links, expected);
    FUZZ_CHECK(links.currentRow() == (expected.empty() ? -1 : expected.front()));
    FUZZ_CHECK(walkForward(links) == expected);
    FUZZ_CHECK(walkBackward(links) == expected);
    FUZZ_CHECK(links.locate(LinkField::UniKey, key) == !expected.empty());
    if (!expected.empty()) {
        FUZZ_CHECK(links.currentRow() == expected.front());
        // The street's first link goes; the next one takes its place.
        links.deleteRecord();
        const std::vector<int> rest(expected.begin() + 1, expected.end());
        checkVisible(links, rest);
        FUZZ_CHECK(links.currentRow() == (rest.empty() ? -1 : rest.front()));
        FUZZ_CHECK(walkForward(links) == rest);
    }
    links.setFiltered(false);
    checkVisible(links, liveRows(links));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QStringList lines = splitCheckedLines(data, size);
    MemoryTable links(Gazetteer::linkFields());
    loadChecked(links, lines, 4);
    if (links.rowCount() == 0)
        return 0;

    // The keys may coincide; a later pass then meets a street whose first link is already deleted.
    // The third may match no link: 32767 + 1 fits no 16-bit field.
    const std::vector<int> keys = {links.integerAt(0, LinkField::UniKey),
                                   links.integerAt(links.rowCount() - 1, LinkField::UniKey),
                                   links.integerAt(links.rowCount() / 2, LinkField::UniKey) + 1};
    int shownKey = 0;
    links.setOnFilterRecord([&shownKey](const MemoryTable &table, int row) {
        return Gazetteer::isLinkOfStreet(table, row, shownKey);
    });
    for (const int key : keys) {
        // The filter holds a reference to shownKey, so the key has to change before checkStreet()
        // turns the filter on.
        shownKey = key;
        checkStreet(links, key);
    }
    return 0;
}
