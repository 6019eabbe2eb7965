/*
 * Drives one real window through a long random run and compares it, after each action, with a
 * model kept beside it. An action notes what it does, reads the state before, sends input events,
 * updates the model and lists the message boxes it expects; randomActions() then lets queued work
 * run and checks the boxes and the whole window. The model, shared by actions and checks, is the
 * street and link data, the deleted keys, the street opened last, and the path and size of the
 * expected picture. The first mismatch ends the run. Footprints taken at both ends bound the
 * growth in objects and memory.
 */
#include "citymaptest.h"
#include "dbgrid.h"
#include "gazetteer.h"
#include "imagewidget.h"
#include "maplink.h"
#include "mapscrollbox.h"
#include "memorytable.h"
#include "navigatormenu.h"
#include "panel.h"
#include "samplemap.h"
#include "sheetfixture.h"
#include "tfmain.h"

#include <QBuffer>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenuBar>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cstdio>

#include <unistd.h>

// QtCore's hooks for debugging tools (declared in its private qhooks_p.h): slots 3 and 4 are called for
// every QObject constructed and destroyed, slot 1 holds the number of slots.
extern quintptr Q_CORE_EXPORT qtHookData[];

namespace {

/// What a sheet file in the soak's Pictures folder holds.
enum class Sheet { Good, TruncatedData, Missing, Empty, NotJpeg, TruncatedHeader };

// The plan is used twice: SoakSheets writes the file from it, and expectCellShown() predicts from
// it whether the sheet opens and what size the image takes. Changing a sheet here therefore
// changes both sides together.
struct SheetPlan
{
    Sheet kind;
    QSize size; // of the picture the file holds (or would hold)
};

/// Sheets 1 to 30: mostly good ones of several sizes (larger and smaller than the view), and one of
/// every kind of bad file, among them sheets the menu reaches and sheets only links reach.
SheetPlan sheetPlan(int n)
{
    switch (n) {
    case 4:
        return {Sheet::Good, QSize(300, 200)};
    case 5:
    case 26:
        return {Sheet::NotJpeg, QSize(400, 300)};
    case 7:
    case 23:
    case 30:
        return {Sheet::Missing, QSize()};
    case 9:
    case 27:
        return {Sheet::Empty, QSize()};
    case 11:
    case 29:
        return {Sheet::TruncatedData, QSize(1790, 1210)};
    case 12:
        return {Sheet::Good, QSize(500, 1400)};
    case 15:
        return {Sheet::TruncatedHeader, QSize(1790, 1210)};
    case 18:
        return {Sheet::Good, QSize(2400, 1600)};
    case 21:
        return {Sheet::Good, QSize(1790, 420)};
    default:
        // Sheet 6, for example, is 900 x 700 and sheet 8 is 1790 x 1210, so going from one sheet
        // to another often changes the scroll ranges too.
        return {Sheet::Good, n % 3 == 0 ? QSize(900, 700) : QSize(1790, 1210)};
    }
}

// A file cut off within its picture data still counts as one that opens: its header is whole, so
// the image takes the full planned size. The other bad kinds must be refused and leave the old
// picture in place.
bool loads(Sheet kind)
{
    return kind == Sheet::Good || kind == Sheet::TruncatedData;
}

/// Counts the QObjects alive through QtCore's construction and destruction hooks. Every QObject passes
/// them, on any thread, with a parent or without, so a leaked object that nothing owns counts too (a
/// walk down from the top-level widgets would miss it).
class LiveObjects
{
public:
    static bool install()
    {
        // Changes nothing and reports failure if the table is too short to have slot 4, or if
        // another tool already holds either slot, since overwriting its address would cut that
        // tool off.
        if (qtHookData[HookDataSize] <= RemoveQObject || qtHookData[AddQObject] || qtHookData[RemoveQObject])
            return false;
        qtHookData[AddQObject] = reinterpret_cast<quintptr>(&added);
        qtHookData[RemoveQObject] = reinterpret_cast<quintptr>(&removed);
        return true;
    }
    static void uninstall()
    {
        // To be called only after install() has succeeded; otherwise this would wipe out the hooks
        // of another tool. m_countingObjects keeps track of that.
        qtHookData[AddQObject] = 0;
        qtHookData[RemoveQObject] = 0;
    }
    /// Constructed less destroyed since install(); objects destroyed later count as gone when they go.
    static qint64 count() { return s_live.load(); }

private:
    enum : int { HookDataSize = 1, AddQObject = 3, RemoveQObject = 4 };
    static void added(QObject *) { ++s_live; }
    static void removed(QObject *) { --s_live; }
    // Atomic because objects may be made and destroyed on several threads at once. Objects older
    // than install() were never added, yet they are subtracted when they go, so a single reading
    // means little and only the difference between two readings is used.
    static inline std::atomic<qint64> s_live{0};
};

/// The process's resident memory, in kilobytes.
qint64 residentKilobytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    // The sizes in statm are in pages, and the second is the resident set: 5000 pages of 4096
    // bytes give 5000 * 4 = 20000 kB. A file that does not open or has too few fields gives -1,
    // which checkFootprint() rejects.
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * (::sysconf(_SC_PAGESIZE) / 1024) : -1;
}

/// A Pictures folder laid out by sheetPlan().
class SoakSheets
{
public:
    SoakSheets()
    {
        for (int n = 1; n <= SampleMap::SheetCount; ++n) {
            const SheetPlan plan = sheetPlan(n);
            switch (plan.kind) {
            case Sheet::Missing:
                break;
            case Sheet::Good:
                m_sheets.write(n, plan.size);
                break;
            case Sheet::Empty:
                // Opening for writing creates the file even with no bytes to put in it, so this
                // sheet exists with a length of 0 and must fail as a JPEG, not as a missing file.
                writeBytes(n, QByteArray());
                break;
            case Sheet::NotJpeg: {
                QImage image(plan.size, QImage::Format_RGB32);
                image.fill(Qt::darkGreen);
                QBuffer png;
                png.open(QIODevice::WriteOnly);
                image.save(&png, "PNG");
                // Sheet 5, being odd, gets a whole PNG image and sheet 26 a line of text. The PNG
                // checks that a valid picture in another format is refused as well.
                writeBytes(n, n % 2 ? png.data() : QByteArray("not a picture\n"));
                break;
            }
            case Sheet::TruncatedData:
            case Sheet::TruncatedHeader: {
                m_sheets.write(n, plan.size);
                // The sheet is written whole, read back and cut. For truncated data three fifths
                // remain, so 100000 bytes become 60000 and part of the picture can be decoded. For
                // a truncated header 100 bytes remain, which ends the file after the tables have
                // begun but before any picture data.
                QByteArray bytes = readBytes(n);
                // The header of Qt's JPEG files ends well before 600 bytes; the tables start at 20.
                bytes.truncate(plan.kind == Sheet::TruncatedData ? qMax(600, int(bytes.size() * 3 / 5))
                                                                 : 100);
                writeBytes(n, bytes);
                break;
            }
            }
        }
    }
    QString path() const { return m_sheets.path(); }
    QString sheet(int n) const { return m_sheets.sheet(n); }

private:
    QByteArray readBytes(int n) const
    {
        QFile f(sheet(n));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void writeBytes(int n, const QByteArray &bytes) const
    {
        QFile f(sheet(n));
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(bytes);
    }

    // Built with 0 so that the constructor above decides which sheets exist. The missing ones
    // depend on the fixture putting no file in their place.
    SheetFixture m_sheets{0};
};

/// Answers every message box as soon as it is up: a confirmation with `confirmAnswer`, any other box
/// with its default button; records what each box said.
class BoxAnswerer : public QObject
{
public:
    // Holds copies, because checkBoxes() reads them after the action, when the box itself may be
    // gone.
    struct Seen
    {
        QString title;
        QString text;
        QMessageBox::Icon icon;
    };

