/*
 * Runs SwitchKeyboard against a live X server and reads back what the server then holds: the
 * locked group, the group names, the symbol on a key and the setxkbmap query. The keymap and the
 * locked group belong to the whole server and outlast each test, so every test first loads its own
 * keymap with setxkbmap. initTestCase notes the keymap found at the start and cleanupTestCase
 * loads it again. Three tests drive a SwitchKeyboard object in this process; the last one starts
 * the program itself and moves the input focus between its window and one of this test.
 */
#include "switchkeyboard.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include "programwindow.h"
#include "x11display.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/keysym.h>

class tst_SwitchKeyboard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void locksRussianGroup_data();
    void locksRussianGroup();
    void keepsKeymapNotMadeFromRules_data();
    void keepsKeymapNotMadeFromRules();
    void typesCyrillic_data();
    void typesCyrillic();
    void givesTheGroupBackToOtherPrograms_data();
    void givesTheGroupBackToOtherPrograms();

private:
    // Gives the standard output, or nullopt when the tool did not start, crashed or returned an
    // error. Loading a keymap may succeed with no output, so an empty string is a success and
    // QVERIFY can test the optional directly.
    static std::optional<QString> setxkbmap(const QStringList &arguments);
    // Groups count from 0, as in the layout list: in "us,de,ru" Russian is 2. A failed query gives
    // -1, which equals no group expected here.
    static int lockedGroup(Display *display);
    static QStringList groupNames(Display *display);
    static KeySym qKeyIn(Display *display, int group);

    // Set in initTestCase; the tests rely on it being non-null, because a missing display skips
    // them all.
    Display *m_display = nullptr;
    // Options and values in turn, such as "-layout", "us,de", ready to be passed to setxkbmap.
    QStringList m_savedKeymap;
};

std::optional<QString> tst_SwitchKeyboard::setxkbmap(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("setxkbmap"), arguments);
    // The -1 waits without a time limit. waitForFinished also returns false when the process could
    // not be started, so the exit status is looked at only after a run.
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

QStringList tst_SwitchKeyboard::groupNames(Display *display)
{
    QStringList names;
    // An empty description that the two calls below fill in; it has to be freed on every path,
    // including when they fail.
    XkbDescPtr keymap = XkbAllocKeyboard();
    // The controls come first because they hold num_groups, the bound of the loop. If either
    // request fails the list stays empty.
    if (XkbGetControls(display, XkbGroupsWrapMask, keymap) == Success &&
        XkbGetNames(display, XkbGroupNamesMask, keymap) == Success) {
        for (int i = 0; i < keymap->ctrls->num_groups; ++i) {
            char *name = XGetAtomName(display, keymap->names->groups[i]);
            names << QString::fromUtf8(name);
            // Xlib allocates the name, and it must be released with XFree, after QString has
            // copied it.
            XFree(name);
        }
    }
    // True frees the whole description with all its parts, whatever the mask says.
    XkbFreeKeyboard(keymap, 0, True);
    return names;
}

// What the key labelled Q on a Latin keyboard types in the group, as the server's keymap has it now:
// keycode 24 is <AD01> in the evdev and xfree86 keycodes alike.
KeySym tst_SwitchKeyboard::qKeyIn(Display *display, int group)
{
    constexpr KeyCode q = 24;
    // Asks the server anew on each call, so a keymap replaced a moment ago is seen.
    XkbDescPtr keymap = XkbGetMap(display, XkbKeySymsMask | XkbKeyTypesMask, XkbUseCoreKbd);
    if (!keymap)
        return NoSymbol;
    // A key may have fewer groups than the keymap, so the group is checked before it is used as an
    // index. Level 0 is the key without Shift, hence the lower-case symbols in the tests.
    const KeySym symbol = group < XkbKeyNumGroups(keymap, q) ? XkbKeySymEntry(keymap, q, 0, group) : NoSymbol;
    XkbFreeKeyboard(keymap, 0, True);
    return symbol;
}

