#include "installfixture.h"
#include "samplelines.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include "programwindow.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

/// The installed program started the way its menu entry starts it (`citymap` on the PATH, from another
/// folder), as an X desktop sees it: the window's class and icon, and a street's sheet opened from the
/// installed sheets.
class tst_Desktop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void windowClass();
    void windowIcon_data();
    void windowIcon();
    void windowIconSizesAreDistinct();
    void opensAStreetsSheet();

private:
    Display *display() const
    {
        auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        return x11 ? x11->display() : nullptr;
    }
    static QString xdotool(const QStringList &arguments)
    {
        QProcess process;
        process.start(QStringLiteral("xdotool"), arguments);
        // Bounded: a --sync that never sees its event must not hang the run.
        if (!process.waitForFinished(20000))
            process.kill();
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }
    /// A window property as raw bytes (32-bit items come as longs, as Xlib hands them out).
    QByteArray property(const char *name, Atom type, int *format) const;
    /// The pixels of the window's _NET_WM_ICON by size, and its sizes in order.
    QHash<int, QImage> icons(QList<int> *sizes = nullptr) const;

    QTemporaryDir m_prefix;
    QTemporaryDir m_config;
    QProcess m_program;
    Window m_window = 0;
};

void tst_Desktop::initTestCase()
{
    QVERIFY(display());
    QVERIFY(m_prefix.isValid() && m_config.isValid());
    const QString failure = installBuildInto(m_prefix.path());
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    // The menu entry's command, found on the PATH, run from the root folder.
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"), m_prefix.filePath(QStringLiteral("bin")) + u':' +
                                                   environment.value(QStringLiteral("PATH")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    m_program.setProcessEnvironment(environment);
    m_program.setWorkingDirectory(QDir::rootPath());
    m_program.setProgram(QStringLiteral("/bin/sh"));
    m_program.setArguments({QStringLiteral("-c"), QStringLiteral("exec citymap")});
    m_program.start();
    QVERIFY(m_program.waitForStarted());
    QString id;
    const bool found = QTest::qWaitFor(
        [&] {
            id = xdotool({QStringLiteral("search"), QStringLiteral("--name"), ProgramWindow::mainTitle()});
            return !id.isEmpty() || m_program.state() == QProcess::NotRunning;
        },
        20000);
    QVERIFY2(found && !id.isEmpty(), m_program.readAllStandardError().constData());
    m_window = Window(id.section(u'\n', 0, 0).toULong());
}

void tst_Desktop::cleanupTestCase()
{
    if (m_program.state() != QProcess::NotRunning) {
        m_program.kill();
        m_program.waitForFinished(-1);
    }
}

QByteArray tst_Desktop::property(const char *name, Atom type, int *format) const
{
    Atom actualType = None;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(display(), m_window, XInternAtom(display(), name, False), 0, 1 << 24, False, type,
                           &actualType, format, &items, &after, &data) != Success ||
        !data)
        return QByteArray();
    const int itemSize = *format == 32 ? int(sizeof(long)) : *format / 8;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(items) * itemSize);
    XFree(data);
    return bytes;
}

QHash<int, QImage> tst_Desktop::icons(QList<int> *sizes) const
{
    int format = 0;
    const QByteArray bytes = property("_NET_WM_ICON", XA_CARDINAL, &format);
    const auto *items = reinterpret_cast<const long *>(bytes.constData());
    const qsizetype count = bytes.size() / qsizetype(sizeof(long));
    QHash<int, QImage> images;
    for (qsizetype i = 0; i + 2 <= count;) {
        const int width = int(items[i]);
        const int height = int(items[i + 1]);
        i += 2;
        if (width <= 0 || height <= 0 || i + qsizetype(width) * height > count)
            break;
        QImage image(width, height, QImage::Format_ARGB32);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                image.setPixel(x, y, uint(items[i++]));
        }
        images.insert(width, image);
        if (sizes)
            sizes->append(width);
    }
    return images;
}