    // Compared with the button's text, and only for boxes with the question icon. It keeps its
    // value until deleteInGrid() sets it again.
    QString confirmAnswer = QStringLiteral("OK");
    QList<Seen> seen;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The filter sits on the application and so sees the events of its widgets, message boxes
        // included. It only watches: the false at the end lets the box show as usual.
        if (event->type() == QEvent::Show) {
            if (auto *box = qobject_cast<QMessageBox *>(watched)) {
                seen.append({box->windowTitle(), box->text(), box->icon()});
                // The box is shown just before its own event loop starts; answer from inside that loop.
                QTimer::singleShot(0, box, [this, box] { answer(box); });
            }
        }
        return false;
    }

private:
    void answer(QMessageBox *box) const
    {
        // The default button is the starting choice, and a question replaces it with the button
        // that reads confirmAnswer. With neither, the first button is taken, and a box without
        // buttons is rejected, since a box left unanswered would keep its event loop, and the run,
        // waiting for good.
        QAbstractButton *chosen = box->defaultButton();
        for (QAbstractButton *b : box->buttons())
            if (box->icon() == QMessageBox::Question && b->text() == confirmAnswer)
                chosen = b;
        if (!chosen && !box->buttons().isEmpty())
            chosen = box->buttons().first();
        if (chosen)
            chosen->click();
        else
            box->reject();
    }
};

struct Cell
{
    int pictNum;
    QString letter;
    int kvadrat;
    // Must give exactly what the window writes on a link button, for checkInvariants() compares
    // the two: sheet 3, letter Б, kvadrat 2 reads "3 Б-2".
    QString caption() const { return QString::asprintf("%d %s-%d", pictNum, qPrintable(letter), kvadrat); }
};

struct Street
{
    QString name;
    // The name as folded() returns it, kept so that a new search text does not fold every name
    // again.
    QString folded;
};

/// Where the map is scrolled and which of its bars show.
struct MapState
{
    QPoint position;
    bool hBar;
    bool vBar;
};

struct ExpectedBox
{
    // A pattern rather than a plain text, because the number in a JPEG error is left open.
    QRegularExpression text;
    QString title;
    QMessageBox::Icon icon;
};

// Gives the position a scroll bar would settle on: with a maximum of 300, a wish for -40 becomes 0
// and one for 350 becomes 300.
int clampTo(int value, int maximum)
{
    return qMax(0, qMin(value, maximum));
}

int envInt(const char *name, int fallback)
{
    // A variable that is unset, not a number or too large for an int gives the fallback. A 0 that
    // is really set counts: CITYMAP_SOAK_ACTIONS=0 runs no actions and only checks the fresh
    // window.
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : fallback;
}

// Cyrillic letters stand beside Latin ones that look the same. The model does not equate them, so
// a search with a Latin letter finds only names that hold that very letter.
const QString Typable = QStringLiteral("абвгдеёжзийклмнопрстуфхцчшщъыьэюяАБВМКСПЛ"
                                       "abcehkmoptxyzAEKMOT0123456789 .-");
// Not a Windows-1251 character: a search text holding it matches no street.
constexpr QChar ForeignLetter = u'ę';

} // namespace

/// Thousands of seeded random user actions on the real window, over a Pictures folder with good and
/// bad sheets; after every action the window must agree with a model of what it should show.
/// CITYMAP_SOAK_SEED and CITYMAP_SOAK_ACTIONS replay a run; CITYMAP_SOAK_TRACE=1 prints each action.
class tst_Soak : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void randomActions();
    void cleanupTestCase();

private:
    using Action = void (tst_Soak::*)();

    // The actions.
    void typeCharacters();
    void typeFragmentOfAName();
    void backspace();
    void clearSearch();
    void enterInSearch();
    void arrowInSearch();
    void gridKey();
    void enterInGrid();
    void characterInGrid();
    void clickGridRow();
    void doubleClickGrid();
    void deleteInGrid();
    void clickLinkButton();
    void menuByMouse();
    void menuBySignal();
    void menuDismissed();
    void dragMap();
    void doubleClickMap();
    void hoverMap();
    void clickTab();
    void resizeWindow();

    // Getting to a control the way a user would.
    void focusSearch();
    void showPage(QWidget *page);
    void focusGrid();

    // What the actions expect.
    void expect(bool ok, const QString &what);
    void expectBox(const QString &textPattern, const QString &title, QMessageBox::Icon icon);
    void expectSearchEdited(int editsBefore, int keyBefore);
    void expectOpened(int key, const MapState &before);
    void expectCellShown(const Cell &cell, int clicks, const QString &pictureBefore, const MapState &before);
    void expectClampedFrom(const MapState &before, const QString &what);
    void checkBoxes();
    void checkInvariants();

    // The model of the data.
    const QList<int> &expectedView();
    // Names and search text both pass through this, which makes the model's search blind to case.
    QString folded(const QString &text) const { return text.toUpper(); }
    int currentKey() const { return m_w->streets()->fieldAsInteger(StreetField::UniKey); }
    // The row of the current street in the expected list, or -1 when it is not there. In an empty
    // list the current key is 0, which is no street's key, so that gives -1 too.
    int currentIndex() { return int(expectedView().indexOf(currentKey())); }
    QPoint mapPosition() const;
    MapState mapState() const;
    bool centres(QPoint position, const Cell &cell) const;
    QPoint maxima() const;
    // Compared as text with the path the window reports, so the two digits matter: sheet 7 is
    // "/07.jpg".
    QString sheetPath(int n) const { return m_sheets->path() + QString::asprintf("/%02d.jpg", n); }
    QString randomText(int length);
    void settle();
    struct Footprint
    {
        qint64 residentKilobytes;
        qint64 liveObjects;
    };
    Footprint footprint();
    void checkFootprint(const Footprint &atStart, const Footprint &atEnd);

    // The upper end is not included and must be greater than the lower: bounded(0, 29) gives 0 to
    // 28.
    int bounded(int from, int to) { return int(m_random.bounded(from, to)); }
    // chance(15) holds for the draws 0 to 14, which is 15 in 100.
    bool chance(int percent) { return bounded(0, 100) < percent; }

    // This folder and the configuration are declared before m_w, so they are destroyed after it. A
    // run that fails returns before m_w.reset(), and the window must still go before the folders
    // it uses.
    std::unique_ptr<SoakSheets> m_sheets;
    QTemporaryDir m_config;
    std::unique_ptr<TfMain> m_w;
    QLineEdit *m_search = nullptr;
    int m_searchEdits = 0; ///< changes of the search text so far, each of which re-filters
    DBGrid *m_grid = nullptr;
    QTabWidget *m_pages = nullptr;
    QWidget *m_tsGrid = nullptr;
    QWidget *m_tsMap = nullptr;
    MapScrollBox *m_map = nullptr;
    MapScrollBox *m_buttons = nullptr;
    ImageWidget *m_image = nullptr;
    Panel *m_street = nullptr;
    NavigatorMenu *m_menu = nullptr;
    BoxAnswerer m_answerer;
    bool m_countingObjects = false;

    // The choices of a run all come from this one generator, in order. One more or one fewer draw
    // in any action shifts the ones that follow, so the same seed then gives another run.
    QRandomGenerator m_random;
    QString m_action;
    // Empty as long as window and model agree. expect() fills it once, and randomActions() stops
    // when it finds it filled.
    QString m_failure;
    QList<ExpectedBox> m_expectedBoxes;

    QList<Street> m_streets; // by key - 1
    // Cells by street key, in the order of the links file, which is also the order of the buttons.
    QHash<int, QList<Cell>> m_links;
    QSet<int> m_deleted;
    QList<int> m_view;
    QString m_viewText;
    // Starts at -1, which no set's size equals, so that the first call of expectedView() builds
    // the list even though both search texts are empty.
    qsizetype m_viewDeleted = -1;

    struct
    {
        int opened = 0;
        int loaded = 0;
        int refused = 0;
        int deleted = 0;
        int drags = 0;
        int emptyList = 0;
    } m_stats;

    // The street opened last, or 0 for none. Showing a sheet from the menu does not change it.
    int m_openKey = 0;
    QString m_picture;
    // The size of the picture loaded last. It stays when m_picture is cleared, because the image
    // widget is expected to keep its size with no picture in it.
    QSize m_imageSize;
};

