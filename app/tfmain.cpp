/*
 * Runs the main window: a search box filters a grid of streets, and opening a street lists its map
 * links as buttons and shows the first one's sheet, scrolled to its cell. The constructor builds
 * the widgets, then the tables, then loads them in FormCreate(), because each step uses what the
 * one before it made. Typing goes through eSearchChange() to the street filter; Enter or a double
 * click goes through openCurrentStreet() to ShowStreet(), and from there, as from a link button,
 * to ShowMapCell(). The menu reaches ShowMapCell() without a street. CurrentStreetKey drives the
 * link filter, and CurrentPictureFile tells which sheet is loaded.
 */
#include "tfmain.h"

#include "addcursors.h"
#include "citymapapplication.h"
#include "citymaperror.h"
#include "dbgrid.h"
#include "errordisplay.h"
#include "filenames.h"
#include "formplacement.h"
#include "gazetteer.h"
#include "imagewidget.h"
#include "jpegdecoder.h"
#include "mapcaption.h"
#include "mapgeometry.h"
#include "maplink.h"
#include "mapscrollbox.h"
#include "memorytable.h"
#include "navigatormenu.h"
#include "pagecontrol.h"
#include "panel.h"
#include "screenmetrics.h"
#include "tablemodel.h"

#include <QAccessible>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWindow>

namespace {

/// A layout that gives `child` the parent's contents rectangle, which a panel keeps inside its bevels
/// and border.
QVBoxLayout *fillLayout(QWidget *parent, QWidget *child)
{
    // Given a parent, the layout installs itself on it, so callers need not keep the result. A
    // null child yields an empty layout for callers that add several widgets themselves.
    auto *layout = new QVBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child)
        layout->addWidget(child);
    return layout;
}

// isAncestorOf() does not count a widget as its own ancestor, hence the comparison. Null on either
// side gives false, which covers the case that nothing has the focus.
bool isInside(const QWidget *widget, const QWidget *ancestor)
{
    return widget && ancestor && (widget == ancestor || ancestor->isAncestorOf(widget));
}

} // namespace

TfMain::TfMain(QWidget *parent) : TfMain(Startup(), parent) {}

TfMain::TfMain(const Startup &startup, QWidget *parent)
    : QMainWindow(parent),
      m_scale(startup.pixelsPerInch > 0
                  ? startup.pixelsPerInch
                  : qRound(ScreenMetrics::layoutPixelsPerInch() * ScreenMetrics::nativePixelRatio()),
              ScreenMetrics::nativePixelRatio()),
      m_startup(startup)
{
    setObjectName(QStringLiteral("fMain"));
    setWindowTitle(QString::fromUtf16(MapCaption));
    // Task bars name the program by its title, the one its error boxes bear.
    setWindowIconText(QCoreApplication::applicationName());
    // Set before the controls are made, so that they inherit it and measure their text in it.
    setFont(m_scale.windowFont());
    setBackgroundRole(QPalette::Button);
    // A provisional geometry: the first setVisible() replaces it with the stored frame or with the
    // default fitted to the outer frame.
    move(DefaultFrame.topLeft());
    resize(DefaultFrame.size());

    createControls();

    shStreets = startup.streetLines.isEmpty() ? Gazetteer::builtinStreetLines() : startup.streetLines;
    shLinks = startup.linkLines.isEmpty() ? Gazetteer::builtinLinkLines() : startup.linkLines;
    tbStreets = new MemoryTable(Gazetteer::streetFields(), this);
    tbStreets->setObjectName(QStringLiteral("tbStreets"));
    tbStreets->setOnFilterRecord([this](const MemoryTable &, int row) { return tbStreetsFilterRecord(row); });
    // The same test as the record filter, for a whole range of rows at once. Both ask
    // m_streetSearch, and they must agree on which rows match. The link table has only the filter
    // for single records.
    tbStreets->setOnFilterRows([this](int begin, int end, std::vector<int> &rows) {
        m_streetSearch.appendMatchingRows(begin, end, rows);
    });
    tbLinks = new MemoryTable(Gazetteer::linkFields(), this);
    tbLinks->setObjectName(QStringLiteral("tbLinks"));
    tbLinks->setOnFilterRecord([this](const MemoryTable &, int row) { return tbLinksFilterRecord(row); });
    DataSource1 =
        new TableModel(tbStreets, {{StreetField::StreetName, QStringLiteral("Название улицы")}}, this);
    DataSource1->setObjectName(QStringLiteral("DataSource1"));
    DBGrid1->setDataSource(DataSource1, tbStreets);

    FormPlacement1 = std::make_unique<FormPlacement>(
        this, startup.placementFile.isEmpty() ? FormPlacement::defaultIniFileName() : startup.placementFile);

    // Comes last because loading fills both tables and the menu, and the link list needs
    // sbButtonsContent.
    ErrorDisplay::guarded([this] { FormCreate(); });
}

