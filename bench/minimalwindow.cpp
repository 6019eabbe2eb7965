// The plain program the whole-process start-up is compared with: a QMainWindow of the window's size
// holding a QTableView of the street names (one per line of the UTF-8 file named on the command
// line) over the least model a view needs, shown at once, with the program's window icon (a desktop
// program has one, and sending its sizes to the window manager is part of any start).
#include "namesmodel.h"
#include "windowicon.h"

#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QTableView>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    app.setWindowIcon(WindowIcon::load());
    QFile file(app.arguments().value(1));
    if (!file.open(QIODevice::ReadOnly))
        return 2;
    const QStringList names = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    QMainWindow window;
    auto *view = new QTableView;
    view->setModel(new NamesModel(names, view));
    window.setCentralWidget(view);
    window.resize(657, 525);
    window.show();
    return app.exec();
}