void tst_Soak::initTestCase()
{
    const QStringList streetLines = Gazetteer::fileLines(SampleLines::streetsFile());
    for (const QString &line : streetLines) {
        const QString name = line.section(u';', 1);
        m_streets.append({name, folded(name)});
    }
    for (const QString &line : Gazetteer::fileLines(SampleLines::linksFile())) {
        // The fields are street key, sheet, letter and kvadrat: "17;3;Б;2" adds cell 3 Б-2 to
        // street 17. Empty parts are skipped, so a semicolon at the end makes no fifth field.
        const QStringList f = line.split(u';', Qt::SkipEmptyParts);
        QCOMPARE(f.size(), 4);
        m_links[f[0].toInt()].append({f[1].toInt(), f[2], f[3].toInt()});
    }
    m_sheets = std::make_unique<SoakSheets>();
    // Qt's raster engine hands large fills to the thread pool; on a busy machine every repaint then
    // waits on the pool's threads. One thread paints the same pixels, two to three times faster here.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    qApp->installEventFilter(&m_answerer);
    // Installed before the window is made, so that the window's own objects are counted from their
    // construction.
    m_countingObjects = LiveObjects::install();
}

void tst_Soak::cleanupTestCase()
{
    qApp->removeEventFilter(&m_answerer);
    if (m_countingObjects)
        LiveObjects::uninstall();
}

// What a run may hold at its end that it did not at its start, whatever its length. Objects: the link
// buttons of the street open at the end (22 at most, one QObject each) and what Qt makes on first use and
// keeps (a menu's or a scroll bar's helpers); a leak in any action repeats hundreds of times in a run
// and passes this by far. Memory: the sheet on view at the end (2400 x 1600 at most, 15 MB decoded),
// the caches that fill up to their limits (QPixmapCache's 10 MB, fonts and glyphs) and what the
// allocator keeps of freed sheets; the default run ends about 32 MB above its start. A leaked decoded
// picture (240 KB at the least) per sheet loaded, over the thousand loads of a run, passes it many
// times over.
constexpr qint64 MaxObjectGrowth = 64;
constexpr qint64 MaxResidentGrowthKilobytes = 64 * 1024;

void tst_Soak::checkFootprint(const Footprint &atStart, const Footprint &atEnd)
{
    if (m_countingObjects)
        QVERIFY2(atEnd.liveObjects - atStart.liveObjects <= MaxObjectGrowth,
                 qPrintable(QStringLiteral("%1 more QObjects alive than at the start")
                                .arg(atEnd.liveObjects - atStart.liveObjects)));
    else
        qInfo("soak: QtCore's object hooks are taken; live objects not counted");
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer keeps freed memory in quarantine: the resident size tells nothing of leaks there,
    // and LeakSanitizer reports them itself.
    qInfo("soak: resident memory not checked under AddressSanitizer");
#else
    // A reading of -1 means that the size could not be read. Without this check, two failed
    // readings would differ by 0 and pass as no growth.
    QVERIFY(atStart.residentKilobytes > 0 && atEnd.residentKilobytes > 0);
    QVERIFY2(atEnd.residentKilobytes - atStart.residentKilobytes <= MaxResidentGrowthKilobytes,
             qPrintable(QStringLiteral("resident memory grew by %1 kB")
                            .arg(atEnd.residentKilobytes - atStart.residentKilobytes)));
#endif
}

tst_Soak::Footprint tst_Soak::footprint()
{
    // Objects handed to deleteLater() are gone as soon as the loop comes back; do not count them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return {residentKilobytes(), LiveObjects::count()};
}

void tst_Soak::randomActions()
{
    const quint32 seed = quint32(envInt("CITYMAP_SOAK_SEED", 20240607));
    const int actions = envInt("CITYMAP_SOAK_ACTIONS", 10000);
    const bool trace = qEnvironmentVariableIntValue("CITYMAP_SOAK_TRACE") != 0;
    qInfo("soak: seed %u, %d actions", seed, actions);
    m_random.seed(seed);

    // The window is shown active because many actions rest on keyboard focus, and focusSearch()
    // and focusGrid() ask for it.
    m_w = showWindow(testStartup(m_config), m_sheets->path(), Shown::Active);
    QVERIFY(m_w);
    m_search = m_w->findChild<QLineEdit *>(QStringLiteral("eSearch"));
    // Lets expectSearchEdited() tell typing that changed nothing from typing that changed the text
    // and changed it back.
    connect(m_search, &QLineEdit::textChanged, this, [this] { ++m_searchEdits; });
    m_grid = m_w->findChild<DBGrid *>(QStringLiteral("DBGrid1"));
    m_pages = m_w->findChild<QTabWidget *>(QStringLiteral("PageControl1"));
    m_tsGrid = m_w->findChild<QWidget *>(QStringLiteral("tsGrid"));
    m_tsMap = m_w->findChild<QWidget *>(QStringLiteral("tsMap"));
    m_map = m_w->findChild<MapScrollBox *>(QStringLiteral("ScrollBox1"));
    m_buttons = m_w->findChild<MapScrollBox *>(QStringLiteral("sbButtons"));
    m_image = m_w->findChild<ImageWidget *>(QStringLiteral("Image1"));
    m_street = m_w->findChild<Panel *>(QStringLiteral("pStreet"));
    m_menu = m_w->findChild<NavigatorMenu *>(QStringLiteral("MainMenu1"));
    QVERIFY(m_search && m_grid && m_pages && m_tsGrid && m_tsMap && m_map && m_buttons && m_image &&
            m_street && m_menu);
    // No sheet has been loaded yet, so the model takes the image's starting size from the window;
    // later sizes come from sheetPlan().
    m_imageSize = m_image->size();
    m_search->setFocus();

    struct Weighted
    {
        int weight;
        Action action;
    };
    const QList<Weighted> table{
        {6, &tst_Soak::typeCharacters},   {10, &tst_Soak::typeFragmentOfAName},
        {8, &tst_Soak::backspace},        {4, &tst_Soak::clearSearch},
        {7, &tst_Soak::enterInSearch},    {7, &tst_Soak::arrowInSearch},
        {12, &tst_Soak::gridKey},         {4, &tst_Soak::enterInGrid},
        {1, &tst_Soak::characterInGrid},  {4, &tst_Soak::clickGridRow},
        {5, &tst_Soak::doubleClickGrid},  {3, &tst_Soak::deleteInGrid},
        {10, &tst_Soak::clickLinkButton}, {4, &tst_Soak::menuByMouse},
        {2, &tst_Soak::menuBySignal},     {1, &tst_Soak::menuDismissed},
        {6, &tst_Soak::dragMap},          {1, &tst_Soak::doubleClickMap},
        {1, &tst_Soak::hoverMap},         {3, &tst_Soak::clickTab},
        {2, &tst_Soak::resizeWindow},
    };
    // The weights add up to 101, so an action of weight 10 comes up about once in ten.
    int total = 0;
    for (const Weighted &w : table)
        total += w.weight;

    // A window that is wrong from the start fails here and is not blamed on the first action.
    checkInvariants();
    QVERIFY2(m_failure.isEmpty(), qPrintable(m_failure));
    // Taken with the window already up, so that the window's own objects and memory are in both
    // footprints.
    const Footprint atStart = footprint();
    for (int n = 1; n <= actions; ++n) {
        // The walk subtracts weights until the pick falls inside one. A pick of 20 leaves 14 after
        // the first row and 4 after the second, and 4 is below the third weight, 8, so backspace()
        // runs. As the pick is less than the total, some row always takes it.
        int pick = bounded(0, total);
        Action action = nullptr;
        for (const Weighted &w : table) {
            if (pick < w.weight) {
                action = w.action;
                break;
            }
            pick -= w.weight;
        }
        // Boxes and description belong to a single action; a box left over from the one before
        // would upset the count in checkBoxes().
        m_action.clear();
        m_expectedBoxes.clear();
        m_answerer.seen.clear();
        (this->*action)();
        // Queued work, such as layouts and closing boxes, has to finish before the window is
        // compared with the model.
        settle();
        if (trace)
            std::fprintf(stderr, "soak #%d: %s\n", n, qPrintable(m_action));
        checkBoxes();
        checkInvariants();
        if (!m_failure.isEmpty()) {
            // The replay line repeats the seed and stops at the failing action by using its number
            // as the count. The last two texts go in through one arg() call, so a percent sign
            // with a digit in a typed text is not taken for a place marker.
            const QString report =
                QStringLiteral("seed %1, action #%2 (%3): %4\nreplay: CITYMAP_SOAK_SEED=%1 "
                               "CITYMAP_SOAK_ACTIONS=%2 CITYMAP_SOAK_TRACE=1")
                    .arg(seed)
                    .arg(n)
                    .arg(m_action, m_failure);
            QFAIL(qPrintable(report));
        }
    }
    // Past Qt Test's limit of messages, which the platform's warnings reach: straight to stderr.
    std::fprintf(
        stderr,
        "soak: %d streets opened, %d sheets loaded, %d refused, %d streets deleted, %d drags, %d actions "
        "left the list empty\n",
        m_stats.opened, m_stats.loaded, m_stats.refused, m_stats.deleted, m_stats.drags, m_stats.emptyList);
    // Read before m_w.reset(), to compare like with like: both footprints include a living window.
    const Footprint atEnd = footprint();
    std::fprintf(
        stderr,
        "soak: resident memory %lld kB at start, %lld kB at end; %lld QObjects at start, %lld at end\n",
        atStart.residentKilobytes, atEnd.residentKilobytes, atStart.liveObjects, atEnd.liveObjects);
    checkFootprint(atStart, atEnd);
    m_w.reset();
}

