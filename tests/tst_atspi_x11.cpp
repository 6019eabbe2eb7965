/*
 * Runs the built program against a private session bus and the accessibility bus launched on it,
 * then reads and drives its window mostly through blocking D-Bus calls. The set-up opens both
 * connections and starts the program. The first test walks the tree behind each unique bus name
 * until one proves to be the program, and stores that name; the second test depends on it and
 * skips when it is empty. The helpers build on one another: a single call function sends each
 * message, and the readers above it turn an error reply into an empty, invalid or false value, so
 * a node that goes away during a walk does not stop the test.
 */
#include "samplelines.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "programwindow.h"

namespace {

/// One node of an AT-SPI tree: the bus name of its application and its object path.
struct AccessibleRef
{
    // The two fields mirror the D-Bus struct (so), a string followed by an object path, which
    // AT-SPI uses for object references.
    QString service;
    QDBusObjectPath path;
};

// Writes the pair as one struct. Without beginStructure and endStructure the two values would go
// out as separate arguments, and the signature would no longer be (so).
QDBusArgument &operator<<(QDBusArgument &argument, const AccessibleRef &ref)
{
    argument.beginStructure();
    argument << ref.service << ref.path;
    argument.endStructure();
    return argument;
}

// Reads the fields in the order in which they are written above; the two operators have to change
// together. qdbus_cast runs this for each element when it unpacks a list of references.
const QDBusArgument &operator>>(const QDBusArgument &argument, AccessibleRef &ref)
{
    argument.beginStructure();
    argument >> ref.service >> ref.path;
    argument.endStructure();
    return argument;
}

} // namespace

// Has to stand at global scope, outside the unnamed namespace, and ahead of the
// qDBusRegisterMetaType calls that need the type.
Q_DECLARE_METATYPE(AccessibleRef)

/// The program as a screen reader reads it: the AT-SPI tree on an accessibility bus of the test's own
/// session bus, with the program's window on the test's X server.
class tst_AtSpi : public QObject
{
    Q_OBJECT

private:
    // What the tests compare about a node. A role or name that could not be read stays empty and
    // so matches none of the expected texts.
    struct Node
    {
        QString role;
        QString name;
        AccessibleRef ref;
    };