TfMain::~TfMain()
{
    // Both steps run while the child widgets still exist, since the base class deletes those only
    // after this body. The placement object was given this window and the link list its button
    // panel, so neither outlives what it works on.
    FormPlacement1.reset();
    FormDestroy();
}

void TfMain::setPicturesBeside(const QByteArray &folder)
{
    // The folder is passed twice, as the raw bytes of its name and as decoded text.
    PicturesDir.setPathBeside(folder, FileNames::decodeFileName(folder));
}

void TfMain::setPicturesDir(const QString &dir)
{
    PicturesDir.setPath(dir);
}

void TfMain::createControls()
{
    auto *client = new QWidget(this);
    setCentralWidget(client);
    auto *clientLayout = fillLayout(client, nullptr);
    clientLayout->addWidget(createSearchStrip(client));

    PageControl1 = new PageControl(client);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setFocusPolicy(Qt::TabFocus);
    clientLayout->addWidget(PageControl1, 1);
    PageControl1->addTab(createGridPage(), QStringLiteral("Список улиц"));
    PageControl1->addTab(createMapPage(), QStringLiteral("Просмотр карты"));
    // Done after both pages are added, so the program starts on the street list whatever page the
    // control would select by itself.
    PageControl1->setCurrentWidget(tsGrid);

    createMenu();
    connectHandlers();
}

QWidget *TfMain::createSearchStrip(QWidget *parent)
{
    pSearch = new Panel(parent);
    pSearch->setObjectName(QStringLiteral("pSearch"));
    pSearch->setFixedHeight(m_scale(41));
    Label1 = new QLabel(QStringLiteral("Название улицы"), pSearch);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(m_scale(QRect(8, 12, 112, 16)));
    eSearch = new QLineEdit(pSearch);
    eSearch->setObjectName(QStringLiteral("eSearch"));
    // Screen readers name the search box by its label.
    Label1->setBuddy(eSearch);
    eSearch->setGeometry(m_scale(QRect(128, 8, 153, 24)));
    return pSearch;
}

QWidget *TfMain::createGridPage()
{
    // Pages are made inside the window, so that what they hold measures its text in the window's font
    // from the start instead of loading the application's first.
    tsGrid = new QWidget(this);
    tsGrid->setObjectName(QStringLiteral("tsGrid"));
    Panel3 = new Panel(tsGrid);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setBevels(Panel::Bevel::None, Panel::Bevel::Lowered, m_scale(6));
    DBGrid1 = new DBGrid(Panel3);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    fillLayout(Panel3, DBGrid1);
    fillLayout(tsGrid, Panel3);
    return tsGrid;
}