void tst_Soak::typeCharacters()
{
    focusSearch();
    // The text goes in at the cursor, or over the selection, as earlier actions left them, so it
    // may land in the middle of a word.
    const QString text = randomText(bounded(1, 3));
    m_action += QStringLiteral("type \"%1\"").arg(text);
    const int before = m_searchEdits;
    const int key = currentKey();
    typeText(m_search, text);
    expectSearchEdited(before, key);
}

void tst_Soak::typeFragmentOfAName()
{
    focusSearch();
    const QString &name = m_streets[bounded(0, int(m_streets.size()))].name;
    // The fragment has 2 to 5 characters, or fewer if the name is shorter. The start is drawn so
    // that it fits: a name of 8 with a length of 3 allows starts 0 to 5.
    const int length = qMin(int(name.size()), bounded(2, 6));
    QString text = name.mid(bounded(0, int(name.size()) - length + 1), length);
    // Lower case half of the time, to show that the window finds names whatever their case.
    text = chance(50) ? text.toLower() : text;
    // Without the selection the fragment joins the text already there, and the result may match no
    // street at all.
    if (chance(60))
        m_search->selectAll();
    m_action += QStringLiteral("type \"%1\"").arg(text);
    if (m_search->hasSelectedText())
        m_action += QStringLiteral(" over the selection");
    const int before = m_searchEdits;
    const int key = currentKey();
    typeText(m_search, text);
    expectSearchEdited(before, key);
}

void tst_Soak::backspace()
{
    focusSearch();
    const int times = bounded(1, 6);
    m_action += QStringLiteral("Backspace x%1 in \"%2\"").arg(times).arg(m_search->text());
    const int before = m_searchEdits;
    const int key = currentKey();
    // Some of these presses may do nothing, when the box is empty or the cursor is at its start.
    // If none changes the text, expectSearchEdited() requires the current street to stay where it
    // is.
    for (int i = 0; i < times; ++i)
        QTest::keyClick(m_search, Qt::Key_Backspace);
    expectSearchEdited(before, key);
}

