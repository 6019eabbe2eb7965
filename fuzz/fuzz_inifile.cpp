// Arbitrary bytes as the placement file: read, changed and written back with the profile rules, and
// a window placed from it, shown, saved and placed again.
#include "citymaperror.h"
#include "formplacement.h"
#include "fuzzcheck.h"
#include "inifile.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace {

const QString Section = QStringLiteral("TfMain");

QString iniFileName()
{
    static QTemporaryDir folder;
    return folder.filePath(QStringLiteral("citymap.INI"));
}

void writeFile(const QString &fileName, QByteArrayView bytes)
{
    QFile file(fileName);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(file.write(bytes.data(), bytes.size()) == bytes.size());
}

QByteArray readFile(const QString &fileName)
{
    QFile file(fileName);
    FUZZ_CHECK(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// The file as IniFile reads it; load() itself runs inside the placement.
IniFile fromBytes(const QByteArray &bytes)
{
    IniFile ini(iniFileName());
    ini.setBytes(bytes);
    return ini;
}

// The keys the placement reads and writes, and keys of others that must survive its writes.
struct Probe
{
    QString section;
    QString key;
};
const Probe Probes[] = {{Section, QStringLiteral("NormPos")},
                        {Section, QStringLiteral("ShowCmd")},
                        {Section, QStringLiteral("Visible")},
                        {Section, QStringLiteral("Foreign")},
                        {QStringLiteral("Foreign"), QStringLiteral("Key")}};

void checkProfileRules(const QByteArray &bytes)
{
    IniFile ini = fromBytes(bytes);
    FUZZ_CHECK(ini.isDamaged() == bytes.contains('\0'));

    // What is written reads back as the same file.
    const IniFile reread = fromBytes(ini.toBytes());
    FUZZ_CHECK(!reread.isDamaged());
    FUZZ_CHECK(reread.toBytes() == ini.toBytes());
    if (!ini.isDamaged()) {
        for (const Probe &p : Probes)
            FUZZ_CHECK(reread.value(p.section, p.key) == ini.value(p.section, p.key));
    }

    // A key set reads back, and no other key changes.
    const std::optional<QString> normPos = ini.value(Section, QStringLiteral("NormPos"));
    const std::optional<QString> foreign = ini.value(QStringLiteral("Foreign"), QStringLiteral("Key"));
    ini.setValue(Section, QStringLiteral("Visible"), QStringLiteral("1"));
    FUZZ_CHECK(ini.value(Section, QStringLiteral("visible")) == QStringLiteral("1"));
    FUZZ_CHECK(ini.value(Section, QStringLiteral("NormPos")) == normPos);
    FUZZ_CHECK(ini.value(QStringLiteral("Foreign"), QStringLiteral("Key")) == foreign);

    ini.save();
    FUZZ_CHECK(readFile(iniFileName()) == ini.toBytes());
}

void checkPlacement(const QByteArray &bytes)
{
    const QString fileName = iniFileName();
    writeFile(fileName, bytes);
    const IniFile before = fromBytes(bytes);

    auto form = std::make_unique<QWidget>();
    auto placement = std::make_unique<FormPlacement>(form.get(), fileName);
    try {
        placement->restore();
    } catch (const CitymapError &e) {
        FUZZ_CHECK(before.isDamaged());
        FUZZ_CHECK(e.message().endsWith(QStringLiteral("повреждён")));
        return;
    }
    FUZZ_CHECK(!before.isDamaged());
    // A window larger than the screens keeps its stored size (regressions/inifile-oversized-window.ini);
    // showing it would spend the run painting gigabytes.
    if (!QRect(QPoint(), QGuiApplication::primaryScreen()->virtualSize())
             .contains(QRect(QPoint(), form->size())))
        return;
    form->show();
    QCoreApplication::processEvents();
    placement->saveAtClose();

    const IniFile after = fromBytes(readFile(fileName));
    FUZZ_CHECK(!after.isDamaged());
    FUZZ_CHECK(after.value(Section, QStringLiteral("Visible")) == QStringLiteral("0"));
    for (const Probe &p : Probes) {
        if (p.section != Section || p.key == QStringLiteral("Foreign"))
            FUZZ_CHECK(after.value(p.section, p.key) == before.value(p.section, p.key));
    }

    // The saved placement puts a new window where the old one was.
    const bool normal = !(form->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized));
    const QRect frame = form->frameGeometry();
    placement.reset();
    form.reset();
    auto again = std::make_unique<QWidget>();
    FormPlacement placementAgain(again.get(), fileName);
    placementAgain.restore();
    if (normal)
        FUZZ_CHECK(again->frameGeometry() == frame);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Every save syncs the file to disk; a RAM file system makes that free.
    if (QFileInfo(QStringLiteral("/dev/shm")).isWritable())
        qputenv("TMPDIR", "/dev/shm");
    static int argc = 1;
    static char name[] = "fuzz_inifile";
    static char *argv[] = {name, nullptr};
    // Never destroyed: at exit it would outlive the statics of Qt it needs.
    new QApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    checkPlacement(bytes);
    checkProfileRules(bytes);
    return 0;
}