QWidget *TfMain::createMapPage()
{
    tsMap = new QWidget(this);
    tsMap->setObjectName(QStringLiteral("tsMap"));
    auto *mapLayout = new QHBoxLayout(tsMap);
    mapLayout->setContentsMargins(0, 0, 0, 0);
    mapLayout->setSpacing(0);

    pButtons = new Panel(tsMap);
    pButtons->setObjectName(QStringLiteral("pButtons"));
    pButtons->setBevels(Panel::Bevel::None, Panel::Bevel::Raised);
    pButtons->setFixedWidth(m_scale(105));
    sbButtons = new MapScrollBox(pButtons);
    sbButtons->setObjectName(QStringLiteral("sbButtons"));
    sbButtons->setFrameShape(QFrame::NoFrame);
    sbButtons->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sbButtons->setFocusPolicy(Qt::NoFocus);
    sbButtonsContent = new QWidget(sbButtons);
    sbButtonsContent->setObjectName(QStringLiteral("sbButtonsContent"));
    // The height of a column without buttons; ShowStreet() resizes the widget to the real column
    // once a street's links are known.
    sbButtonsContent->resize(TMapLink::ButtonLeft + TMapLink::ButtonWidth, TMapLink::columnHeight(0));
    sbButtons->setWidget(sbButtonsContent);
    fillLayout(pButtons, sbButtons);
    mapLayout->addWidget(pButtons);

    Panel1 = new Panel(tsMap);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setBevels(Panel::Bevel::None, Panel::Bevel::Raised);
    auto *panel1Layout = fillLayout(Panel1, nullptr);
    pStreet = new Panel(Panel1);
    pStreet->setObjectName(QStringLiteral("pStreet"));
    pStreet->setBevels(Panel::Bevel::None, Panel::Bevel::None);
    pStreet->setFixedHeight(m_scale(33));
    pStreet->setFont(m_scale.fontOfHeight(17));
    panel1Layout->addWidget(pStreet);
    Panel2 = new Panel(Panel1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setBevels(Panel::Bevel::None, Panel::Bevel::Lowered, m_scale(6));
    ScrollBox1 = new MapScrollBox(Panel2);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setFocusPolicy(Qt::NoFocus);
    Image1 = new ImageWidget;
    Image1->setObjectName(QStringLiteral("Image1"));
    ScrollBox1->setWidget(Image1);
    fillLayout(Panel2, ScrollBox1);
    panel1Layout->addWidget(Panel2, 1);
    mapLayout->addWidget(Panel1, 1);
    return tsMap;
}

void TfMain::createMenu()
{
    MainMenu1 = new NavigatorMenu(menuBar());
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
}

void TfMain::connectHandlers()
{
    connect(MainMenu1, &NavigatorMenu::itemClicked, this,
            [this](int tag) { ErrorDisplay::guarded([&] { NavigatorClick(tag); }); });
    connect(eSearch, &QLineEdit::textChanged, this,
            [this] { ErrorDisplay::guarded([&] { eSearchChange(); }); });
    // The filter sees a key press before the line edit does, which lets Up and Down move through
    // the streets while the focus stays in the box.
    eSearch->installEventFilter(this);
    connect(DBGrid1, &DBGrid::keyDown, this,
            [this](QKeyEvent *event) { ErrorDisplay::guarded([&] { DBGrid1KeyDown(event); }); });
    connect(DBGrid1, &DBGrid::dblClick, this, [this] { ErrorDisplay::guarded([&] { DBGrid1DblClick(); }); });
    Image1->installEventFilter(this);
    Image1->setCursor(screenCursor(crHandFree));
    // Ends a drag that gets no button release, so that neither Dragging nor the grab cursor stays
    // behind.
    connect(qobject_cast<CitymapApplication *>(QCoreApplication::instance()),
            &CitymapApplication::captureCancelled, this, &TfMain::endDrag);
    // The layout is the program's own while its windows have the input, and the user's elsewhere.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // Every state other than active, whether inactive, hidden or suspended, gives the layout
        // back. FormCreate() makes the first switch itself, without waiting for a change of state.
        if (state == Qt::ApplicationActive)
            Keyboard.SwitchToRussianLayout();
        else
            Keyboard.giveBack();
    });
}

void TfMain::FormCreate()
{
    QByteArray folder = FileNames::executableFile();
    folder.truncate(folder.lastIndexOf('/')); // an executable in "/" leaves "", and sheets in "/Pictures"
    setPicturesBeside(folder);
    Keyboard.SwitchToRussianLayout();
    // Made before the loads, which can throw: the list then exists even when LoadStreets() fails
    // and LoadLinks() is not reached.
    LinkList = new TMapLinkList(sbButtonsContent, ScreenMetrics::nativePixelRatio());
    Dragging = false;
    LoadStreets();
    LoadLinks();
    CurrentPictureFile.clear();
}

void TfMain::FormDestroy()
{
    delete LinkList;
    LinkList = nullptr;
}