void tst_Soak::clearSearch()
{
    focusSearch();
    m_action += QStringLiteral("Ctrl+A, Delete in \"%1\"").arg(m_search->text());
    const int before = m_searchEdits;
    const int key = currentKey();
    QTest::keyClick(m_search, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(m_search, Qt::Key_Delete);
    expect(m_search->text().isEmpty(), QStringLiteral("the search text is not cleared"));
    expectSearchEdited(before, key);
}

void tst_Soak::enterInSearch()
{
    focusSearch();
    const int key = currentKey();
    m_action += QStringLiteral("Enter in the search box (street %1)").arg(key);
    const MapState before = mapState();
    // The main Enter key and the one on the keypad reach Qt as different keys, and both must open
    // the street.
    QTest::keyClick(m_search, chance(80) ? Qt::Key_Return : Qt::Key_Enter);
    expectOpened(key, before);
    // A message box for a bad sheet may have taken the focus; settle() activates the window again
    // before the focus is checked.
    settle();
    expect(m_search->hasFocus(), QStringLiteral("the search box lost the focus"));
}

void tst_Soak::arrowInSearch()
{
    focusSearch();
    static const QList<Qt::Key> keys{Qt::Key_Up,    Qt::Key_Down, Qt::Key_Left,
                                     Qt::Key_Right, Qt::Key_Home, Qt::Key_End};
    const Qt::Key key = keys[bounded(0, int(keys.size()))];
    m_action += QStringLiteral("key %1 in the search box").arg(QKeySequence(key).toString());
    const QString text = m_search->text();
    const QWidget *page = m_pages->currentWidget();
    const int index = currentIndex();
    const int count = int(expectedView().size());
    QTest::keyClick(m_search, key);
    // Only Up and Down move the current street, one row at a time and not past the ends: in a list
    // of 5, Down on row 4 stays at min(4, 5) = 4. The other keys move the text cursor, and in an
    // empty list the index stays -1.
    int expected = index;
    if (count > 0 && key == Qt::Key_Up)
        expected = qMax(0, index - 1);
    else if (count > 0 && key == Qt::Key_Down)
        expected = qMin(count - 1, index + 1);
    expect(m_search->text() == text, QStringLiteral("an arrow changed the search text"));
    expect(m_pages->currentWidget() == page, QStringLiteral("an arrow changed the page"));
    expect(currentIndex() == expected,
           QStringLiteral("current row %1, expected %2").arg(currentIndex()).arg(expected));
}

void tst_Soak::gridKey()
{
    focusGrid();
    struct Key
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    static const QList<Key> keys{
        {Qt::Key_Up, {}},
        {Qt::Key_Down, {}},
        {Qt::Key_PageUp, {}},
        {Qt::Key_PageDown, {}},
        {Qt::Key_Home, {}},
        {Qt::Key_End, {}},
        {Qt::Key_Tab, {}},
        {Qt::Key_Backtab, Qt::ShiftModifier},
        {Qt::Key_Up, Qt::ControlModifier},
        {Qt::Key_Down, Qt::ControlModifier},
        {Qt::Key_PageUp, Qt::ControlModifier},
        {Qt::Key_PageDown, Qt::ControlModifier},
        {Qt::Key_Home, Qt::ControlModifier},
        {Qt::Key_End, Qt::ControlModifier},
    };
    const Key k = keys[bounded(0, int(keys.size()))];
    m_action += QStringLiteral("key %1 in the grid").arg(QKeySequence(k.modifiers | k.key).toString());
    const int count = int(expectedView().size());
    const int index = currentIndex();
    // The page size and the rows in view are read before the key is sent, because the key may
    // scroll the grid.
    const int page = m_grid->visibleRowCount();
    // Ctrl goes to the rows wholly in view, grid line and all, never to one cut off at either end.
    int top = m_grid->rowAt(0);
    if (top >= 0 && m_grid->rowViewportPosition(top) < 0 && top + 1 < count)
        ++top;
    // rowAt() gives -1 when the rows end above the bottom of the view; Ctrl+Down then has to reach
    // the last row. Otherwise a row that runs past the edge is not counted: one at 290 with a
    // height of 20 ends at 310, outside a view of 300, so the row above it is the target.
    int bottom = m_grid->rowAt(m_grid->viewport()->height() - 1);
    if (bottom > top &&
        m_grid->rowViewportPosition(bottom) + m_grid->rowHeight(bottom) > m_grid->viewport()->height())
        --bottom;
    const bool ctrl = k.modifiers & Qt::ControlModifier;
    QTest::keyClick(m_grid, k.key, k.modifiers);
    if (count == 0) {
        expect(currentIndex() == -1, QStringLiteral("a current row in an empty view"));
        return;
    }
    int expected = index;
    switch (k.key) {
    case Qt::Key_Up:
        expected = ctrl ? top : index - 1;
        break;
    case Qt::Key_Down:
    case Qt::Key_PageDown:
        // Down and Page Down differ only without Ctrl, by one row against a page. With Ctrl both
        // go to the last row wholly in view.
        expected = ctrl ? (bottom >= 0 ? bottom : count - 1) : index + (k.key == Qt::Key_Down ? 1 : page);
        break;
    case Qt::Key_PageUp:
        expected = ctrl ? top : index - page;
        break;
    case Qt::Key_Home:
        expected = 0;
        break;
    case Qt::Key_End:
        expected = count - 1;
        break;
    // Tab and Shift+Tab step through the rows as Down and Up do. At either end they stay in the
    // grid and do not hand the focus on, which the last check of this method requires.
    case Qt::Key_Tab:
        expected = index + 1;
        break;
    case Qt::Key_Backtab:
        expected = index - 1;
        break;
    default:
        break;
    }
    // A step beyond the list stops at its end: Up on row 0 gives -1, which becomes 0.
    expected = qBound(0, expected, count - 1);
    expect(currentIndex() == expected,
           QStringLiteral("current row %1, expected %2").arg(currentIndex()).arg(expected));
    expect(m_grid->hasFocus(), QStringLiteral("the grid lost the focus"));
}

void tst_Soak::enterInGrid()
{
    focusGrid();
    const int key = currentKey();
    m_action += QStringLiteral("Enter in the grid (street %1)").arg(key);
    const MapState before = mapState();
    QTest::keyClick(m_grid, Qt::Key_Return);
    expectOpened(key, before);
}

void tst_Soak::characterInGrid()
{
    focusGrid();
    const QString text = randomText(1);
    m_action += QStringLiteral("type \"%1\" in the grid").arg(text);
    const int key = currentKey();
    const QString search = m_search->text();
    // Qt's item views by default use typed characters to jump to a matching row. The grid must not
    // do that, nor pass the character on to the search box.
    typeText(m_grid, text);
    expect(currentKey() == key, QStringLiteral("a typed character moved the current street"));
    expect(m_search->text() == search, QStringLiteral("a character typed in the grid changed the search"));
}

void tst_Soak::clickGridRow()
{
    showPage(m_tsGrid);
    const QRect area = m_grid->viewport()->rect();
    const QPoint pos(bounded(0, area.width()), bounded(0, area.height()));
    // The row is looked up before the click, since a click may scroll the grid. Below the last row
    // the index is invalid, and the current street has to stay.
    const QModelIndex index = m_grid->indexAt(pos);
    m_action += QStringLiteral("click the grid at %1,%2 (row %3)").arg(pos.x()).arg(pos.y()).arg(index.row());
    const int before = currentIndex();
    QTest::mouseClick(m_grid->viewport(), Qt::LeftButton, {}, pos);
    const int expected = index.isValid() ? index.row() : before;
    expect(currentIndex() == expected,
           QStringLiteral("current row %1, expected %2").arg(currentIndex()).arg(expected));
}

void tst_Soak::doubleClickGrid()
{
    showPage(m_tsGrid);
    int key = currentKey();
    const MapState before = mapState();
    // A double click on the title opens the current street; no row is involved.
    if (chance(15)) {
        QWidget *header = m_grid->horizontalHeader()->viewport();
        const QPoint pos(bounded(0, header->width()), bounded(0, header->height()));
        m_action += QStringLiteral("double click the grid's title (street %1)").arg(key);
        doubleClick(header, pos);
    } else {
        const QRect area = m_grid->viewport()->rect();
        const QPoint pos(bounded(0, area.width()), bounded(0, area.height()));
        const QModelIndex index = m_grid->indexAt(pos);
        // Over a row that row's street is opened. In the empty space below the rows the key stays
        // that of the current street, or 0 if the list is empty.
        if (index.isValid())
            key = expectedView().value(index.row());
        m_action +=
            QStringLiteral("double click the grid at %1,%2 (street %3)").arg(pos.x()).arg(pos.y()).arg(key);
        doubleClick(m_grid->viewport(), pos);
    }
    expectOpened(key, before);
}

void tst_Soak::deleteInGrid()
{
    focusGrid();
    m_answerer.confirmAnswer = chance(60) ? QStringLiteral("OK") : QStringLiteral("Отмена");
    const int key = currentKey();
    m_action += QStringLiteral("Ctrl+Delete in the grid on street %1, answered %2")
                    .arg(key)
                    .arg(m_answerer.confirmAnswer);
    // A copy, not a reference: the insertion into m_deleted makes the next expectedView() rebuild
    // the list, while the old order is needed to work out which street comes next.
    QList<int> view = expectedView();
    const int index = int(view.indexOf(key));
    QTest::keyClick(m_grid, Qt::Key_Delete, Qt::ControlModifier);
    // With no current street there is nothing to delete, and no box is expected, so a confirmation
    // that came up anyway would fail checkBoxes().
    if (key == 0)
        return;
    expectBox(QRegularExpression::escape(QStringLiteral("Удалить запись?")), QStringLiteral("Подтверждение"),
              QMessageBox::Question);
    if (m_answerer.confirmAnswer == QStringLiteral("OK")) {
        m_deleted.insert(key);
        ++m_stats.deleted;
        view.removeAt(index);
    }
    // After a deletion the following street moves up into the row. From 3, 8, 9, deleting 8 leaves
    // 9 current, while deleting 9 leaves 8, the new last. After a refusal the list is unchanged
    // and the same index gives the same street.
    const int expected = view.isEmpty() ? 0 : view[qMin(index, int(view.size()) - 1)];
    expect(currentKey() == expected,
           QStringLiteral("current street %1, expected %2").arg(currentKey()).arg(expected));
}

void tst_Soak::clickLinkButton()
{
    showPage(m_tsMap);
    TMapLinkList *list = m_w->linkList();
    if (list->Count() == 0) {
        m_action += QStringLiteral("no link buttons to click");
        return;
    }
    const int index = bounded(0, list->Count());
    QToolButton *button = list->Items(index)->Button;
    const Cell cell{list->Items(index)->PictNum, list->Items(index)->Letter, list->Items(index)->Kvadrat};
    // The panel of buttons scrolls, and a click has to land on a button that is in view.
    m_buttons->ensureWidgetVisible(button, 0, 0);
    // A double click counts as two requests for the sheet, so a bad sheet must bring up two boxes.
    const int clicks = chance(15) ? 2 : 1;
    m_action += QStringLiteral("%1 link button %2 (%3)")
                    .arg(clicks == 2 ? "double click" : "click")
                    .arg(index)
                    .arg(button->text());
    const QString picture = m_picture;
    const MapState before = mapState();
    if (clicks == 2)
        doubleClick(button, button->rect().center());
    else
        QTest::mouseClick(button, Qt::LeftButton);
    // Holds even when the sheet is refused: the button goes down for the request, not for its
    // success.
    expect(button->isChecked(), QStringLiteral("the clicked button is not down"));
    expectCellShown(cell, clicks, picture, before);
}

void tst_Soak::menuByMouse()
{
    QMenuBar *bar = m_w->menuBar();
    // The click goes to the window's native handle rather than straight to the menu bar widget, so
    // that it takes the way a real click does. That is why the position is mapped to the window.
    const QPoint title = bar->mapTo(m_w.get(), bar->actionGeometry(m_menu->menuAction()).center());
    QTest::mouseClick(m_w->windowHandle(), Qt::LeftButton, {}, title);
    expect(QApplication::activePopupWidget() == m_menu, QStringLiteral("the menu did not open"));
    // Tags 0 to 28: item 0 is blank and must do nothing, and the others ask for the sheet of the
    // same number.
    const int tag = bounded(0, 29);
    m_action += QStringLiteral("menu item %1 by mouse").arg(tag);
    const QWidget *page = m_pages->currentWidget();
    const QString picture = m_picture;
    const MapState before = mapState();
    const QPoint at = m_menu->itemRect(tag).center();
    QTest::mouseMove(m_menu->windowHandle(), at);
    QTest::mouseClick(m_menu->windowHandle(), Qt::LeftButton, {}, at);
    settle();
    if (tag == 0) {
        expect(m_pages->currentWidget() == page, QStringLiteral("the blank item changed the page"));
        expect(mapPosition() == before.position, QStringLiteral("the blank item scrolled the map"));
        return;
    }
    expect(m_pages->currentWidget() == m_tsMap, QStringLiteral("the map page is not in front"));
    // The menu names only a sheet, and the window shows it as it would show cell А-1. The checks
    // for link buttons therefore serve here too.
    expectCellShown({tag, QStringLiteral("А"), 1}, 1, picture, before);
}

void tst_Soak::menuBySignal()
{
    const int tag = bounded(1, 29);
    m_action += QStringLiteral("menu item %1 chosen").arg(tag);
    const QString picture = m_picture;
    const MapState before = mapState();
    // Skips the popup and calls the handlers of the signal directly, so it still tests them where
    // handling popups by mouse goes wrong.
    emit m_menu->itemClicked(tag);
    expect(m_pages->currentWidget() == m_tsMap, QStringLiteral("the map page is not in front"));
    expectCellShown({tag, QStringLiteral("А"), 1}, 1, picture, before);
}

void tst_Soak::menuDismissed()
{
    m_action += QStringLiteral("menu opened and closed with Escape");
    QMenuBar *bar = m_w->menuBar();
    const QPoint title = bar->mapTo(m_w.get(), bar->actionGeometry(m_menu->menuAction()).center());
    const QString picture = m_picture;
    QTest::mouseClick(m_w->windowHandle(), Qt::LeftButton, {}, title);
    expect(QApplication::activePopupWidget() == m_menu, QStringLiteral("the menu did not open"));
    QTest::keyClick(m_w->windowHandle(), Qt::Key_Escape);
    QTest::keyClick(m_w->windowHandle(), Qt::Key_Escape);
    settle();
    expect(m_picture == picture, QStringLiteral("closing the menu showed a sheet"));
}

void tst_Soak::dragMap()
{
    showPage(m_tsMap);
    static const QList<Qt::MouseButton> buttons{Qt::LeftButton, Qt::RightButton, Qt::MiddleButton};
    const Qt::MouseButton button = buttons[bounded(0, 3)];
    // The part of the image in view, in the image's (sheet) coordinates.
    const auto inView = [this] { return QRect(mapPosition(), m_map->visibleArea()) & m_image->rect(); };
    // QRect's right() and bottom() are the last pixels inside, so 1 is added for bounded(), which
    // leaves its upper end out.
    const auto somewhere = [this](const QRect &r) {
        return QPoint(bounded(r.left(), r.right() + 1), bounded(r.top(), r.bottom() + 1));
    };
    if (inView().isEmpty()) {
        m_action += QStringLiteral("no map to drag");
        return;
    }
    const QPoint start = somewhere(inView());
    const int moves = bounded(1, 7);
    m_action += QStringLiteral("drag with button %1 from %2,%3, %4 moves")
                    .arg(int(button))
                    .arg(start.x())
                    .arg(start.y())
                    .arg(moves);
    QTest::mousePress(m_image, button, {}, start);
    ++m_stats.drags;
    expect(mapGrabbed(), QStringLiteral("a press did not start a drag"));
    QPoint at = start;
    // Stops at the first failure, for the moves after it would start from a position already known
    // to be wrong.
    for (int i = 0; i < moves && m_failure.isEmpty(); ++i) {
        // Anywhere in view, and now and then well beyond the sheet's edges.
        at = somewhere(inView());
        if (chance(10))
            at += QPoint(bounded(-2000, 2000), bounded(-2000, 2000));
        // Read anew for each move: pointer positions are in image coordinates, which shift under
        // the pointer as the map scrolls.
        const QPoint before = mapPosition();
        QTest::mouseMove(m_image, at);
        const QPoint max = maxima();
        // The drag keeps the grabbed point under the pointer. With the map at 100, a grab at 250
        // and the pointer now at 230, the map goes to 100 + 250 - 230 = 120, unless the range
        // stops it. The start stays fixed for the whole drag.
        const QPoint expected(clampTo(before.x() + start.x() - at.x(), max.x()),
                              clampTo(before.y() + start.y() - at.y(), max.y()));
        expect(mapPosition() == expected, QStringLiteral("move %1 to %2,%3: map at %4,%5, expected %6,%7")
                                              .arg(i)
                                              .arg(at.x())
                                              .arg(at.y())
                                              .arg(mapPosition().x())
                                              .arg(mapPosition().y())
                                              .arg(expected.x())
                                              .arg(expected.y()));
    }
    QTest::mouseRelease(m_image, button, {}, at);
    expect(!mapGrabbed(), QStringLiteral("the release did not end the drag"));
}

void tst_Soak::doubleClickMap()
{
    showPage(m_tsMap);
    const QRect view = QRect(mapPosition(), m_map->visibleArea()) & m_image->rect();
    if (view.isEmpty()) {
        m_action += QStringLiteral("no map to double click");
        return;
    }
    const QPoint at(bounded(view.left(), view.right() + 1), bounded(view.top(), view.bottom() + 1));
    m_action += QStringLiteral("double click the map at %1,%2").arg(at.x()).arg(at.y());
    const QPoint position = mapPosition();
    doubleClick(m_image, at);
    // Qt delivers the second press as a double click event of its own, so a handler for plain
    // presses alone would not see it. Either way the last release must leave nothing grabbed.
    expect(!mapGrabbed(), QStringLiteral("a double click left a drag going"));
    expect(mapPosition() == position, QStringLiteral("a double click without moving scrolled the map"));
}

void tst_Soak::hoverMap()
{
    showPage(m_tsMap);
    // At least 1, because bounded() needs a range that is not empty even if the image has no size.
    const QPoint at(bounded(0, qMax(1, m_image->width())), bounded(0, qMax(1, m_image->height())));
    m_action += QStringLiteral("move over the map to %1,%2 with no button").arg(at.x()).arg(at.y());
    const QPoint position = mapPosition();
    QTest::mouseMove(m_image, at);
    expect(mapPosition() == position, QStringLiteral("a move without a press scrolled the map"));
}

void tst_Soak::clickTab()
{
    const int tab = bounded(0, 2);
    m_action += QStringLiteral("click tab %1").arg(tab);
    QTabBar *bar = m_pages->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tab).center());
    expect(m_pages->currentIndex() == tab, QStringLiteral("the tab did not come to the front"));
}