void tst_SwitchKeyboard::initTestCase()
{
    m_display = x11Display();
    // A skip in initTestCase skips all the tests, so none of them runs without a display or
    // without the tool.
    if (!m_display)
        QSKIP("needs an X11 display");
    if (QStandardPaths::findExecutable(QStringLiteral("setxkbmap")).isEmpty())
        QSKIP("setxkbmap is not installed");

    // Put the keymap back as it was, should this run on someone's desktop.
    const QString query = setxkbmap({QStringLiteral("-query")}).value_or(QString());
    // Pairs the labels printed by the query with the options that set the same thing, so the line
    // "layout:     us,de" is saved as "-layout" and "us,de".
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
    // The list is empty when initTestCase skipped before the query or the query gave nothing;
    // there is then no keymap to go back to.
    if (!m_savedKeymap.isEmpty())
        setxkbmap(m_savedKeymap);
}

// The texts in query and queryBefore are looked for inside the output of setxkbmap, so their
// padding must match it. The line break at the end matters: "layout:     us" alone would also be
// found in "layout:     us,ru".
void tst_SwitchKeyboard::locksRussianGroup_data()
{
    QTest::addColumn<QString>("layouts");
    QTest::addColumn<QString>("variants");
    QTest::addColumn<QString>("options");
    QTest::addColumn<int>("groupBefore");
    QTest::addColumn<int>("groupAfter");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<qulonglong>("qKey");
    QTest::addColumn<QString>("queryBefore"); // what setxkbmap says once the keymap is given back

    const qulonglong shorti = XK_Cyrillic_shorti;
    QTest::newRow("us,ru") << "us,ru"
                           << ","
                           << "" << 0 << 1 << "layout:     us,ru\n"
                           << QStringList{"English (US)", "Russian"} << shorti << "layout:     us,ru\n";
    QTest::newRow("ru,us") << "ru,us"
                           << ","
                           << "" << 1 << 0 << "layout:     ru,us\n"
                           << QStringList{"Russian", "English (US)"} << shorti << "layout:     ru,us\n";
    QTest::newRow("us,de,ru") << "us,de,ru"
                              << ",,"
                              << "" << 1 << 2 << "layout:     us,de,ru\n"
                              << QStringList{"English (US)", "German", "Russian"} << shorti
                              << "layout:     us,de,ru\n";
    // The Q key has to type я, not й: the user's own Russian variant is used as it stands.
    QTest::newRow("Russian variant") << "us,ru"
                                     << ",phonetic"
                                     << "" << 0 << 1 << "variant:    ,phonetic\n"
                                     << QStringList{"English (US)", "Russian (phonetic)"}
                                     << qulonglong(XK_Cyrillic_ya) << "variant:    ,phonetic\n";
    QTest::newRow("us: Russian added")
        << "us"
        << ""
        << "" << 0 << 1 << "layout:     us,ru\n"
        << QStringList{"English (US)", "Russian"} << shorti << "layout:     us\n";
    QTest::newRow("us,de: Russian added third")
        << "us,de"
        << ","
        << "" << 1 << 2 << "layout:     us,de,ru\n"
        << QStringList{"English (US)", "German", "Russian"} << shorti << "layout:     us,de\n";
    // Variants go by position, so the added Russian layout gets an empty third place after the
    // comma.
    QTest::newRow("variants kept") << "us,de"
                                   << "dvorak,nodeadkeys"
                                   << "" << 0 << 2 << "variant:    dvorak,nodeadkeys,\n"
                                   << QStringList{"English (Dvorak)", "German (no dead keys)", "Russian"}
                                   << shorti << "variant:    dvorak,nodeadkeys\n";
    // One variant for two layouts must be padded for German before Russian gets its place:
    // "dvorak" becomes "dvorak,,".
    QTest::newRow("first variant only")
        << "us,de"
        << "dvorak"
        << "" << 0 << 2 << "variant:    dvorak,,\n"
        << QStringList{"English (Dvorak)", "German", "Russian"} << shorti << "variant:    dvorak\n";
    QTest::newRow("options kept") << "de"
                                  << ""
                                  << "grp:alt_shift_toggle,ctrl:nocaps" << 0 << 1
                                  << "layout:     de,ru\noptions:    grp:alt_shift_toggle,ctrl:nocaps\n"
                                  << QStringList{"German", "Russian"} << shorti
                                  << "layout:     de\noptions:    grp:alt_shift_toggle,ctrl:nocaps\n";
    // XKB has room for four groups at most, so a fifth layout cannot be added; the group stays 0
    // and Q still types q.
    QTest::newRow("four groups: no room, untouched")
        << "us,de,fr,gb"
        << ",,,"
        << "" << 0 << 0 << "layout:     us,de,fr,gb\n"
        << QStringList{"English (US)", "German", "French", "English (UK)"} << qulonglong(XK_q)
        << "layout:     us,de,fr,gb\n";
}

