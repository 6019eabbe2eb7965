#include "citymapapplication.h"

#include "citymaperror.h"
#include "cp1251.h"
#include "panel.h"
#include "scrollbarstyle.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QIconEngine>
#include <QImage>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QProxyStyle>
#include <QStringDecoder>
#include <QTranslator>
#include <QWidget>

#include <new>

#ifdef Q_OS_LINUX
#include <climits>
#include <unistd.h>
#endif

namespace {

/// A panel that holds no controls is there for its caption: screen readers read it as a label.
class CaptionAccessible : public QAccessibleWidget
{
public:
    explicit CaptionAccessible(Panel *panel) : QAccessibleWidget(panel, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<const Panel *>(widget())->caption();
        return QAccessibleWidget::text(t);
    }
};

/// The error box's stop icon drawn at whatever size it is shown, so that it is as sharp at 192 pixels
/// per inch as at 96: a red disc with a white cross. The style's own is a 32-pixel bitmap.
class StopIconEngine : public QIconEngine
{
public:
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State) override
    {
        const qreal side = qMin(rect.width(), rect.height());
        const QRectF disc(rect.x() + (rect.width() - side) / 2 + side / 32,
                          rect.y() + (rect.height() - side) / 2 + side / 32, side * 15 / 16, side * 15 / 16);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(QColor(0x80, 0, 0), side / 24));
        painter->setBrush(QColor(0xd0, 0x10, 0x10));
        painter->drawEllipse(disc);
        const qreal arm = side * 0.2;
        const QPointF centre = disc.center();
        painter->setPen(QPen(Qt::white, side / 9, Qt::SolidLine, Qt::RoundCap));
        painter->drawLine(centre + QPointF(-arm, -arm), centre + QPointF(arm, arm));
        painter->drawLine(centre + QPointF(-arm, arm), centre + QPointF(arm, -arm));
        painter->restore();
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }
    QIconEngine *clone() const override { return new StopIconEngine; }
};

/// The application's style with the stop icon above; everything else is the style beneath.
class ErrorIconStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    QIcon standardIcon(StandardPixmap icon, const QStyleOption *option, const QWidget *widget) const override
    {
        if (icon == SP_MessageBoxCritical)
            return QIcon(new StopIconEngine);
        return QProxyStyle::standardIcon(icon, option, widget);
    }
};

QAccessibleInterface *captionAccessible(const QString &, QObject *object)
{
    auto *panel = qobject_cast<Panel *>(object);
    if (panel && panel->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).isEmpty())
        return new CaptionAccessible(panel);
    return nullptr;
}

} // namespace

CitymapApplication::CitymapApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    ScrollBarStyle::install();
    setStyle(new ErrorIconStyle(style()));
    QAccessible::installFactory(captionAccessible);
    setApplicationName(titleFromExecutable(decodeFileName(executableFile())));
    // Qt's own texts (context menus, standard buttons) in Russian where Debian's catalogue is installed.
    auto *qtTexts = new QTranslator(this);
    if (qtTexts->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                      QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(qtTexts);
    else
        delete qtTexts;
    // The desktop matches the window to citymap.desktop and the menu entry it starts from.
    setDesktopFileName(QStringLiteral("citymap"));
}

QByteArray CitymapApplication::executableFile()
{
#ifdef Q_OS_LINUX
    // The file that runs, whatever it was started as, and in the bytes its name really holds.
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    if (length > 0 && size_t(length) < sizeof buffer)
        return QByteArray(buffer, qsizetype(length));
#endif
    return QFile::encodeName(QCoreApplication::applicationFilePath());
}

QString CitymapApplication::decodeFileName(const QByteArray &name)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8(name);
    if (!utf8.hasError())
        return decoded;
    // Not UTF-8: most likely a name made on Windows in the Cyrillic code page, as archives keep it.
    return Cp1251::decode(name);
}

bool CitymapApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        showCurrentException();
        return true;
    }
}

void CitymapApplication::guarded(const std::function<void()> &handler)
{
    try {
        handler();
    } catch (...) {
        showCurrentException();
    }
}

void CitymapApplication::showCurrentException()
{
    try {
        throw;
    } catch (const CitymapError &error) {
        showError(error.message());
    } catch (const std::bad_alloc &) {
        showError(QStringLiteral("Недостаточно памяти"));
    } catch (const std::exception &error) {
        showError(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        showError(QStringLiteral("Неизвестная ошибка"));
    }
}

void CitymapApplication::showError(const QString &message)
{
    if (QWidget *grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    if (auto *app = qobject_cast<CitymapApplication *>(QCoreApplication::instance()))
        emit app->captureCancelled();

    QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), withFullStop(message),
                    QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

QString CitymapApplication::withFullStop(const QString &message)
{
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}

QString CitymapApplication::titleFromExecutable(const QString &executablePath)
{
    QString name = QFileInfo(executablePath).fileName();
    const qsizetype dot = name.indexOf(u'.');
    if (dot >= 0)
        name.truncate(dot);
    if (name.isEmpty())
        return name;
    return name.left(1) + name.mid(1).toLower();
}