void tst_Soak::resizeWindow()
{
    const QSize size(bounded(300, 1500), bounded(250, 1100));
    m_action += QStringLiteral("resize to %1 x %2 (map view %3 x %4, image %5 x %6)")
                    .arg(size.width())
                    .arg(size.height())
                    .arg(m_map->visibleArea().width())
                    .arg(m_map->visibleArea().height())
                    .arg(m_image->width())
                    .arg(m_image->height());
    const MapState before = mapState();
    // The scroll position is checked only if the map was in front during the resize. Otherwise
    // checkInvariants() still compares the ranges and positions with the present view.
    const bool mapInFront = m_pages->currentWidget() == m_tsMap;
    m_w->resize(size);
    settle();
    if (mapInFront)
        expectClampedFrom(before, QStringLiteral("after the resize"));
}

void tst_Soak::focusSearch()
{
    // A box that has the focus is not clicked again, so the cursor and any selection carry over
    // from the action before.
    if (m_search->hasFocus())
        return;
    // Written before the action's own text, which is why actions append to m_action instead of
    // assigning it.
    m_action += QStringLiteral("(click the search box) ");
    QTest::mouseClick(m_search, Qt::LeftButton, {},
                      QPoint(bounded(2, m_search->width() - 2), m_search->height() / 2));
}

void tst_Soak::showPage(QWidget *page)
{
    if (m_pages->currentWidget() == page)
        return;
    m_action += QStringLiteral("(click tab %1) ").arg(m_pages->indexOf(page));
    QTabBar *bar = m_pages->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(m_pages->indexOf(page)).center());
    // The page now in front has to be laid out before callers read scroll positions or visible
    // areas from it.
    settle();
}

void tst_Soak::focusGrid()
{
    showPage(m_tsGrid);
    if (!m_grid->hasFocus()) {
        m_action += QStringLiteral("(tab into the grid) ");
        // The focus is set directly because a click would also change the current row, which the
        // caller is about to read.
        m_grid->setFocus(Qt::TabFocusReason);
    }
}