void TfMain::LoadStreets()
{
    try {
        Gazetteer::loadLines(*tbStreets, shStreets, 2);
    } catch (...) {
        // The search works by row number, so its names must match the table's rows. After a failed
        // load it takes the rows that did get in, and the error goes on to the caller.
        m_streetSearch.setNames(*tbStreets);
        throw;
    }
    m_streetSearch.setNames(*tbStreets);
}

void TfMain::LoadLinks()
{
    Gazetteer::loadLines(*tbLinks, shLinks, 4);
    // The menu takes its sheets from the link table, so it can be filled only after the load.
    MainMenu1->setSheets(*tbLinks);
}

void TfMain::setVisible(bool visible)
{
    if (visible && !m_placementRestored) {
        // Only the first showing places the window; hiding and showing it again leaves it where
        // the user put it. The flag is set before the work, so a nested call does not start it
        // again.
        m_placementRestored = true;
        const QRect before = geometry();
        ErrorDisplay::guarded([this] { FormPlacement1->restore(); });
        // An unchanged geometry is taken to mean that nothing was restored.
        if (geometry() == before) {
            // Without a stored frame the outer frame takes the default place and size. Created now, the
            // window knows its frame's margins at once where the platform knows them before mapping.
            create();
            // The default size is in device pixels, as on X, also where the compositor scales.
            const qreal ratio = ScreenMetrics::nativePixelRatio();
            // Only the size is divided: at a ratio of 2 the width and height are halved and the
            // position stays.
            FormPlacement1->fitFrame(
                QRect(DefaultFrame.topLeft(), (QSizeF(DefaultFrame.size()) / ratio).toSize()));
        }
    }
    QMainWindow::setVisible(visible);
}

void TfMain::closeEvent(QCloseEvent *event)
{
    ErrorDisplay::guarded([this] { FormPlacement1->saveAtClose(); });
    event->accept();
}

void TfMain::activatePage(QWidget *page)
{
    QWidget *old = PageControl1->currentWidget();
    if (old == page)
        return;
    // Asked before the switch, because hiding the old page makes Qt move the focus away from it.
    // When the focus was elsewhere, as in the search box while the user types, it is left alone.
    const bool focusWasOnOldPage = isInside(QApplication::focusWidget(), old);
    PageControl1->setCurrentWidget(page);
    if (!focusWasOnOldPage)
        return;
    // The focus chain is a ring, so the walk starts after the page and stops on coming back to it.
    // It takes the first enabled widget inside the page that Tab can reach. Visibility is judged
    // relative to the page, so it also works while the window itself is hidden.
    for (QWidget *w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain()) {
        if (isInside(w, page) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() &&
            w->isVisibleTo(page)) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    // The page has nothing that takes the focus, so the page control gets it instead of a widget
    // on the hidden page.
    PageControl1->setFocus(Qt::OtherFocusReason);
}

void TfMain::eSearchChange()
{
    activatePage(tsGrid);
    // Switching the filter off and on again, in one pass: the grid shows the outcome once.
    const QString text = eSearch->text();
    if (text.isEmpty()) {
        // The search object keeps its old text here, which does no harm: it is not asked while the
        // filter is off, and the next non-empty text replaces it first.
        tbStreets->setFiltered(false);
        return;
    }
    // Must come before the filter runs, since the filter callbacks read this text. A filter that
    // is already on has to be run again explicitly, as its state does not change.
    m_streetSearch.setText(text);
    if (tbStreets->filtered())
        tbStreets->refilter();
    else
        tbStreets->setFiltered(true);
}

bool TfMain::tbStreetsFilterRecord(int row) const
{
    return m_streetSearch.matches(row);
}

// Returns whether the key is used up. Enter opens the street but still reaches the line edit; Up
// and Down do not, and move the street table's current record instead.
bool TfMain::eSearchKeyDown(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        openCurrentStreet();
        return false;
    case Qt::Key_Up:
        tbStreets->prior();
        return true;
    case Qt::Key_Down:
        tbStreets->next();
        return true;
    default:
        return false;
    }
}

void TfMain::DBGrid1KeyDown(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        openCurrentStreet();
}

void TfMain::DBGrid1DblClick()
{
    openCurrentStreet();
}

