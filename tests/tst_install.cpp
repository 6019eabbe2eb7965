#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

/// Installing the build into a fresh prefix: the viewer and the check tool with the sample sheets in
/// the Pictures folder beside them, the desktop entry and its icon, and nothing the build alone needs.
class tst_Install : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void installedFiles_data();
    void installedFiles();
    void onlyTheProgramsInBin();
    void sheetsBesideTheViewer();
    void desktopEntry();
    void desktopEntryValidates();
    void icon();
    void installedCheckToolRuns();

private:
    QString installed(const QString &path) const { return m_prefix.filePath(path); }
    /// The keys of the [Desktop Entry] group, or an empty map when the file is not UTF-8 or lacks it.
    QHash<QString, QString> desktopKeys() const;

    QTemporaryDir m_prefix;
};

void tst_Install::initTestCase()
{
    QVERIFY(m_prefix.isValid());
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(CITYMAP_CMAKE),
                  {QStringLiteral("--install"), QStringLiteral(CITYMAP_BUILD_DIR), QStringLiteral("--prefix"),
                   m_prefix.path()});
    QVERIFY(install.waitForFinished(-1));
    QVERIFY2(install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0,
             install.readAll().constData());
}

void tst_Install::installedFiles_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("executable");
    QTest::newRow("viewer") << "bin/citymap" << true;
    QTest::newRow("check tool") << "bin/citymap-check" << true;
    QTest::newRow("desktop entry") << "share/applications/citymap.desktop" << false;
    QTest::newRow("icon") << "share/icons/hicolor/scalable/apps/citymap.svg" << false;
}

void tst_Install::installedFiles()
{
    QFETCH(QString, path);
    QFETCH(bool, executable);
    const QFileInfo file(installed(path));
    QVERIFY2(file.isFile(), qPrintable(path));
    QVERIFY(file.size() > 0);
    QCOMPARE(file.isExecutable(), executable);
}

void tst_Install::onlyTheProgramsInBin()
{
    // The sample city's generators run at build time only.
    QStringList entries =
        QDir(installed(QStringLiteral("bin"))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    entries.sort();
    QCOMPARE(entries, (QStringList{QStringLiteral("Pictures"), QStringLiteral("citymap"),
                                   QStringLiteral("citymap-check")}));
}

void tst_Install::sheetsBesideTheViewer()
{
    QStringList expected;
    for (int n = 1; n <= 30; ++n)
        expected << QString::asprintf("%02d.jpg", n);
    const QDir pictures(installed(QStringLiteral("bin/Pictures")));
    QCOMPARE(pictures.entryList(QDir::NoDotAndDotDot | QDir::AllEntries), expected);
    for (const QString &name : expected) {
        QImageReader sheet(pictures.filePath(name));
        QCOMPARE(sheet.format(), QByteArray("jpeg"));
        // Every sheet holds the whole grid: four columns of 410 from x 75, three rows of 370 from y 50.
        const QSize size = sheet.size();
        QVERIFY2(size.width() >= 75 + 4 * 410 && size.height() >= 50 + 3 * 370, qPrintable(name));
    }
}

QHash<QString, QString> tst_Install::desktopKeys() const
{
    QFile file(installed(QStringLiteral("share/applications/citymap.desktop")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(file.readAll());
    if (utf8.hasError())
        return {};
    QHash<QString, QString> keys;
    QString group;
    for (const QString &line : text.split(u'\n')) {
        if (line.startsWith(u'[')) {
            group = line;
        } else if (group == QStringLiteral("[Desktop Entry]") && line.contains(u'=') &&
                   !line.startsWith(u'#')) {
            keys.insert(line.section(u'=', 0, 0).trimmed(), line.section(u'=', 1).trimmed());
        }
    }
    return keys;
}

void tst_Install::desktopEntry()
{
    const QHash<QString, QString> keys = desktopKeys();
    QVERIFY2(!keys.isEmpty(), "no [Desktop Entry] group in UTF-8");
    QCOMPARE(keys.value(QStringLiteral("Type")), QStringLiteral("Application"));
    QCOMPARE(keys.value(QStringLiteral("Name")), QStringLiteral("Карта города Примерска"));
    QCOMPARE(keys.value(QStringLiteral("Terminal")), QStringLiteral("false"));
    // The entry starts the installed viewer once the prefix's bin is on the PATH, and names its icon.
    const QString program = keys.value(QStringLiteral("Exec")).section(u' ', 0, 0);
    QCOMPARE(QStandardPaths::findExecutable(program, {installed(QStringLiteral("bin"))}),
             installed(QStringLiteral("bin/citymap")));
    const QString icon = keys.value(QStringLiteral("Icon"));
    QVERIFY(
        QFileInfo::exists(installed(QStringLiteral("share/icons/hicolor/scalable/apps/%1.svg").arg(icon))));
    const QStringList categories = keys.value(QStringLiteral("Categories")).split(u';', Qt::SkipEmptyParts);
    QVERIFY(categories.contains(QStringLiteral("Education")));
    QVERIFY(categories.contains(QStringLiteral("Geography")));
}

void tst_Install::desktopEntryValidates()
{
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validator.isEmpty())
        QSKIP("desktop-file-validate (Debian package desktop-file-utils) is not installed");
    QProcess validate;
    validate.setProcessChannelMode(QProcess::MergedChannels);
    validate.start(validator, {installed(QStringLiteral("share/applications/citymap.desktop"))});
    QVERIFY(validate.waitForFinished(-1));
    const QByteArray output = validate.readAll();
    QVERIFY2(validate.exitCode() == 0 && output.isEmpty(), output.constData());
}

void tst_Install::icon()
{
    QFile file(installed(QStringLiteral("share/icons/hicolor/scalable/apps/citymap.svg")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QXmlStreamReader svg(&file);
    QVERIFY(svg.readNextStartElement());
    QCOMPARE(svg.name(), QStringLiteral("svg"));
    QCOMPARE(svg.namespaceUri(), QStringLiteral("http://www.w3.org/2000/svg"));
    // A scalable icon is drawn square.
    const QStringList box = svg.attributes().value(QStringLiteral("viewBox")).toString().split(u' ');
    QCOMPARE(box.size(), 4);
    QCOMPARE(box[2], box[3]);
    while (!svg.atEnd())
        svg.readNext();
    QVERIFY2(!svg.hasError(), qPrintable(svg.errorString()));
}

void tst_Install::installedCheckToolRuns()
{
    // Away from the build tree, the installed tool finds its libraries and checks the built-in gazetteer.
    QProcess check;
    check.setWorkingDirectory(QDir::rootPath());
    check.start(installed(QStringLiteral("bin/citymap-check")), {});
    QVERIFY(check.waitForFinished(-1));
    QVERIFY2(check.exitStatus() == QProcess::NormalExit && check.exitCode() == 0,
             check.readAllStandardError().constData());
    QVERIFY(!check.readAllStandardOutput().isEmpty());
}

QTEST_GUILESS_MAIN(tst_Install)
#include "tst_install.moc"