void tst_SwitchKeyboard::locksRussianGroup()
{
    QFETCH(QString, layouts);
    QFETCH(QString, variants);
    QFETCH(QString, options);
    QFETCH(int, groupBefore);
    QFETCH(int, groupAfter);
    QFETCH(QString, query);
    QFETCH(QStringList, names);
    QFETCH(qulonglong, qKey);
    QFETCH(QString, queryBefore);
#ifndef CITYMAP_ADDS_LAYOUT
    // More names than layouts means that the row expects an added group: "us,de" has one comma, so
    // two layouts, against three names. The four-layout row has as many names as layouts and runs
    // in either build.
    if (names.size() > layouts.count(u',') + 1)
        QSKIP("built without libxkbfile: a missing Russian layout is not added");
#endif

    // setxkbmap adds options to those already set. The empty -option clears them first, so none is
    // left over from an earlier row or from the desktop.
    QVERIFY(setxkbmap({QStringLiteral("-rules"), QStringLiteral("evdev"), QStringLiteral("-layout"), layouts,
                       QStringLiteral("-variant"), variants, QStringLiteral("-option"), QString(),
                       QStringLiteral("-option"), options}));
    XkbLockGroup(m_display, XkbUseCoreKbd, unsigned(groupBefore));
    // XkbLockGroup only queues a request; XSync sends it and waits until the server has dealt with
    // it.
    XSync(m_display, False);
    QCOMPARE(lockedGroup(m_display), groupBefore);

    const QStringList namesBefore = groupNames(m_display);
    SwitchKeyboard keyboard;
    keyboard.SwitchToRussianLayout();

    QCOMPARE(lockedGroup(m_display), groupAfter);
    QCOMPARE(groupNames(m_display), names);
    // The names show which groups there are, this shows that the locked one really types Russian.
    QCOMPARE(qulonglong(qKeyIn(m_display, groupAfter)), qKey);
    const QString after = setxkbmap({QStringLiteral("-query")}).value_or(QString());
    QVERIFY2(after.contains(query), qPrintable(after));

    // The input goes to another program and comes back: the added group stays meanwhile.
    keyboard.giveBack();
    // Only the group goes back at this point; the next line checks that an added Russian group is
    // still in the keymap.
    QCOMPARE(lockedGroup(m_display), groupBefore);
    QCOMPARE(groupNames(m_display), names);
    keyboard.SwitchToRussianLayout();
    QCOMPARE(lockedGroup(m_display), groupAfter);

    // At exit the keymap is the user's again.
    keyboard.restore();
    // restore is called while the Russian group is locked, so it has to bring back both the group
    // and the keymap.
    QCOMPARE(lockedGroup(m_display), groupBefore);
    QCOMPARE(groupNames(m_display), namesBefore);
    const QString restored = setxkbmap({QStringLiteral("-query")}).value_or(QString());
    QVERIFY2(restored.contains(queryBefore), qPrintable(restored));
}

// A keymap that the rules names on the root window do not describe (compiled by hand, or the names
// missing or naming rules that are not there) is never replaced: the keyboard stays as it was.
void tst_SwitchKeyboard::keepsKeymapNotMadeFromRules_data()
{
    // Rules, model, layouts, variants, options; none at all for a missing property.
    QTest::addColumn<QStringList>("rulesNames");

    QTest::newRow("no rules names") << QStringList();
    // The keymap loaded by the test has the single group us, so these names disagree with it.
    QTest::newRow("names for two layouts") << QStringList{"evdev", "pc105", "us,de", "", ""};
    QTest::newRow("unknown rules") << QStringList{"no-such-rules", "pc105", "us", "", ""};
    QTest::newRow("no layout") << QStringList{"evdev", "pc105", "", "", ""};
}