void TfMain::openCurrentStreet()
{
    // The street is whichever record is current in the table, so the search box and the grid open
    // it in the same way.
    ShowStreet(tbStreets->fieldAsInteger(StreetField::UniKey));
}

bool TfMain::tbLinksFilterRecord(int row) const
{
    // The result depends on CurrentStreetKey, so a new key takes effect only when the filter is
    // run again, as ShowStreet() does.
    return Gazetteer::isLinkOfStreet(*tbLinks, row, CurrentStreetKey);
}

void TfMain::ShowStreet(int Key)
{
    // The panel is drawn once, with the new buttons, instead of after every button that goes or comes.
    sbButtonsContent->setUpdatesEnabled(false);
    // Turns updates on again if something below throws; otherwise the panel would stay frozen.
    auto redraw = qScopeGuard([this] { sbButtonsContent->setUpdatesEnabled(true); });
    LinkList->Clear();
    sbButtons->verticalScrollBar()->setValue(0);
    Image1->clearPicture();
    // Cleared together with the picture. Were the old path kept, a street on the same sheet would
    // find it unchanged in ShowMapCell(), skip the decoding and leave the image empty.
    CurrentPictureFile.clear();

    tbStreets->locate(StreetField::UniKey, Key);
    pStreet->setCaption(tbStreets->fieldAsString(StreetField::StreetName));
    // The caption is painted by the panel and is not a label's text, so assistive programs are
    // told of the change explicitly.
    QAccessibleEvent captionChanged(pStreet, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&captionChanged);

    // The key changes while the filter is off, and switching it on again selects the rows for the
    // new key. first() then puts the loop below at the start of that selection.
    tbLinks->setFiltered(false);
    CurrentStreetKey = Key;
    tbLinks->setFiltered(true);
    tbLinks->first();

    while (!tbLinks->eof()) {
        const MapCell cell{.PictNum = tbLinks->fieldAsInteger(LinkField::PictNum),
                           .Letter = tbLinks->fieldAsString(LinkField::Letter),
                           .Kvadrat = tbLinks->fieldAsInteger(LinkField::Kvadrat)};
        QToolButton *button = AddLink(LinkList, cell)->Button;
        // A child made after its parent was shown stays hidden until it is shown itself.
        button->show();
        // The connection ends with the button, so the captured pointer is not used after Clear()
        // has removed it.
        connect(button, &QAbstractButton::clicked, this,
                [this, button] { ErrorDisplay::guarded([&] { LinkButtonClick(button); }); });
        tbLinks->next();
    }
    sbButtonsContent->resize(LinkList->columnSize());
    // Updates come back on here and not at the end of the function, so the buttons can be painted
    // before a slow sheet is opened below.
    redraw.dismiss();
    sbButtonsContent->setUpdatesEnabled(true);

    // The page is switched before the first link is opened, because ShowMapCell() centres by the
    // visible area of the scroll box on it. A street without links leaves the map empty.
    activatePage(tsMap);
    if (LinkList->Count() >= 1)
        LinkButtonClick(LinkList->Items(0)->Button);
}

void TfMain::LinkButtonClick(QAbstractButton *Sender)
{
    // ShowStreet() calls this for the first link without a click, so the button has to be checked
    // here.
    Sender->setChecked(true);
    if (const TMapLink *item = LinkList->linkOf(Sender))
        ShowMapCell(*item);
}

