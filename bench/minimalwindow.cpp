// The plain program the whole-process start-up is compared with: a QMainWindow of the window's size
// holding a QTableView of the street names (one per line of the UTF-8 file named on the command
// line) over the least model a view needs, shown at once.
#include <QAbstractTableModel>
#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QTableView>

namespace {

class NamesModel : public QAbstractTableModel
{
public:
    NamesModel(QStringList names, QObject *parent) : QAbstractTableModel(parent), m_names(std::move(names)) {}

    int rowCount(const QModelIndex &parent) const override
    {
        return parent.isValid() ? 0 : int(m_names.size());
    }
    int columnCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : 1; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        return role == Qt::DisplayRole ? QVariant(m_names.at(index.row())) : QVariant();
    }

private:
    QStringList m_names;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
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