void tst_SwitchKeyboard::keepsKeymapNotMadeFromRules()
{
    QFETCH(QStringList, rulesNames);

    // This has to come before the property is changed, because setxkbmap writes the property
    // itself.
    QVERIFY(setxkbmap({QStringLiteral("-rules"), QStringLiteral("evdev"), QStringLiteral("-layout"),
                       QStringLiteral("us"), QStringLiteral("-variant"), QString(), QStringLiteral("-option"),
                       QString()}));
    const Window root = DefaultRootWindow(m_display);
    const Atom property = XInternAtom(m_display, "_XKB_RULES_NAMES", False);
    if (rulesNames.isEmpty()) {
        XDeleteProperty(m_display, root, property);
    } else {
        // The property holds five strings, each ended by a nul: join puts one between them and the
        // last '\0' ends the fifth. The size passed below counts these nuls, so the value is not
        // cut at the first.
        const QByteArray value = rulesNames.join(QChar(0)).toLatin1() + '\0';
        XChangeProperty(m_display, root, property, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(value.constData()), int(value.size()));
    }
    XSync(m_display, False);

    SwitchKeyboard keyboard;
    keyboard.SwitchToRussianLayout();

    // Group, names and key are all checked, so neither a locked group nor a replaced keymap would
    // go unnoticed.
    QCOMPARE(lockedGroup(m_display), 0);
    QCOMPARE(groupNames(m_display), QStringList{QStringLiteral("English (US)")});
    QCOMPARE(qulonglong(qKeyIn(m_display, 0)), qulonglong(XK_q));
}

// What the user gets when typing afterwards: the keys Q, W, E pressed on the keyboard (XTest, as the
// server sees a real keyboard) in a line edit of this same program, whose keymap must follow the new one.
void tst_SwitchKeyboard::typesCyrillic_data()
{
    QTest::addColumn<QString>("layouts");
    QTest::addColumn<QString>("typed");

    QTest::newRow("us") << "us" << QStringLiteral("йцу");
    QTest::newRow("us,ru") << "us,ru" << QStringLiteral("йцу");
    QTest::newRow("ru,us") << "ru,us" << QStringLiteral("йцу");
    // Russian cannot be added to four groups, so the keys go on typing Latin letters.
    QTest::newRow("us,de,fr,gb: no room") << "us,de,fr,gb" << QStringLiteral("qwe");
}

void tst_SwitchKeyboard::typesCyrillic()
{
#ifndef CITYMAP_HAVE_XTEST
    QSKIP("built without the XTest library");
#else
    QFETCH(QString, layouts);
    QFETCH(QString, typed);
#ifndef CITYMAP_ADDS_LAYOUT
    if (!layouts.contains(QStringLiteral("ru")))
        QSKIP("built without libxkbfile: a missing Russian layout is not added");
#endif
    if (!hasXTest(m_display))
        QSKIP("the X server has no XTest");

    QVERIFY(setxkbmap({QStringLiteral("-rules"), QStringLiteral("evdev"), QStringLiteral("-layout"), layouts,
                       QStringLiteral("-variant"), QString(), QStringLiteral("-option"), QString()}));
    // The number of commas is the index of the last layout: 1 for "ru,us", which starts the test
    // in us and so needs a real switch to group 0.
    const int lastLayout = int(layouts.count(u','));
    XkbLockGroup(m_display, XkbUseCoreKbd, unsigned(lastLayout));
    XSync(m_display, False);

    QLineEdit edit;
    edit.show();
    edit.activateWindow();
    // The server sends the faked keys to the window that has the focus, so typing must not start
    // before the line edit has it.
    QVERIFY(QTest::qWaitForWindowActive(&edit));
    QVERIFY(edit.hasFocus());

    SwitchKeyboard keyboard;
    keyboard.SwitchToRussianLayout();

    // Q, W and E are <AD01> to <AD03>, keycodes 24 to 26.
    for (const unsigned keycode : {24u, 25u, 26u}) {
        // True presses the key and False releases it; a key left down would repeat.
        XTestFakeKeyEvent(m_display, keycode, True, CurrentTime);
        XTestFakeKeyEvent(m_display, keycode, False, CurrentTime);
    }
    XSync(m_display, False);
    // The keys come back as events on Qt's side, so the text is compared repeatedly while the
    // event loop runs.
    QTRY_COMPARE(edit.text(), typed);
#endif
}