void TfMain::ShowMapCell(const MapCell &Cell)
{
    const QString path = PicturesDir.sheetPath(Cell.PictNum);
    // Another cell on the loaded sheet only scrolls; the file is neither read nor decoded again.
    if (path != CurrentPictureFile) {
        const QByteArray &bytes = PicturesDir.read(Cell.PictNum);
        // The handler runs to its end before anything else: a sheet that opens slowly shows the
        // wait cursor meanwhile, whatever way the opening ends.
        const bool slow = SheetFolder::opensSlowly(bytes);
        if (slow)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        // Runs at the end of this block, also when decoding throws. `bytes` refers to data held by
        // PicturesDir, so it must not be used after the release.
        const auto done = qScopeGuard([&] {
            PicturesDir.releaseLargeFile();
            if (slow)
                QGuiApplication::restoreOverrideCursor();
        });
        QImage picture = JpegDecoder::decode(bytes, path);
        // One sheet pixel to a device pixel, also where the compositor scales Qt's pixels.
        picture.setDevicePixelRatio(ScreenMetrics::nativePixelRatio());
        Image1->setPicture(picture);
        // Recorded only once the picture is in place: if reading or decoding throws, the path
        // still names the sheet on display.
        CurrentPictureFile = path;
    }
    // The cell's geometry is in sheet pixels, the scroll positions in Qt's.
    const qreal ratio = Image1->picture().devicePixelRatio();
    // Converted to sheet pixels for the grid's calculation, and the result is converted back: at a
    // ratio of 2 a visible width of 400 counts as 800, and a target of 600 becomes scroll position
    // 300. The scroll bars clamp values outside their range.
    const QSize visible = ScrollBox1->visibleArea() * ratio;
    const int x = qRound(MapGrid::cellTargetX(Cell.Kvadrat, visible.width()) / ratio);
    const int y = qRound(MapGrid::cellTargetY(Cell.rowOffset(), visible.height()) / ratio);
    ScrollBox1->horizontalScrollBar()->setValue(x);
    ScrollBox1->verticalScrollBar()->setValue(y);
}

void TfMain::NavigatorClick(int Tag)
{
    // Only the map changes: the caption and the link buttons of the last opened street stay as
    // they are.
    activatePage(tsMap);
    ShowMapCell(MapCell{.PictNum = Tag, .Letter = QStringLiteral("А"), .Kvadrat = 1});
}

bool TfMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == eSearch && event->type() == QEvent::KeyPress) {
        // Stays false unless the handler finishes and says otherwise, so the line edit then gets
        // the key as usual.
        bool consumed = false;
        ErrorDisplay::guarded([&] { consumed = eSearchKeyDown(static_cast<QKeyEvent *>(event)); });
        return consumed;
    }
    if (watched == Image1) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        // Qt sends the second press of a double click as this event and not as a press; without it
        // a drag begun that way would not start.
        case QEvent::MouseButtonDblClick: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            const QPoint p = mouse->position().toPoint();
            ErrorDisplay::guarded([&] { Image1MouseDown(mouse->button(), p.x(), p.y()); });
            return true;
        }
        case QEvent::MouseMove: {
            const QPoint p = static_cast<QMouseEvent *>(event)->position().toPoint();
            ErrorDisplay::guarded([&] { Image1MouseMove(p.x(), p.y()); });
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            ErrorDisplay::guarded([&] { Image1MouseUp(mouse->button()); });
            return true;
        }
        default:
            break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TfMain::Image1MouseDown(Qt::MouseButton, int X, int Y)
{
    Dragging = true;
    updateCursor();
    DragStartX = X;
    DragStartY = Y;
}

void TfMain::Image1MouseMove(int X, int Y)
{
    if (!Dragging)
        return;
    QScrollBar *vertical = ScrollBox1->verticalScrollBar();
    // The pointer's position is relative to the image, which moves as it scrolls, so the start
    // point stays fixed. With a start at 100, a move to 90 raises the scroll value by 10; the
    // image shifts 10 to the left and the pointer is over its point 100 again. Updating the start
    // here would make the image lag behind or jump.
    vertical->setValue(vertical->value() + DragStartY - Y);
    QScrollBar *horizontal = ScrollBox1->horizontalScrollBar();
    horizontal->setValue(horizontal->value() + DragStartX - X);
}

void TfMain::Image1MouseUp(Qt::MouseButton)
{
    // Any button that goes up ends the drag, also while another one is still held.
    endDrag();
}

void TfMain::endDrag()
{
    Dragging = false;
    updateCursor();
}

void TfMain::updateCursor()
{
    const bool overriding = QGuiApplication::overrideCursor() != nullptr;
    // Qt stacks override cursors, so one is pushed only when none is set. A second button pressed
    // during a drag adds nothing, and a single restore removes the grab cursor. A repeated
    // endDrag() finds nothing to restore.
    if (Dragging && !overriding)
        QGuiApplication::setOverrideCursor(screenCursor(crHandGrab));
    else if (!Dragging && overriding)
        QGuiApplication::restoreOverrideCursor();
}