    // Waits at most 5 seconds for the answer. A timeout or a failure comes back as a message of
    // another type than ReplyMessage, which is why the callers check the type before they touch
    // the arguments.
    QDBusMessage call(const AccessibleRef &ref, const QString &interface, const QString &method,
                      const QVariantList &arguments = {}) const
    {
        QDBusMessage message =
            QDBusMessage::createMethodCall(ref.service, ref.path.path(), interface, method);
        message.setArguments(arguments);
        return m_a11y.call(message, QDBus::Block, 5000);
    }
    // An error reply gives an empty list, so a node that has just vanished is treated as one
    // without children.
    QList<AccessibleRef> children(const AccessibleRef &ref) const
    {
        const QDBusMessage reply =
            call(ref, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetChildren"));
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        // The array of structs arrives as a QDBusArgument, which qdbus_cast unpacks with the
        // operator>> above.
        return qdbus_cast<QList<AccessibleRef>>(reply.arguments().first());
    }
    // Costs two round trips, one for the role and one for the name; with the children a full walk
    // makes up to three calls per node.
    Node node(const AccessibleRef &ref) const
    {
        Node n;
        n.ref = ref;
        const QDBusMessage role =
            call(ref, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetRoleName"));
        if (role.type() == QDBusMessage::ReplyMessage && !role.arguments().isEmpty())
            n.role = role.arguments().first().toString();
        const QDBusMessage name =
            call(ref, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                 {QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("Name")});
        // Properties.Get wraps its result in a variant, so the text has to be taken out of a
        // QDBusVariant first.
        if (name.type() == QDBusMessage::ReplyMessage && !name.arguments().isEmpty())
            n.name = name.arguments().first().value<QDBusVariant>().variant().toString();
        return n;
    }
    /// Every node under the application `service`, breadth first.
    QList<Node> tree(const QString &service) const
    {
        // The application's root node, at AT-SPI's fixed path, goes in first. Callers rely on this
        // when they test first() for the application's role and name.
        QList<Node> nodes;
        QList<AccessibleRef> queue{
            {service, QDBusObjectPath(QStringLiteral("/org/a11y/atspi/accessible/root"))}};
        // The queue grows while it is walked, hence the index instead of an iterator. The limit of
        // 3000 nodes ends the walk even if the tree is huge or leads back into itself.
        for (qsizetype i = 0; i < queue.size() && i < 3000; ++i) {
            nodes << node(queue[i]);
            // A grid's thousands of cells are not walked.
            if (nodes.last().role == QLatin1String("table"))
                continue;
            // children() has returned a list of its own before the queue grows, so the reference
            // to queue[i] is not used after a reallocation.
            for (const AccessibleRef &child : children(queue[i])) {
                if (child.service == service && child.path.path() != QLatin1String("/org/a11y/atspi/null"))
                    queue << child;
            }
        }
        return nodes;
    }

    /// A property of `interface` on `ref`, or an invalid value.
    QVariant property(const AccessibleRef &ref, const QString &interface, const QString &name) const
    {
        const QDBusMessage reply = call(ref, QStringLiteral("org.freedesktop.DBus.Properties"),
                                        QStringLiteral("Get"), {interface, name});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return QVariant();
        return reply.arguments().first().value<QDBusVariant>().variant();
    }
    /// Where every scroll bar in the window stands.
    QList<double> scrollBarValues() const
    {
        // The values come in tree order, so two lists can be compared as long as the window keeps
        // the same bars. Needs m_service, and walks the whole tree anew on each call.
        QList<double> values;
        for (const Node &n : tree(m_service)) {
            if (n.role == QLatin1String("scroll bar"))
                values << property(n.ref, QStringLiteral("org.a11y.atspi.Value"),
                                   QStringLiteral("CurrentValue"))
                              .toDouble();
        }
        return values;
    }
    /// Does the action named `name` (as Qt names them: "Press", "Toggle") on `ref`; false when it has none.
    bool doAction(const AccessibleRef &ref, const QString &name) const
    {
        const QString action = QStringLiteral("org.a11y.atspi.Action");
        const int count = property(ref, action, QStringLiteral("NActions")).toInt();
        for (int i = 0; i < count; ++i) {
            // DoAction takes an index, not a name, so the position is looked up by asking for each
            // action's name in turn. Case is ignored in the comparison.
            const QDBusMessage reply = call(ref, action, QStringLiteral("GetName"), {i});
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
                reply.arguments().first().toString().compare(name, Qt::CaseInsensitive) == 0) {
                const QDBusMessage done = call(ref, action, QStringLiteral("DoAction"), {i});
                // True says that the call was answered. Whether the action had its effect is for
                // the caller to wait for, through isChecked() or scrollBarValues().
                return done.type() == QDBusMessage::ReplyMessage;
            }
        }
        return false;
    }
    bool isChecked(const AccessibleRef &ref) const
    {
        constexpr uint Checked = 4; // ATSPI_STATE_CHECKED
        const QDBusMessage reply =
            call(ref, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetState"));
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return false;
        // The state set comes as 32-bit words, the lowest states in the first. State 4 is
        // therefore bit 4 of that word, tested with the mask 1 << 4 = 16.
        const QList<uint> words = qdbus_cast<QList<uint>>(reply.arguments().first());
        return !words.isEmpty() && (words.first() & (1u << Checked));
    }

    QTemporaryDir m_dir;
    // The program's unique bus name; empty until the first test has found it.
    QString m_service;
    QProcess m_sessionBus;
    // QDBusConnection has no default constructor; an empty name gives a disconnected object that
    // initTestCase() replaces.
    QDBusConnection m_a11y{QString()};
    ProgramWindow m_program;

private slots:
    void initTestCase()
    {
        // Both the struct and its list have to be registered before the first GetChildren reply is
        // unpacked.
        qDBusRegisterMetaType<AccessibleRef>();
        qDBusRegisterMetaType<QList<AccessibleRef>>();
        if (!x11Display())
            QSKIP("needs an X server");
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            QSKIP("no session bus can start: dbus-daemon is not installed");
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            QSKIP("xdotool is needed");
        QVERIFY(m_dir.isValid());
        // With --nofork the daemon stays this QProcess's own child, so that terminate() reaches it
        // at the end; --print-address=1 writes the bus address to standard output.
        m_sessionBus.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                    QStringLiteral("--print-address=1")});
        QVERIFY(m_sessionBus.waitForStarted());
        // Waits for a complete line, so the address cannot be read cut short.
        QTRY_VERIFY_WITH_TIMEOUT(m_sessionBus.canReadLine(), 10000);
        const QString sessionAddress = QString::fromUtf8(m_sessionBus.readLine()).trimmed();
        // The names "session" and "a11y" are the keys by which cleanupTestCase() closes these
        // connections.
        QDBusConnection session = QDBusConnection::connectToBus(sessionAddress, QStringLiteral("session"));
        QVERIFY(session.isConnected());
        // The accessibility bus, started on demand by at-spi2-core's launcher.
        const QDBusReply<QString> a11yAddress = session.call(
            QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                           QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")),
            QDBus::Block, 20000);
        // An error reply and an empty address both mean that the machine offers no accessibility
        // bus, which skips the tests instead of failing them.
        if (!a11yAddress.isValid() || a11yAddress.value().isEmpty())
            QSKIP(qPrintable(QStringLiteral("the accessibility bus does not start (at-spi2-core): %1")
                                 .arg(a11yAddress.error().message())));
        m_a11y = QDBusConnection::connectToBus(a11yAddress.value(), QStringLiteral("a11y"));
        QVERIFY(m_a11y.isConnected());

        auto environment = QProcessEnvironment::systemEnvironment();
        // Keeps the user's own configuration folder out of the run.
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), sessionAddress);
        // Qt otherwise turns its accessibility bridge on only when assistive technology is
        // reported as active, which nobody does on this fresh bus.
        environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        // An inherited address could lead the program to the desktop's accessibility bus instead
        // of the one started here.
        environment.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
        QVERIFY(!m_program.startIn(QStringLiteral(CITYMAP_PROGRAM), environment).isEmpty());
    }

    void cleanupTestCase()
    {
        // The window is asked to close first so that the program can end by itself; kill() comes
        // after that wait. The buses go last, since the program is connected to them.
        if (const QString id = ProgramWindow::shownWindow(ProgramWindow::mainTitle()); !id.isEmpty())
            ProgramWindow::askToClose(id);
        if (m_program.running())
            m_program.waitForExit();
        m_program.kill();
        // A connection is closed only once the last object referring to it is gone, so the member
        // lets go before disconnectFromBus().
        m_a11y = QDBusConnection(QString());
        QDBusConnection::disconnectFromBus(QStringLiteral("a11y"));
        QDBusConnection::disconnectFromBus(QStringLiteral("session"));
        // No daemon runs when the set-up stopped before starting it.
        if (m_sessionBus.state() != QProcess::NotRunning) {
            m_sessionBus.terminate();
            m_sessionBus.waitForFinished(-1);
        }
    }

    void treeNamesTheMenuItemsAndTheSearchBox()
    {
        // The program's node among the applications on the bus.
        QList<Node> nodes;
        // The program needs time to join the bus and fill its tree, so the search is repeated for
        // up to 20 seconds.
        QVERIFY(QTest::qWaitFor(
            [&] {
                for (const QString &name : m_a11y.interface()->registeredServiceNames().value()) {
                    // Names beginning with a colon are unique names, one per connection.
                    // References to children carry the unique name too, so tree() started from a
                    // well-known name would drop them as another service's.
                    if (!name.startsWith(u':'))
                        continue;
                    const QList<Node> candidate = tree(name);
                    // A root that has no children yet is passed over, which is what size() > 1 is
                    // for.
                    if (!candidate.isEmpty() && candidate.first().role == QLatin1String("application") &&
                        candidate.first().name == QLatin1String("citymap") && candidate.size() > 1) {
                        nodes = candidate;
                        m_service = name;
                        return true;
                    }
                }
                return false;
            },
            20000));

        QStringList menuItems;
        bool searchBoxNamed = false;
        bool gridNamed = false;
        int labels = 0;
        for (const Node &n : std::as_const(nodes)) {
            if (n.role == QLatin1String("menu item"))
                menuItems << n.name;
            if ((n.role == QLatin1String("text") || n.role == QLatin1String("entry")) &&
                n.name == QStringLiteral("Название улицы"))
                searchBoxNamed = true;
            if (n.role == QLatin1String("label"))
                ++labels;
            if (n.role == QLatin1String("table") && n.name == QStringLiteral("Список улиц"))
                gridNamed = true;
        }
        // The sample city's 28 sheets; a build on a map of its own lists that map's.
        QStringList expected{QStringLiteral("Навигация"), QStringLiteral(" ")};
        for (int sheet = 1; sheet <= 28; ++sheet)
            expected << QString::number(sheet);
        // The full list has 30 entries: the menu's title, the blank item, then 1 to 28. On another
        // map only the first three are compared: the title, the blank item and "1".
        if (SampleLines::BuiltIn)
            QCOMPARE(menuItems, expected);
        else
            QCOMPARE(menuItems.mid(0, 3), expected.mid(0, 3));
        QVERIFY(searchBoxNamed);
        QVERIFY(gridNamed);
        // "Название улицы" before the search box, and the street's caption.
        QCOMPARE(labels, 2);
    }

    // Street 2, "1 Мая ул.", lies at 14 В-4 and 30 А-2. Its name goes into the search box through the
    // screen reader's editable text and Enter opens it; then each button's action moves the view to its
    // cell, as a click on it does.
    void linkButtonsOpenTheirCells()
    {
        SKIP_UNLESS_BUILT_ON_SAMPLE();
        if (m_service.isEmpty())
            QSKIP("the program's tree was not found");
        // An empty service marks the box as not found.
        AccessibleRef search;
        for (const Node &n : tree(m_service)) {
            if ((n.role == QLatin1String("text") || n.role == QLatin1String("entry")) &&
                n.name == QStringLiteral("Название улицы"))
                search = n.ref;
        }
        QVERIFY(!search.service.isEmpty());
        const QDBusMessage typed = call(search, QStringLiteral("org.a11y.atspi.EditableText"),
                                        QStringLiteral("SetTextContents"), {QStringLiteral("1 Мая ул")});
        QCOMPARE(typed.type(), QDBusMessage::ReplyMessage);
        const QString window = ProgramWindow::shownWindow(ProgramWindow::mainTitle());
        QVERIFY(!window.isEmpty());
        // xdotool sends the key to whichever window has the focus; --sync waits until the focus
        // has arrived.
        ProgramWindow::xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
        ProgramWindow::xdotool({QStringLiteral("key"), QStringLiteral("Return")});

        // Returns an empty reference while the button is not there yet, so it can be polled. The
        // role only has to contain "button", since the exact wording is not what is tested.
        const auto button = [this](const QString &caption) {
            for (const Node &n : tree(m_service)) {
                if (n.name == caption && n.role.contains(QLatin1String("button")))
                    return n.ref;
            }
            return AccessibleRef();
        };
        AccessibleRef first;
        AccessibleRef second;
        // The macro evaluates its condition repeatedly, and each try assigns both references
        // afresh; the pair from the successful try is used below.
        QTRY_VERIFY_WITH_TIMEOUT(!(first = button(QStringLiteral("14 В-4"))).service.isEmpty() &&
                                     !(second = button(QStringLiteral("30 А-2"))).service.isEmpty(),
                                 20000);
        QTRY_VERIFY_WITH_TIMEOUT(isChecked(first), 10000);
        // The view's position at the first cell, against which the return is measured at the end.
        const QList<double> atFirst = scrollBarValues();

        QVERIFY(doAction(second, QStringLiteral("Toggle")));
        QTRY_VERIFY_WITH_TIMEOUT(isChecked(second), 10000);
        // The view is polled separately from the button, because the checked state may show before
        // the scroll bars have moved.
        QTRY_VERIFY_WITH_TIMEOUT(scrollBarValues() != atFirst, 10000);
        QVERIFY(!isChecked(first));

        QVERIFY(doAction(first, QStringLiteral("Press")));
        QTRY_VERIFY_WITH_TIMEOUT(isChecked(first), 10000);
        // Pressing the first button has to bring back the very same scroll positions, not merely
        // move the view again.
        QTRY_COMPARE_WITH_TIMEOUT(scrollBarValues(), atFirst, 10000);
    }
};

QTEST_MAIN(tst_AtSpi)
#include "tst_atspi_x11.moc"
