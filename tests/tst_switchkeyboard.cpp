#include "SwitchKeyboard.h"

#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <optional>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

class tst_SwitchKeyboard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void locksRussianGroup_data();
    void locksRussianGroup();

private:
    static std::optional<QString> setxkbmap(const QStringList &arguments);
    static int lockedGroup(Display *display);

    Display *m_display = nullptr;
    QStringList m_savedKeymap;
};

std::optional<QString> tst_SwitchKeyboard::setxkbmap(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("setxkbmap"), arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return std::nullopt;
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

int tst_SwitchKeyboard::lockedGroup(Display *display)
{
    XkbStateRec state;
    if (XkbGetState(display, XkbUseCoreKbd, &state) != Success)
        return -1;
    return state.locked_group;
}

void tst_SwitchKeyboard::initTestCase()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    m_display = x11 ? x11->display() : nullptr;
    if (!m_display)
        QSKIP("needs an X11 display");
    if (QStandardPaths::findExecutable(QStringLiteral("setxkbmap")).isEmpty())
        QSKIP("setxkbmap is not installed");

    // Put the keymap back as it was, should this run on someone's desktop.
    const QString query = setxkbmap({QStringLiteral("-query")}).value_or(QString());
    const QList<std::pair<QString, QString>> options{{QStringLiteral("rules:"), QStringLiteral("-rules")},
                                                     {QStringLiteral("model:"), QStringLiteral("-model")},
                                                     {QStringLiteral("layout:"), QStringLiteral("-layout")},
                                                     {QStringLiteral("variant:"), QStringLiteral("-variant")},
                                                     {QStringLiteral("options:"), QStringLiteral("-option")}};
    for (const QString &line : query.split(u'\n')) {
        for (const auto &[label, option] : options) {
            if (line.startsWith(label))
                m_savedKeymap << option << line.mid(label.size()).trimmed();
        }
    }
}

void tst_SwitchKeyboard::cleanupTestCase()
{
    if (!m_savedKeymap.isEmpty())
        setxkbmap(m_savedKeymap);
}

void tst_SwitchKeyboard::locksRussianGroup_data()
{
    QTest::addColumn<QString>("layouts");
    QTest::addColumn<QString>("variants");
    QTest::addColumn<int>("groupBefore");
    QTest::addColumn<int>("groupAfter");

    QTest::newRow("us,ru") << "us,ru"
                           << "," << 0 << 1;
    QTest::newRow("ru,us") << "ru,us"
                           << "," << 1 << 0;
    QTest::newRow("us,de,ru") << "us,de,ru"
                              << ",," << 1 << 2;
    QTest::newRow("Russian variant") << "us,ru"
                                     << ",phonetic" << 0 << 1;
    QTest::newRow("only us: untouched") << "us"
                                        << "" << 0 << 0;
    QTest::newRow("no Russian group: untouched") << "us,de"
                                                 << "," << 1 << 1;
}

void tst_SwitchKeyboard::locksRussianGroup()
{
    QFETCH(QString, layouts);
    QFETCH(QString, variants);
    QFETCH(int, groupBefore);
    QFETCH(int, groupAfter);

    QVERIFY(setxkbmap({QStringLiteral("-layout"), layouts, QStringLiteral("-variant"), variants}));
    XkbLockGroup(m_display, XkbUseCoreKbd, unsigned(groupBefore));
    XSync(m_display, False);
    QCOMPARE(lockedGroup(m_display), groupBefore);

    SwitchToRussianLayout();

    QCOMPARE(lockedGroup(m_display), groupAfter);
    const QString query = setxkbmap({QStringLiteral("-query")}).value_or(QString());
    QVERIFY2(query.contains(QStringLiteral("layout:     ") + layouts + u'\n'), qPrintable(query));
}

QTEST_MAIN(tst_SwitchKeyboard)
#include "tst_switchkeyboard.moc"