void tst_Desktop::windowClass()
{
    // WM_CLASS is the instance and the class, each ending in a zero; docks match it to StartupWMClass.
    int format = 0;
    const QByteArray wmClass = property("WM_CLASS", XA_STRING, &format);
    QCOMPARE(format, 8);
    QCOMPARE(wmClass.split('\0').value(0), QByteArray("citymap"));
}

void tst_Desktop::windowIcon_data()
{
    QTest::addColumn<int>("size");
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        QTest::addRow("%d", size) << size;
}

void tst_Desktop::windowIcon()
{
    QFETCH(int, size);
    const QHash<int, QImage> images = icons();
    QVERIFY2(images.contains(size), qPrintable(QStringLiteral("sizes: %1").arg(images.size())));
    // The window's icon is the installed one of that size, pixel for pixel (colours of half-clear pixels
    // may differ by the rounding of premultiplied alpha).
    const QImage installed =
        QImage(m_prefix.filePath(QStringLiteral("share/icons/hicolor/%1x%1/apps/citymap.png").arg(size)))
            .convertToFormat(QImage::Format_ARGB32);
    const QImage &window = images[size];
    QCOMPARE(window.size(), installed.size());
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const QColor a = window.pixelColor(x, y);
            const QColor b = installed.pixelColor(x, y);
            QVERIFY2(qAbs(a.alpha() - b.alpha()) <= 1,
                     qPrintable(QStringLiteral("alpha at %1,%2").arg(x).arg(y)));
            if (b.alpha() >= 128) {
                QVERIFY2(qAbs(a.red() - b.red()) <= 2 && qAbs(a.green() - b.green()) <= 2 &&
                             qAbs(a.blue() - b.blue()) <= 2,
                         qPrintable(QStringLiteral("colour at %1,%2").arg(x).arg(y)));
            }
        }
    }
}

void tst_Desktop::windowIconSizesAreDistinct()
{
    // Each size once: a window manager picks by size, and a size sent twice is bytes for nothing.
    QList<int> sizes;
    icons(&sizes);
    QVERIFY(!sizes.isEmpty());
    for (qsizetype i = 0; i < sizes.size(); ++i)
        QVERIFY2(!sizes.mid(i + 1).contains(sizes[i]), qPrintable(QStringLiteral("%1 twice").arg(sizes[i])));
}

void tst_Desktop::opensAStreetsSheet()
{
    SKIP_UNLESS_BUILT_ON_SAMPLE();
    // The sample sheets' city blocks are beige (about 226, 214, 190); nothing else in the window is.
    const auto beigeShare = [this] {
        const QImage shot = QGuiApplication::primaryScreen()->grabWindow(WId(m_window)).toImage();
        if (shot.isNull())
            return 0.0;
        const QRect pane(shot.width() * 45 / 100, shot.height() * 45 / 100, shot.width() / 4,
                         shot.height() / 4);
        int beige = 0;
        for (int y = pane.top(); y <= pane.bottom(); ++y) {
            for (int x = pane.left(); x <= pane.right(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                beige += c.red() >= 215 && c.red() <= 240 && c.green() >= 204 && c.green() <= 224 &&
                         c.blue() >= 178 && c.blue() <= 202;
            }
        }
        return double(beige) / (pane.width() * pane.height());
    };
    // Typed once the window is painted; a digit is the same key in every layout ("9 Мая ул." is first).
    QTRY_VERIFY_WITH_TIMEOUT(!QGuiApplication::primaryScreen()->grabWindow(WId(m_window)).toImage().isNull(),
                             20000);
    QCOMPARE(beigeShare(), 0.0);
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(m_window)});
    xdotool({QStringLiteral("type"), QStringLiteral("9")});
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    // The sheet comes from the installed Pictures, through the link beside the executable; a missing
    // sheet would leave the pane empty and show an error instead.
    QTRY_VERIFY_WITH_TIMEOUT(beigeShare() > 0.1, 20000);
}

QTEST_MAIN(tst_Desktop)
#include "tst_desktop_x11.moc"