/// Lets the queued work run. A box that closes leaves no window active on a platform without a window
/// manager; the window is activated again as a window manager would.
void tst_Soak::settle()
{
    QCoreApplication::processEvents();
    // Not done while a modal window or a popup is up, so that one left open by mistake stays as it
    // is for checkInvariants() to report.
    if (!QApplication::activeWindow() && !QApplication::activeModalWidget() &&
        !QApplication::activePopupWidget()) {
        m_w->activateWindow();
        QCoreApplication::processEvents();
    }
}

void tst_Soak::expect(bool ok, const QString &what)
{
    // Keeps the first mismatch, as later ones often only follow from it. The caller is not left:
    // code after a failed expect() still runs and must guard its own indexes.
    if (!ok && m_failure.isEmpty())
        m_failure = what;
}

void tst_Soak::expectBox(const QString &textPattern, const QString &title, QMessageBox::Icon icon)
{
    // The anchors make the pattern cover the whole text of the box, and the group keeps an
    // alternation inside them. Callers escape plain text themselves. The order of calls is the
    // order in which the boxes must come.
    m_expectedBoxes.append(
        {QRegularExpression(QStringLiteral("\\A(?:%1)\\z").arg(textPattern)), title, icon});
}

void tst_Soak::expectSearchEdited(int editsBefore, int keyBefore)
{
    // Typing a text over the same selected text ends where it began, but every keystroke re-filtered.
    if (m_searchEdits == editsBefore) {
        expect(currentKey() == keyBefore,
               QStringLiteral("the current street moved without a change of the text"));
        return;
    }
    expect(m_pages->currentWidget() == m_tsGrid,
           QStringLiteral("the street list is not in front after typing"));
    const QList<int> &view = expectedView();
    // Each change of the text makes the first street of the new list current, even if the old one
    // is still listed. The key is 0 when nothing matches.
    const int expected = view.isEmpty() ? 0 : view.first();
    expect(currentKey() == expected,
           QStringLiteral("current street %1 after typing, expected %2").arg(currentKey()).arg(expected));
}

void tst_Soak::expectOpened(int key, const MapState &before)
{
    // Set even when the key is 0: opening with no current street leaves the window without buttons
    // and without a caption.
    m_openKey = key;
    ++m_stats.opened;
    expect(m_pages->currentWidget() == m_tsMap, QStringLiteral("the map page is not in front"));
    if (key != 0)
        expect(currentKey() == key,
               QStringLiteral("current street %1, opened %2").arg(currentKey()).arg(key));
    const QList<Cell> cells = m_links.value(key);
    // True for a street without links and for key 0. The sheet on view is then expected to go,
    // with no box and no change in the image's size.
    if (cells.isEmpty()) {
        m_picture.clear();
        return;
    }
    expect(m_w->linkList()->Count() > 0 && m_w->linkList()->Items(0)->Button->isChecked(),
           QStringLiteral("the first button is not down"));
    // The empty path says that opening a street drops the sheet on view first. Its first sheet is
    // therefore loaded again even if it was already showing, and if that fails no picture is left.
    expectCellShown(cells.first(), 1, QString(), before);
}

/// What showing `cell` after `clicks` requests leaves behind, given the sheet shown before.
void tst_Soak::expectCellShown(const Cell &cell, int clicks, const QString &pictureBefore,
                               const MapState &before)
{
    const QString path = sheetPath(cell.pictNum);
    const SheetPlan plan = sheetPlan(cell.pictNum);
    // A sheet already on view is not read again, so the plan matters only when the path differs.
    if (path != pictureBefore && !loads(plan.kind)) {
        const QString title = QCoreApplication::applicationName();
        const QString message =
            plan.kind == Sheet::Missing
                ? QRegularExpression::escape(QStringLiteral("Не могу открыть файл %1.").arg(path))
                : QStringLiteral("JPEG error #\\d+\\.");
        // A refused sheet does not become the current one, so the second click of a double click
        // tries it again and brings up a box of its own.
        for (int i = 0; i < clicks; ++i)
            expectBox(message, title, QMessageBox::Critical);
        m_stats.refused += clicks;
        m_picture = pictureBefore;
        // The map must not move to the requested cell when its sheet cannot be shown.
        expectClampedFrom(before, QStringLiteral("after a sheet failed to open"));
        return;
    }
    m_picture = path;
    // Size and count change only with a new file: a double click loads a good sheet once, and
    // another cell of the same sheet only scrolls the map.
    if (path != pictureBefore) {
        m_imageSize = plan.size;
        ++m_stats.loaded;
    }
    expect(centres(mapPosition(), cell), QStringLiteral("map at %1,%2 does not centre %3")
                                             .arg(mapPosition().x())
                                             .arg(mapPosition().y())
                                             .arg(cell.caption()));
}

/// The map has not been scrolled since `before`, only clamped to the limits it has now.
void tst_Soak::expectClampedFrom(const MapState &before, const QString &what)
{
    const QPoint max = maxima();
    // A position of 1190 becomes 890 if the range now ends there, while 300 stays 300. Lower
    // limits need no care, as the earlier position was not below 0.
    const QPoint expected(qMin(before.position.x(), max.x()), qMin(before.position.y(), max.y()));
    const QPoint at = mapState().position;
    expect(at == expected, QStringLiteral("map at %1,%2 %3 (view %4 x %5), expected %6,%7")
                               .arg(at.x())
                               .arg(at.y())
                               .arg(what)
                               .arg(m_map->visibleArea().width())
                               .arg(m_map->visibleArea().height())
                               .arg(expected.x())
                               .arg(expected.y()));
}

void tst_Soak::checkBoxes()
{
    const QList<BoxAnswerer::Seen> &seen = m_answerer.seen;
    // With unequal counts the pairs below would not belong together, and an index could run past
    // the expected list. The texts of all the boxes go into the report instead.
    if (seen.size() != m_expectedBoxes.size()) {
        QStringList texts;
        for (const BoxAnswerer::Seen &s : seen)
            texts << s.text;
        expect(false, QStringLiteral("%1 message boxes, expected %2: %3")
                          .arg(seen.size())
                          .arg(m_expectedBoxes.size())
                          .arg(texts.join(QStringLiteral(" | "))));
        return;
    }
    for (qsizetype i = 0; i < seen.size(); ++i) {
        const ExpectedBox &e = m_expectedBoxes[i];
        expect(e.text.match(seen[i].text).hasMatch(),
               QStringLiteral("box said \"%1\", expected \"%2\"").arg(seen[i].text, e.text.pattern()));
        expect(seen[i].title == e.title,
               QStringLiteral("box captioned \"%1\", expected \"%2\"").arg(seen[i].title, e.title));
        expect(seen[i].icon == e.icon,
               QStringLiteral("box icon %1, expected %2").arg(seen[i].icon).arg(e.icon));
    }
}

