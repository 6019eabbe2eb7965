/*
 * Builds a static HTML report of a city map: an index, a page per street key, a page per sheet,
 * and copies of the sheets that the pages show. The write method fills one Map from the gazetteer
 * lines and the Pictures folder, has it decode and copy the sheets, and then asks it for the body
 * of each page. The order matters, because the page methods read the names, sizes and error
 * messages that the sheet pass leaves behind. Records refer to each other by index into the Map's
 * vectors, which stay unchanged once loaded.
 */
#include "reportwriter.h"

#include "citymaperror.h"
#include "gazetteer.h"
#include "jpegdecoder.h"
#include "mapcell.h"
#include "mapgeometry.h"
#include "memorytable.h"
#include "outputfolder.h"
#include "sheetfolder.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRect>

#include <algorithm>
#include <map>
#include <vector>

namespace {

/// The pages' one style sheet, at the top of the report.
constexpr QLatin1StringView StyleSheet(R"(:root { color-scheme: light; }
body { font: 16px/1.45 "DejaVu Sans", "Liberation Sans", sans-serif; color: #1b1b1b; background: #fff;
  margin: 0; padding: 0 12px 32px; }
[hidden] { display: none !important; }
nav { display: flex; flex-wrap: wrap; gap: 4px 18px; padding: 10px 0; border-bottom: 1px solid #ccc; }
h1 { font-size: 1.6em; margin: 0.5em 0 0.2em; }
h2 { font-size: 1.2em; margin: 1.2em 0 0.4em; }
a { color: #0645ad; }
.key, .count { color: #666; }
.error, .violations li { color: #a00; }
.violations, .figures { font-family: "DejaVu Sans Mono", monospace; font-size: 0.9em; overflow-wrap: anywhere; }
input[type=search] { font: inherit; width: 100%; max-width: 28em; padding: 6px; box-sizing: border-box; }
.streets { columns: 20em auto; padding-left: 1.2em; }
.sheets { display: flex; flex-wrap: wrap; gap: 4px 24px; padding-left: 1.2em; }
.links { list-style: none; padding: 0; display: flex; flex-wrap: wrap; gap: 20px; }
.links > li { max-width: 100%; }
.links h2 { margin: 0 0 6px; font-size: 1.1em; }
.scroll { overflow-x: auto; max-width: 100%; }
img.cell { display: block; width: 410px; height: 370px; max-width: none; object-fit: none;
  border: 2px solid #d0d; }
.read { color: #060; }
.unread { color: #a00; font-weight: bold; }
.sheet { position: relative; display: inline-block; max-width: 100%; overflow: hidden; border: 2px solid #d0d;
  box-sizing: border-box; }
.sheet img { display: block; max-width: 100%; height: auto; }
.box { position: absolute; box-sizing: border-box; border: 2px solid rgba(210, 0, 0, 0.85); text-decoration: none; }
.box span { background: rgba(210, 0, 0, 0.85); color: #fff; font-weight: bold; font-size: 14px; padding: 0 4px; }
.cells b { display: inline-block; min-width: 2em; }
)");

/// The filter box of the street list: the names that contain the text in any letter case stay. The
/// text may come with the page's address (index.html?q=...). Without JavaScript the box stays hidden
/// and the whole list shows.
constexpr QLatin1StringView FilterScript(R"((function () {
  var box = document.getElementById('filter');
  var count = document.getElementById('count');
  var items = Array.prototype.slice.call(document.querySelectorAll('#streets > li'));
  var names = items.map(function (li) { return li.firstChild.textContent.toUpperCase(); });
  function apply() {
    var needle = box.value.toUpperCase();
    var shown = 0;
    for (var i = 0; i < items.length; ++i) {
      var hit = names[i].indexOf(needle) >= 0;
      items[i].hidden = !hit;
      if (hit) ++shown;
    }
    count.textContent = needle ? shown + ' of ' + items.length + ' streets' : '';
  }
  var q = new URLSearchParams(location.search).get('q');
  if (q !== null) box.value = q;
  box.hidden = false;
  box.addEventListener('input', apply);
  window.addEventListener('pageshow', apply);
  apply();
})();
)");

/// Control characters and U+0098 (the byte 0x98, unassigned in Windows-1251): not text in a page.
bool isNotText(QChar c)
{
    // Tab is the one control character let through; a line feed counts as not text as well.
    const char16_t u = c.unicode();
    return (u < 0x20 && u != u'\t') || (u >= 0x7f && u <= 0x9f);
}

/// `text` for a page's text or a quoted attribute: the markup characters escaped, characters that are
/// not text written as \xNN.
QString html(QStringView text)
{
    // Characters written as \xNN lie below 0x100, so two hex digits are enough: U+0098 becomes
    // \x98. The single quote is not escaped, so attributes filled from here must use double
    // quotes.
    QString out;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += QLatin1StringView("&amp;");
            break;
        case u'<':
            out += QLatin1StringView("&lt;");
            break;
        case u'>':
            out += QLatin1StringView("&gt;");
            break;
        case u'"':
            out += QLatin1StringView("&quot;");
            break;
        default:
            if (isNotText(c))
                out += QStringLiteral("\\x%1").arg(uint(c.unicode()), 2, 16, QChar(u'0'));
            else
                out += c;
        }
    }
    return out;
}

/// A whole page: `root` leads from the page to the report's top ("" or "../").
QByteArray page(const QString &title, const QString &root, const QString &body, QLatin1StringView script = {})
{
    // The title is escaped here, but the body goes in as it is: whoever builds it must have passed
    // its text through html(). Both values go into one arg() call, so that a "%2" inside a title
    // is not taken for a marker.
    QString text =
        QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                       "<title>%1</title>\n<link rel=\"stylesheet\" href=\"%2style.css\">\n</head>\n"
                       "<body>\n")
            .arg(html(title), root);
    // Appended instead of filled in through arg(), so a percent sign in the body, as the box
    // styles have, stays untouched.
    text += body;
    if (!script.isEmpty())
        text += QLatin1StringView("<script>\n") + script + QLatin1StringView("</script>\n");
    text += QLatin1StringView("</body>\n</html>\n");
    return text.toUtf8();
}

/// The sheet's JPEG data without the segments that would make a browser show other pixels than the
/// viewer's decoder: the Exif orientation a browser turns the picture by and the colour profile it
/// converts by (and the other application data and comments, which nothing shows). The coded picture
/// is left as it is, so it decodes to the very same pixels.
QByteArray browserCopy(const QByteArray &jpeg)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(jpeg.constData());
    const qsizetype size = jpeg.size();
    // Data that does not begin with the start-of-image marker FF D8 is handed back unchanged.
    if (size < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        return jpeg;
    QByteArray copy;
    copy.append(jpeg.constData(), 2);
    qsizetype pos = 2;
    // Walks the header segments: FF, a marker byte, then a big-endian length that counts its own
    // two bytes but not the marker's. Length bytes 01 2C mean 300, so that segment takes 302 bytes
    // and `pos` moves on by 302.
    while (pos + 4 <= size && bytes[pos] == 0xFF) {
        const unsigned char marker = bytes[pos + 1];
        // JPEG allows extra FF bytes before a marker; they are stepped over one at a time and left
        // out of the copy.
        if (marker == 0xFF) { // fill byte
            ++pos;
            continue;
        }
        const qsizetype length = (qsizetype(bytes[pos + 2]) << 8) | bytes[pos + 3];
        // From the start-of-scan marker DA on, coded data follows that cannot be walked by segment
        // lengths. `pos` stays at the segment that ended the loop, so nothing from there on is
        // lost.
        if (marker == 0xDA || length < 2 || pos + 2 + length > size)
            break; // the first scan, or a segment the decoders make what they can of
        // APP0 (E0) and APP14 (EE) are kept on purpose: the JFIF and Adobe segments tell a decoder
        // how the colours are coded, and without them the picture could come out in other colours.
        const bool dropped = (marker >= 0xE1 && marker <= 0xED) || marker == 0xEF || marker == 0xFE;
        if (!dropped)
            copy.append(jpeg.constData() + pos, 2 + length);
        pos += 2 + length;
    }
    // Takes over the rest unchanged, scans included, or whatever is left if the walk stopped
    // early.
    copy.append(jpeg.constData() + pos, size - pos);
    return copy;
}

// For the percentages in a style attribute. QString::number writes a decimal point whatever the
// locale, which CSS requires.
QString number(double value)
{
    return QString::number(value, 'f', 4);
}

// One row of the street table. Several rows may have the same key; they then share a page.
struct Street
{
    int key = 0;
    QString name;
};

// One row of the link table, with what the pages ask about it most worked out once.
struct Link
{
    int key = 0;
    MapCell cell;
    int row = -1; ///< the row's index, -1 for a letter whose first character names none
    bool read = false;
};

// What the pages need to know of a sheet after its pixels are gone. `links` is filled by
// Map::load, the other fields by Map::readSheets.
struct Sheet
{
    QString base;    ///< the file's name without ".jpg", which its page and its copy take
    QString message; ///< what the viewer says when it cannot open the sheet; empty when it can
    QSize size;
    std::vector<int> links; ///< in table order
};

/// The cell's place on the street and sheet pages: row 1 for А.
QString cellId(const Link &link)
{
    // Row index 0 and column 3 give "r1c3". The sheet page uses it as an element id, and street
    // pages and boxes as the link target, so both sides must take it from here.
    return QStringLiteral("r%1c%2").arg(link.row + 1).arg(link.cell.Kvadrat);
}

QString plural(qsizetype n, const char *one, const char *many)
{
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1StringView(n == 1 ? one : many));
}

QString viewerSays(const QString &message)
{
    return QStringLiteral("<p class=\"error\">the viewer says \"%1\"</p>\n").arg(html(message));
}

/// The map as the pages show it.
struct Map
{
    // In table order. The members below hold positions in this vector, so it must not be sorted or
    // shortened after load().
    std::vector<Street> streets;
    QHash<int, std::vector<int>> streetsOfKey;
    // The value is a position in `pages`, not in `streets`: reaching the street takes one step
    // more, as streetName() does.
    QHash<int, int> pageOfKey; ///< the first street with the key has the page
    std::vector<int> pages;    ///< indices into streets, in table order
    std::vector<Link> links;
    // A street's links are the rows with its key (Gazetteer::isLinkOfStreet), taken here in one pass.
    QHash<int, std::vector<int>> linksOfKey;
    // Ordered by number, which is the order of the index page. Holds the sheets that links name,
    // whether or not the file exists, and those found in the folder.
    std::map<int, Sheet> sheets;
    bool marked = false; ///< links are marked read or not read

    // Must run first, then readSheets, then the page methods: the pages build their links from
    // Sheet::base, which is empty until readSheets sets it.
    void load(const QStringList &streetLines, const QStringList &linkLines, const QString &picturesDir,
              const OcrReadings *readings);
    /// Reads and decodes each sheet once, as the viewer opens it, and writes its copy into `sheetDir`.
    void readSheets(const QString &picturesDir, const QString &sheetDir);
    QString streetName(int key) const
    {
        // A key that no street has gives a null string. Among streets that share a key, the first
        // one in the table gives the name.
        const auto page = pageOfKey.constFind(key);
        return page == pageOfKey.cend() ? QString() : streets[size_t(pages[size_t(*page)])].name;
    }
    QString streetPage(size_t p) const;
    QString sheetPage(int n, const Sheet &sheet) const;
    QString indexPage(const QStringList &checkReport, bool linesChecked, const OcrReadings *readings) const;
};

// Fills the vectors and the lookup tables in one pass over each table, so that the pages need not
// search. The sheet entries get their links here but are not opened yet.
void Map::load(const QStringList &streetLines, const QStringList &linkLines, const QString &picturesDir,
               const OcrReadings *readings)
{
    // The gazetteer as the viewer loads it; a line that does not convert is one of the check's findings.
    const Gazetteer::FailedLine skip = [](qsizetype, const QString &) {};
    MemoryTable streetTable(Gazetteer::streetFields());
    MemoryTable linkTable(Gazetteer::linkFields());
    Gazetteer::loadLines(streetTable, streetLines, 2, skip);
    Gazetteer::loadLines(linkTable, linkLines, 4, skip);
    marked = readings != nullptr;
    for (int row = 0; row < streetTable.rowCount(); ++row) {
        const Street street{streetTable.integerAt(row, StreetField::UniKey),
                            streetTable.stringAt(row, StreetField::StreetName)};
        // Rows with the keys 5, 7, 5 give pages {0, 1}, pageOfKey 5 -> 0 and 7 -> 1, and
        // streetsOfKey 5 -> {0, 2}. The third street has no page of its own but is named on the
        // first one's.
        if (!pageOfKey.contains(street.key)) {
            pageOfKey.insert(street.key, int(pages.size()));
            pages.push_back(int(streets.size()));
        }
        streetsOfKey[street.key].push_back(int(streets.size()));
        streets.push_back(street);
    }

    // A street's links are the rows with its key (Gazetteer::isLinkOfStreet), taken here in one pass.
    for (int row = 0; row < linkTable.rowCount(); ++row) {
        Link link;
        link.key = linkTable.integerAt(row, LinkField::UniKey);
        link.cell = {linkTable.integerAt(row, LinkField::PictNum), linkTable.stringAt(row, LinkField::Letter),
                     linkTable.integerAt(row, LinkField::Kvadrat)};
        link.row = MapGrid::rowIndex(link.cell.rowLetter()); // the viewer goes by the first character
        // Without readings, or with a letter that names no row, the link stays unread and isRead
        // is not asked.
        link.read = readings && link.row >= 0 &&
                    readings->isRead(link.key, link.cell.PictNum, link.row, link.cell.Kvadrat);
        linksOfKey[link.key].push_back(int(links.size()));
        // The subscript creates the sheet's entry at its first link, even if no such file exists.
        // streetPage relies on this when it calls sheets.at().
        sheets[link.cell.PictNum].links.push_back(int(links.size()));
        links.push_back(std::move(link));
    }
    // The sheets in the folder that no link names are the map's too.
    const QDir pictures(picturesDir);
    // QDir matches name filters without regard to case by default, so names like 12.JPG can turn
    // up here too.
    for (const QString &name : pictures.entryList({QStringLiteral("*.jpg")}, QDir::Files)) {
        bool ok = false;
        // Cuts off the four characters of ".jpg". The number alone is not enough: the name must
        // also be spelled just as sheetPath would spell it for that number, or the report would
        // look for a different file.
        const int n = QStringView(name).chopped(4).toInt(&ok);
        if (ok && n >= 1 && n <= 32767 && MapGrid::sheetPath(QString(), n) == u'/' + name)
            sheets[n];
    }
}

// A sheet that cannot be opened does not stop the report: its error text is stored and the pages
// show it where the picture would be.
void Map::readSheets(const QString &picturesDir, const QString &sheetDir)
{
    // The pixels are not kept: one sheet at a time is in memory.
    SheetFolder sheetFiles;
    sheetFiles.setPath(picturesDir);
    for (auto &[n, sheet] : sheets) {
        // Set before anything can fail, because a sheet that cannot be opened still gets a page
        // under this name.
        sheet.base = QFileInfo(MapGrid::sheetPath(QString(), n)).completeBaseName();
        QByteArray copy;
        try {
            const QByteArray &jpeg = sheetFiles.read(n);
            sheet.size = JpegDecoder::decode(jpeg, sheetFiles.sheetPath(n)).size();
            // Made after the decode, so it stays empty for a bad sheet, and before
            // releaseLargeFile() below, while `jpeg` may still refer to data that the folder
            // object holds.
            copy = browserCopy(jpeg);
        } catch (const CitymapError &error) {
            sheet.message = error.message();
        }
        // Reached after a failure as well, so that a large file is not held while the next sheet
        // is read.
        sheetFiles.releaseLargeFile();
        // Outside the try, so an error in writing the copy is not mistaken for something the
        // viewer says about the sheet. Pages refer to the .jpg just for sheets with an empty
        // message, which are the ones copied here.
        if (sheet.message.isEmpty())
            OutputFolder::writeFile(sheetDir + u'/' + sheet.base + QStringLiteral(".jpg"), copy);
    }
}

// `p` is a position in `pages`, which also makes its neighbours the previous and the next page.
QString Map::streetPage(size_t p) const
{
    const Street &street = streets[size_t(pages[p])];
    // value() returns a copy, so sorting it below leaves the table order in linksOfKey alone.
    std::vector<int> own = linksOfKey.value(street.key);
    // Puts the unread links first, where they are noticed. The sort is stable, so each group keeps
    // its table order: read, unread, read, unread becomes links 2, 4, 1, 3.
    if (marked)
        std::stable_sort(own.begin(), own.end(),
                         [&](int a, int b) { return !links[size_t(a)].read && links[size_t(b)].read; });
    QString body = QStringLiteral("<nav><a href=\"../index.html\">All streets</a>");
    if (p > 0) {
        const Street &previous = streets[size_t(pages[p - 1])];
        body += QStringLiteral("<a href=\"%1.html\" rel=\"prev\">← %2</a>")
                    .arg(previous.key)
                    .arg(html(previous.name));
    }
    if (p + 1 < pages.size()) {
        const Street &next = streets[size_t(pages[p + 1])];
        body +=
            QStringLiteral("<a href=\"%1.html\" rel=\"next\">%2 →</a>").arg(next.key).arg(html(next.name));
    }
    body += QStringLiteral("</nav>\n<h1 lang=\"ru\">%1</h1>\n<p class=\"key\">key %2, %3</p>\n")
                .arg(html(street.name), QString::number(street.key),
                     plural(qsizetype(own.size()), "link", "links"));
    QStringList sharing;
    for (const int other : streetsOfKey.value(street.key)) {
        // Compares addresses, not names, since two rows with one key may also have the same name.
        // This works because `street` is a reference into `streets`; with a copy the page would
        // list its own street as well.
        if (&streets[size_t(other)] != &street)
            sharing.append(html(streets[size_t(other)].name));
    }
    if (!sharing.isEmpty())
        body += QStringLiteral("<p class=\"error\">Also with key %1: <span lang=\"ru\">%2</span></p>\n")
                    .arg(street.key)
                    .arg(sharing.join(QStringLiteral(", ")));
    body += QLatin1StringView("<ol class=\"links\">\n");
    for (const int l : own) {
        const Link &link = links[size_t(l)];
        const Sheet &sheet = sheets.at(link.cell.PictNum);
        const QString caption = html(link.cell.caption());
        body += QLatin1StringView("<li>\n<h2>");
        // The sheet page gives ids to cells with a valid row, so a link without one leads to the
        // top of that page instead of to an anchor.
        if (link.row >= 0)
            body += QStringLiteral("<a href=\"../sheets/%1.html#%2\">%3</a>")
                        .arg(sheet.base, cellId(link), caption);
        else
            body += QStringLiteral("<a href=\"../sheets/%1.html\">%2</a>").arg(sheet.base, caption);
        if (marked) {
            body += link.read ? QLatin1StringView(" <span class=\"read\">read</span>")
                              : QLatin1StringView(" <span class=\"unread\">not read</span>");
        }
        body += QLatin1StringView("</h2>\n");
        QRect cell;
        try {
            // Throws for a cell that is not in the grid. The item then shows the message in place
            // of a picture and must be closed before going on to the next link.
            cell = MapGrid::cellRect(link.cell.rowLetter(), link.cell.Kvadrat);
        } catch (const CitymapError &error) {
            body += viewerSays(error.message()) + QLatin1StringView("</li>\n");
            continue;
        }
        if (!sheet.message.isEmpty()) {
            body += viewerSays(sheet.message) + QLatin1StringView("</li>\n");
            continue;
        }
        // The two tests below differ for a cell that is partly on the sheet. On a sheet 1000
        // pixels wide, a cell from x = 820 to 1229 gets the warning and a picture of what there
        // is; one that starts at 1230 gets the warning alone.
        const QRect whole(QPoint(0, 0), sheet.size);
        if (!whole.contains(cell))
            body +=
                QStringLiteral("<p class=\"error\">The cell lies outside the sheet (%1 × %2 pixels).</p>\n")
                    .arg(sheet.size.width())
                    .arg(sheet.size.height());
        // The browser loads the whole sheet and shows a window of it. The negative offsets push
        // the sheet left and up until the cell's corner meets the window's: a cell at 410, 740
        // gives "-410px -740px". The size given here must agree with img.cell in the style sheet,
        // whose object-fit: none keeps the pixels unscaled.
        if (whole.intersects(cell))
            body += QStringLiteral("<div class=\"scroll\"><img class=\"cell\" src=\"../sheets/%1.jpg\" "
                                   "width=\"410\" height=\"370\" style=\"object-position: %2px %3px\" "
                                   "alt=\"cell %4\"></div>\n")
                        .arg(sheet.base)
                        .arg(-cell.left())
                        .arg(-cell.top())
                        .arg(caption);
        body += QLatin1StringView("</li>\n");
    }
    body += QLatin1StringView("</ol>\n");
    return body;
}

// The picture with its boxes needs a sheet that opened; the lists of cells and links below it are
// written either way.
QString Map::sheetPage(int n, const Sheet &sheet) const
{
    QString body = QStringLiteral("<nav><a href=\"../index.html\">All streets and sheets</a></nav>\n"
                                  "<h1>Sheet %1</h1>\n<p class=\"count\">%2</p>\n")
                       .arg(n)
                       .arg(plural(qsizetype(sheet.links.size()), "link", "links"));
    // The linked cells by row and column, numbered in that order; links whose letter names no row apart.
    std::map<std::pair<int, int>, std::vector<int>> cells;
    std::vector<int> offGrid;
    for (const int l : sheet.links) {
        const Link &link = links[size_t(l)];
        // Links to the same cell share an entry, even if their letter fields differ after the
        // first character. The pair sorts by row, then by column.
        if (link.row >= 0)
            cells[{link.row, link.cell.Kvadrat}].push_back(l);
        else
            offGrid.push_back(l);
    }
    if (!sheet.message.isEmpty()) {
        body += viewerSays(sheet.message);
    } else {
        body += QStringLiteral(
                    "<p><a href=\"%1.jpg\">The sheet at full size</a> (%2 × %3 pixels)</p>\n"
                    "<div class=\"sheet\"><img src=\"%1.jpg\" width=\"%2\" height=\"%3\" alt=\"sheet %4\">\n")
                    .arg(sheet.base)
                    .arg(sheet.size.width())
                    .arg(sheet.size.height())
                    .arg(n);
        // Numbers the boxes. The list further down walks the same map and counts the same way, so
        // box 3 and list item 3 are the same cell.
        int index = 0;
        for (const auto &[where, onCell] : cells) {
            ++index;
            // An entry in `cells` is created by adding a link to it, so front() has something to
            // return.
            const Link &first = links[size_t(onCell.front())];
            const QRect cell = MapGrid::cellRect(first.cell.rowLetter(), first.cell.Kvadrat);
            // Taken as double so that the divisions below are not done in integers, which would
            // lose the fraction.
            const double w = sheet.size.width();
            const double h = sheet.size.height();
            // Positions are percentages of the sheet's size, so the boxes stay on their cells when
            // the style sheet shrinks the picture to a narrow window. On a sheet 1640 pixels wide,
            // a cell 410 wide at x = 820 gets left 50.0000% and width 25.0000%.
            body += QStringLiteral("<a class=\"box\" href=\"#%1\" style=\"left: %2%; top: %3%; width: %4%; "
                                   "height: %5%\"><span>%6</span></a>\n")
                        .arg(cellId(first), number(100 * cell.left() / w), number(100 * cell.top() / h),
                             number(100 * cell.width() / w), number(100 * cell.height() / h))
                        .arg(index);
        }
        body += QLatin1StringView("</div>\n");
    }
    // A key with no street has no page to lead to, so it is given as plain text. A street linked
    // twice to the same cell is named twice.
    const auto streetLinks = [&](const std::vector<int> &onCell) {
        QStringList names;
        for (const int l : onCell) {
            const int key = links[size_t(l)].key;
            names.append(pageOfKey.contains(key)
                             ? QStringLiteral("<a href=\"../streets/%1.html\" lang=\"ru\">%2</a>")
                                   .arg(key)
                                   .arg(html(streetName(key)))
                             : QStringLiteral("street %1 (no such street)").arg(key));
        }
        return names.join(QStringLiteral(", "));
    };
    // Written for a sheet that does not open too, because the street pages link to the ids set
    // here.
    if (!cells.empty()) {
        body += QLatin1StringView("<h2>Linked cells</h2>\n<ul class=\"cells\">\n");
        int index = 0;
        for (const auto &[where, onCell] : cells) {
            const Link &first = links[size_t(onCell.front())];
            // The size is unknown when the sheet did not open, so the cell is not tested then, and
            // the mark "(outside the sheet)" is left out below.
            const bool inside = sheet.message.isEmpty() &&
                                QRect(QPoint(0, 0), sheet.size)
                                    .contains(MapGrid::cellRect(first.cell.rowLetter(), first.cell.Kvadrat));
            body += QStringLiteral("<li id=\"%1\"><b>%2</b> %3-%4: %5%6</li>\n")
                        .arg(cellId(first), QString::number(++index), html(first.cell.Letter),
                             QString::number(first.cell.Kvadrat), streetLinks(onCell),
                             inside || !sheet.message.isEmpty()
                                 ? QString()
                                 : QStringLiteral(" <span class=\"error\">(outside the sheet)</span>"));
        }
        body += QLatin1StringView("</ul>\n");
    }
    if (!offGrid.empty()) {
        body += QLatin1StringView("<h2>Links to no cell</h2>\n<ul class=\"cells\">\n");
        for (const int l : offGrid) {
            const Link &link = links[size_t(l)];
            QString message;
            try {
                // Called for its exception alone: the page quotes the words that the viewer would
                // use for such a letter.
                link.cell.rowOffset();
            } catch (const CitymapError &error) {
                message = error.message();
            }
            body += QStringLiteral("<li>%1: %2; the viewer says \"%3\"</li>\n")
                        .arg(html(link.cell.caption()), streetLinks({l}), html(message));
        }
        body += QLatin1StringView("</ul>\n");
    }
    return body;
}

// Lists the check's report, the sheets and the streets. `readings` decides whether unread links
// are counted.
QString Map::indexPage(const QStringList &checkReport, bool linesChecked, const OcrReadings *readings) const
{
    QString body = QStringLiteral(
        "<h1>citymap-check report</h1>\n<nav><a href=\"#sheets\">Sheets</a><a "
        "href=\"#streets-list\">Streets</a></nav>\n<h2>Figures</h2>\n<ul class=\"figures\">\n");
    // The figures up to the count of violations, then the findings; when the check did not go through
    // the lines, those before the count are findings too.
    const auto isCount = [](const QString &line) {
        return line.startsWith(QLatin1StringView("violations: "));
    };
    // If no line holds the count, this is the number of lines; the min() below keeps the split in
    // range, and the whole report then counts as figures.
    const qsizetype count =
        std::find_if(checkReport.cbegin(), checkReport.cend(), isCount) - checkReport.cbegin();
    const qsizetype firstFinding = std::min(count + 1, checkReport.size());
    QStringList figures = checkReport.first(firstFinding);
    QStringList findings = checkReport.sliced(firstFinding);
    if (!linesChecked && count < checkReport.size()) {
        findings = checkReport.first(count) + findings;
        figures = QStringList{checkReport[count]};
    }
    for (const QString &line : std::as_const(figures))
        body += QStringLiteral("<li>%1</li>\n").arg(html(line));
    // Counts over the whole link table, so links with an unknown street key are included and the
    // total can exceed the sum of the numbers beside the streets.
    if (readings)
        body +=
            QStringLiteral("<li>links not read by citymap-ocr: %1 of %2 (%3 readings)</li>\n")
                .arg(std::count_if(links.cbegin(), links.cend(), [](const Link &link) { return !link.read; }))
                .arg(links.size())
                .arg(readings->readings());
    body += QLatin1StringView("</ul>\n");
    if (!findings.isEmpty()) {
        body += QLatin1StringView("<h2>Violations</h2>\n<ul class=\"violations\">\n");
        for (const QString &line : std::as_const(findings))
            body += QStringLiteral("<li>%1</li>\n").arg(html(line));
        body += QLatin1StringView("</ul>\n");
    }
    body += QLatin1StringView("<h2 id=\"sheets\">Sheets</h2>\n<ul class=\"sheets\">\n");
    for (const auto &[n, sheet] : sheets) {
        body += QStringLiteral("<li><a href=\"sheets/%1.html\">Sheet %2</a> <span class=\"count\">%3</span>")
                    .arg(sheet.base)
                    .arg(n)
                    .arg(plural(qsizetype(sheet.links.size()), "link", "links"));
        if (!sheet.message.isEmpty())
            body += QStringLiteral(" <span class=\"error\">the viewer says \"%1\"</span>")
                        .arg(html(sheet.message));
        body += QLatin1StringView("</li>\n");
    }
    body += QLatin1StringView("</ul>\n");
    body += QStringLiteral(
        "<h2 id=\"streets-list\">Streets</h2>\n<p><input type=\"search\" id=\"filter\" hidden "
        "autocomplete=\"off\" "
        "placeholder=\"Part of a name\" aria-label=\"Show the streets whose name contains\"> "
        "<span id=\"count\" class=\"count\"></span></p>\n<ul id=\"streets\" class=\"streets\">\n");
    // Goes through the streets, not the pages, so streets that share a key each have an entry, and
    // these lead to the same page.
    for (const Street &street : streets) {
        const std::vector<int> own = linksOfKey.value(street.key);
        // The filter script takes the name from the first child of the item, so the link must
        // follow "<li>" directly, without a space or other text between. The outer span stays open
        // here for the unread count.
        QString line =
            QStringLiteral(
                "<li><a href=\"streets/%1.html\" lang=\"ru\">%2</a> <span class=\"key\">key %1, %3")
                .arg(QString::number(street.key), html(street.name),
                     plural(qsizetype(own.size()), "link", "links"));
        if (readings) {
            const auto unread =
                std::count_if(own.cbegin(), own.cend(), [&](int l) { return !links[size_t(l)].read; });
            if (unread > 0)
                line += QStringLiteral(", <span class=\"unread\">%1 not read</span>").arg(unread);
        }
        // Closes the span opened with the key, after the optional count.
        body += line + QLatin1StringView("</span></li>\n");
    }
    body += QLatin1StringView("</ul>\n");
    return body;
}

} // namespace

ReportWriter::ReportWriter(const QStringList &streets, const QStringList &links, const QString &picturesDir)
    : m_streets(streets), m_links(links), m_picturesDir(picturesDir)
{
}

// Lays out `folder` as index.html and style.css at the top, with the street pages and the sheet
// pages in two subfolders. Pages one level down get "../" as their root, the index an empty one.
void ReportWriter::write(const QString &folder) const
{
    Map map;
    map.load(m_streets, m_links, m_picturesDir, m_haveReadings ? &m_readings : nullptr);
    const QString streetDir = folder + QStringLiteral("/streets");
    const QString sheetDir = folder + QStringLiteral("/sheets");
    // mkpath also makes missing parents, `folder` among them, and succeeds for a folder that is
    // already there.
    if (!QDir().mkpath(streetDir) || !QDir().mkpath(sheetDir))
        throw CitymapError(QStringLiteral("cannot make the folders of %1").arg(folder));
    OutputFolder::writeFile(folder + QStringLiteral("/style.css"),
                            QByteArray(StyleSheet.data(), StyleSheet.size()));
    // Must come before the page loops, which need the base name, size and message that it stores
    // for each sheet.
    map.readSheets(m_picturesDir, sheetDir);
    // Loops over `pages`, which holds a key once, so no street file is written twice although
    // streets may share a key.
    for (size_t p = 0; p < map.pages.size(); ++p) {
        const Street &street = map.streets[size_t(map.pages[p])];
        OutputFolder::writeFile(streetDir + QStringLiteral("/%1.html").arg(street.key),
                                page(street.name, QStringLiteral("../"), map.streetPage(p)));
    }
    // The page and the copy of a sheet stand side by side under the same base name, so the page
    // can refer to its picture without a path.
    for (const auto &[n, sheet] : map.sheets)
        OutputFolder::writeFile(
            sheetDir + u'/' + sheet.base + QStringLiteral(".html"),
            page(QStringLiteral("Sheet %1").arg(n), QStringLiteral("../"), map.sheetPage(n, sheet)));
    OutputFolder::writeFile(
        folder + QStringLiteral("/index.html"),
        page(QStringLiteral("citymap-check report"), QString(),
             map.indexPage(m_checkReport, m_linesChecked, m_haveReadings ? &m_readings : nullptr),
             FilterScript));
}
