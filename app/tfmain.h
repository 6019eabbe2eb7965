#pragma once

#include "layoutscale.h"
#include "mapcell.h"
#include "sheetfolder.h"
#include "streetsearch.h"
#include "switchkeyboard.h"

#include <QMainWindow>
#include <QStringList>

#include <memory>

class DBGrid;
class FormPlacement;
class ImageWidget;
class MapScrollBox;
class MemoryTable;
class NavigatorMenu;
class Panel;
class QAbstractButton;
class QLabel;
class QLineEdit;
class QMouseEvent;
class QTabWidget;
class TableModel;
class TMapLinkList;

/// The program's one window: the street search, the street list, the map with its link buttons, and
/// the handlers that tie them together.
class TfMain : public QMainWindow
{
    Q_OBJECT
public:
    /// The outer frame without a stored placement.
    static constexpr QRect DefaultFrame{212, 124, 657, 525};

    /// What the window starts from.
    struct Startup
    {
        int pixelsPerInch = 0;   ///< 0: the screen's
        QStringList streetLines; ///< empty: the built-in gazetteer
        QStringList linkLines;
        QString placementFile; ///< empty: the default placement file
    };

    explicit TfMain(QWidget *parent = nullptr);
    explicit TfMain(const Startup &startup, QWidget *parent = nullptr);
    ~TfMain() override;

    // For the tests, benchmarks and tools that drive the window: where its sheets come from (a folder,
    // or the Pictures folder inside `folder` given in the file system's own bytes), the sheet shown, and
    // the tables and link list behind the controls. The rest they reach through the widget tree.
    void setPicturesDir(const QString &dir);
    void setPicturesBeside(const QByteArray &folder);
    const QString &picturesDir() const { return PicturesDir.path(); }
    const QString &currentPictureFile() const { return CurrentPictureFile; }
    MemoryTable *streets() const { return tbStreets; }
    MemoryTable *links() const { return tbLinks; }
    TMapLinkList *linkList() const { return LinkList; }

    void ShowStreet(int Key);
    void ShowMapCell(const MapCell &Cell);
    void NavigatorClick(int Tag);

    /// The first time the window becomes visible its saved placement is restored just before.
    void setVisible(bool visible) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void createControls();
    QWidget *createSearchStrip(QWidget *parent);
    QWidget *createGridPage();
    QWidget *createMapPage();
    void createMenu();
    void connectHandlers();
    void FormCreate();
    void FormDestroy();
    void LoadStreets();
    void LoadLinks();

    void eSearchChange();
    bool eSearchKeyDown(QKeyEvent *event);
    void DBGrid1KeyDown(QKeyEvent *event);
    void DBGrid1DblClick();
    bool tbStreetsFilterRecord(int row) const;
    bool tbLinksFilterRecord(int row) const;
    void LinkButtonClick(QAbstractButton *Sender);
    void Image1MouseDown(Qt::MouseButton Button, int X, int Y);
    void Image1MouseMove(int X, int Y);
    void Image1MouseUp(Qt::MouseButton Button);

    void openCurrentStreet();
    void activatePage(QWidget *page);
    void updateCursor();
    void endDrag();

    LayoutScale m_scale;
    Startup m_startup;

    Panel *pSearch;
    QLabel *Label1;
    QLineEdit *eSearch;
    QTabWidget *PageControl1;
    QWidget *tsGrid;
    Panel *Panel3;
    DBGrid *DBGrid1;
    QWidget *tsMap;
    Panel *pButtons;
    MapScrollBox *sbButtons;
    QWidget *sbButtonsContent;
    Panel *Panel1;
    Panel *pStreet;
    Panel *Panel2;
    MapScrollBox *ScrollBox1;
    ImageWidget *Image1;
    NavigatorMenu *MainMenu1;

    QStringList shStreets;
    QStringList shLinks;
    MemoryTable *tbStreets;
    MemoryTable *tbLinks;
    TableModel *DataSource1;
    std::unique_ptr<FormPlacement> FormPlacement1;
    StreetSearch m_streetSearch;

    SwitchKeyboard Keyboard;
    SheetFolder PicturesDir;
    QString CurrentPictureFile;
    TMapLinkList *LinkList = nullptr;
    int CurrentStreetKey = 0;
    bool Dragging = false;
    int DragStartX = 0;
    int DragStartY = 0;
    bool m_placementRestored = false;
};