void tst_Soak::checkInvariants()
{
    // Nothing left open.
    expect(!QApplication::activeModalWidget(), QStringLiteral("a modal window is still open"));
    expect(!QApplication::activePopupWidget(), QStringLiteral("a popup is still open"));
    for (QWidget *top : QApplication::topLevelWidgets())
        expect(!(qobject_cast<QMessageBox *>(top) && top->isVisible()),
               QStringLiteral("a message box is still up"));

    // The street list is exactly the live streets whose names contain the search text.
    const QList<int> &view = expectedView();
    MemoryTable *streets = m_w->streets();
    // Collected in the order of the table's visible rows. The model lists keys in ascending order,
    // so the comparison checks the order as well as the contents.
    QList<int> shown;
    shown.reserve(qsizetype(streets->visibleRows().size()));
    for (int row : streets->visibleRows())
        shown << streets->integerAt(row, StreetField::UniKey);
    // std::equal: QList's own == hands memcmp a null pointer when both lists are empty.
    expect(std::equal(shown.cbegin(), shown.cend(), view.cbegin(), view.cend()),
           QStringLiteral("%1 streets listed for \"%2\", expected %3")
               .arg(shown.size())
               .arg(m_search->text())
               .arg(view.size()));
    expect(m_grid->model()->rowCount() == view.size(), QStringLiteral("the grid has %1 rows, expected %2")
                                                           .arg(m_grid->model()->rowCount())
                                                           .arg(view.size()));
    const int key = currentKey();
    if (view.isEmpty()) {
        ++m_stats.emptyList;
        expect(key == 0, QStringLiteral("a current street in an empty list"));
    } else {
        const qsizetype index = view.indexOf(key);
        expect(
            index >= 0,
            QStringLiteral("current street %1 is not in the list for \"%2\"").arg(key).arg(m_search->text()));
        // A failed expect() does not return, and key - 1 is an index into m_streets, so a street
        // that is not in the list must not get here.
        if (index >= 0) {
            expect(m_streets[key - 1].folded.contains(folded(m_search->text())),
                   QStringLiteral("current street does not match the search"));
            expect(m_grid->currentIndex().row() == index,
                   QStringLiteral("the grid shows row %1 current, expected %2")
                       .arg(m_grid->currentIndex().row())
                       .arg(index));
            expect(m_grid->model()->data(m_grid->model()->index(int(index), 0)).toString() ==
                       m_streets[key - 1].name,
                   QStringLiteral("the grid's current row shows another name"));
        }
    }

    // The buttons are the links of the street opened last, in table order, at most one of them down.
    const QList<Cell> cells = m_links.value(m_openKey);
    // m_openKey does not change with a new search or a deletion, so the buttons and the caption of
    // an opened street must outlast both.
    TMapLinkList *list = m_w->linkList();
    expect(list->Count() == cells.size(), QStringLiteral("%1 buttons for street %2, expected %3")
                                              .arg(list->Count())
                                              .arg(m_openKey)
                                              .arg(cells.size()));
    int down = 0;
    for (int i = 0; i < list->Count(); ++i) {
        const QToolButton *b = list->Items(i)->Button;
        down += b->isChecked() ? 1 : 0;
        // There may be more buttons than cells when the count check above has failed.
        if (i < cells.size())
            expect(
                b->text() == cells[i].caption(),
                QStringLiteral("button %1 reads %2, expected %3").arg(i).arg(b->text(), cells[i].caption()));
        // Buttons are 22 high with a gap of 1: the third one, i = 2, starts at 5 + 46 = 51.
        expect(b->geometry() == QRect(5, 5 + 23 * i, 75, 22),
               QStringLiteral("button %1 is misplaced").arg(i));
    }
    expect(down <= 1, QStringLiteral("%1 buttons down").arg(down));
    const QString caption = m_openKey > 0 ? m_streets[m_openKey - 1].name : QString();
    expect(m_street->caption() == caption,
           QStringLiteral("caption \"%1\", expected \"%2\"").arg(m_street->caption(), caption));

    // The sheet on view and the scroll positions within the ranges the picture and the view allow.
    expect(m_w->currentPictureFile() == m_picture,
           QStringLiteral("sheet \"%1\" loaded, expected \"%2\"").arg(m_w->currentPictureFile(), m_picture));
    expect(m_image->picture().isNull() == m_picture.isEmpty(),
           QStringLiteral("picture shown without a sheet file"));
    // Compared even when no picture is shown, since the image keeps the size of the last one.
    expect(m_image->size() == m_imageSize, QStringLiteral("image %1 x %2, expected %3 x %4")
                                               .arg(m_image->width())
                                               .arg(m_image->height())
                                               .arg(m_imageSize.width())
                                               .arg(m_imageSize.height()));
    const QPoint max = maxima();
    QScrollBar *h = m_map->horizontalScrollBar();
    QScrollBar *v = m_map->verticalScrollBar();
    expect(h->minimum() == 0 && h->maximum() == max.x() && v->minimum() == 0 && v->maximum() == max.y(),
           QStringLiteral("map ranges %1 and %2, expected %3 and %4")
               .arg(h->maximum())
               .arg(v->maximum())
               .arg(max.x())
               .arg(max.y()));
    expect(h->value() >= 0 && h->value() <= max.x() && v->value() >= 0 && v->value() <= max.y(),
           QStringLiteral("map positions out of range"));
    // Asked relative to m_map, because isVisible() would be false for both bars whenever the other
    // page is in front.
    expect(h->isVisibleTo(m_map) == (max.x() > 0) && v->isVisibleTo(m_map) == (max.y() > 0),
           QStringLiteral("a map scroll bar shows without need or hides with need"));
    QScrollBar *panel = m_buttons->verticalScrollBar();
    const int panelMax = qMax(0, m_buttons->widget()->height() - m_buttons->viewport()->height());
    // The content ends just below the last button: for three, 5 + 46 + 22 = 73 = 23 * 3 + 4. With
    // none, 4 remain.
    expect(m_buttons->widget()->height() == 23 * list->Count() + 4,
           QStringLiteral("button panel content height"));
    expect(panel->maximum() == panelMax && panel->value() >= 0 && panel->value() <= panelMax,
           QStringLiteral("button panel at %1 of %2, expected range %3")
               .arg(panel->value())
               .arg(panel->maximum())
               .arg(panelMax));

    // Every drag ends within its action, and the closed hand with it.
    expect(!QGuiApplication::overrideCursor(), QStringLiteral("the screen cursor does not follow the drag"));
}

const QList<int> &tst_Soak::expectedView()
{
    // The list is rebuilt only if the text or the number of deleted streets has changed. The
    // number is enough because keys are only added to the set during a run. The reference returned
    // shows new contents after a rebuild, so a caller that needs the old list takes a copy.
    if (m_viewText == m_search->text() && m_viewDeleted == m_deleted.size())
        return m_view;
    m_viewText = m_search->text();
    m_viewDeleted = m_deleted.size();
    m_view.clear();
    // An empty search text is contained in every name, so it lists all the streets not deleted.
    // Index i stands for key i + 1.
    const QString needle = folded(m_viewText);
    for (int i = 0; i < m_streets.size(); ++i)
        if (!m_deleted.contains(i + 1) && m_streets[i].folded.contains(needle))
            m_view.append(i + 1);
    return m_view;
}

QPoint tst_Soak::mapPosition() const
{
    return QPoint(m_map->horizontalScrollBar()->value(), m_map->verticalScrollBar()->value());
}

MapState tst_Soak::mapState() const
{
    return {mapPosition(), m_map->horizontalScrollBar()->isVisibleTo(m_map),
            m_map->verticalScrollBar()->isVisibleTo(m_map)};
}

QPoint tst_Soak::maxima() const
{
    const QSize visible = m_map->visibleArea();
    // An image smaller than the view cannot scroll: 300 across in a view of 600 gives 0, not -300.
    return QPoint(qMax(0, m_image->width() - visible.width()), qMax(0, m_image->height() - visible.height()));
}

bool tst_Soak::centres(QPoint position, const Cell &cell) const
{
    // The exact rounding is worked out by hand in tst_linkspanel and tst_screen_x11; here the outcome
    // is checked by what it means: the view's centre within a pixel of the cell's (cells 410 x 370
    // from 75, 50), unless the scroll range stops it, at one of the range's ends.
    const auto along = [](int at, int cellCentre, int view, int end) {
        // For cell Б-2 in a view of 600 x 480 the wanted position is 690 - 300 = 390 across and
        // 605 - 240 = 365 down.
        const int wanted = cellCentre - view / 2;
        if (at < 0 || at > end)
            return false;
        // Cell В-4 in a view 900 wide wants 1510 - 450 = 1060, but a sheet of 1790 ends at 890, so
        // exactly 890 is required. The one pixel of tolerance applies to the wanted position and
        // not to the ends.
        return qAbs(at - wanted) <= 1 || (wanted < 0 && at == 0) || (wanted > end && at == end);
    };
    // Any letter other than А and Б is taken as the third row, so the link data must hold no
    // letters but А, Б and В.
    const int row = cell.letter == u"А" ? 0 : cell.letter == u"Б" ? 1 : 2;
    const QSize visible = m_map->visibleArea();
    return along(position.x(), 75 + (cell.kvadrat - 1) * 410 + 205, visible.width(), maxima().x()) &&
           along(position.y(), 50 + row * 370 + 185, visible.height(), maxima().y());
}

QString tst_Soak::randomText(int length)
{
    QString text;
    // About one character in fifty is the foreign one, which brings about the empty list that the
    // actions also have to cope with.
    for (int i = 0; i < length; ++i)
        text += chance(2) ? ForeignLetter : Typable[bounded(0, int(Typable.size()))];
    return text;
}

CITYMAP_TEST_MAIN(tst_Soak)
#include "tst_soak.moc"