// The program itself, run beside a window of this test, another X client: the group follows the input
// focus from one to the other, and at exit the group and the keymap are the user's own.
void tst_SwitchKeyboard::givesTheGroupBackToOtherPrograms_data()
{
    QTest::addColumn<QString>("layouts");
    QTest::addColumn<int>("groupBefore");
    QTest::addColumn<int>("russian");
    QTest::addColumn<QStringList>("namesWhileRunning");
    QTest::addColumn<int>("picked"); // the group the user picks in the other program

    // In this row and the next the pick equals groupBefore. The third starts from 1 and picks 0,
    // so it tells the user's new choice from the group remembered at the start.
    QTest::newRow("us,ru") << "us,ru" << 0 << 1 << QStringList{"English (US)", "Russian"} << 0;
    QTest::newRow("ru,us") << "ru,us" << 1 << 0 << QStringList{"Russian", "English (US)"} << 1;
    QTest::newRow("us,de from German: Russian added")
        << "us,de" << 1 << 2 << QStringList{"English (US)", "German", "Russian"} << 0;
}

void tst_SwitchKeyboard::givesTheGroupBackToOtherPrograms()
{
    QFETCH(QString, layouts);
    QFETCH(int, groupBefore);
    QFETCH(int, russian);
    QFETCH(QStringList, namesWhileRunning);
    QFETCH(int, picked);
#ifndef CITYMAP_ADDS_LAYOUT
    if (namesWhileRunning.size() > layouts.count(u',') + 1)
        QSKIP("built without libxkbfile: a missing Russian layout is not added");
#endif
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("xdotool is needed");

    QVERIFY(setxkbmap({QStringLiteral("-rules"), QStringLiteral("evdev"), QStringLiteral("-layout"), layouts,
                       QStringLiteral("-variant"), QString(), QStringLiteral("-option"), QString()}));
    const QStringList namesBefore = groupNames(m_display);
    XkbLockGroup(m_display, XkbUseCoreKbd, unsigned(groupBefore));
    XSync(m_display, False);

    // Belongs to this process, so for the program under test it is a window of another X client.
    QWidget other;
    other.setWindowTitle(QStringLiteral("another program"));
    other.resize(200, 100);
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    const QString otherId = QString::number(other.winId());

    // Declared before the program so that it is destroyed after it: the directory is still there
    // while the ProgramWindow object is cleaned up.
    QTemporaryDir config;
    ProgramWindow program;
    const QString id = program.start(QStringLiteral(CITYMAP_PROGRAM), config.path());
    QVERIFY(!id.isEmpty());
    // With --sync xdotool returns once the window has the focus. The program reacts to that in its
    // own time, which is why the group is awaited with QTRY_COMPARE after each change of focus.
    const auto focus = [](const QString &window) {
        ProgramWindow::xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    };
    focus(id);
    QTRY_COMPARE(lockedGroup(m_display), russian);
    // No waiting is needed here: an added Russian group must be in the keymap before it can be
    // locked.
    QCOMPARE(groupNames(m_display), namesWhileRunning);

    focus(otherId);
    QTRY_COMPARE(lockedGroup(m_display), groupBefore);
    focus(id);
    QTRY_COMPARE(lockedGroup(m_display), russian);
    // The user picks another group in the other program; that one comes back the next time.
    focus(otherId);
    // The program must have given the group back before the pick is made, or its late change would
    // overwrite the pick.
    QTRY_COMPARE(lockedGroup(m_display), groupBefore);
    XkbLockGroup(m_display, XkbUseCoreKbd, unsigned(picked));
    // xdotool has its own connection to the server, so the pick must have arrived there before the
    // focus moves.
    XSync(m_display, False);
    focus(id);
    QTRY_COMPARE(lockedGroup(m_display), russian);

    // The program is closed with its Russian group locked, so the group and the names compared
    // below come from its clean-up at exit, which waitForExit lets finish first.
    ProgramWindow::askToClose(id);
    program.waitForExit();
    QCOMPARE(lockedGroup(m_display), picked);
    QCOMPARE(groupNames(m_display), namesBefore);
}

// Unlike a test without windows, this one needs the full application object for its QLineEdit and
// QWidget.
QTEST_MAIN(tst_SwitchKeyboard)
#include "tst_switchkeyboard.moc"
