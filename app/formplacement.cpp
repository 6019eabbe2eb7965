/*
 * Keeps a window's normal frame and its minimised or maximised state in an INI file between runs.
 * restore() reads them and applies them to the form. From then on eventFilter() notes the frame
 * whenever the form is shown in its normal state, so that a maximised or minimised form can still
 * save where it would return to. saveAtClose() writes the file, and the destructor does so if no
 * save at close succeeded. The file holds device pixels and the form uses Qt's, so frames are
 * converted on the way in and out.
 */
#include "formplacement.h"

#include "citymaperror.h"
#include "inifile.h"
#include "screenmetrics.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QWindow>

#include <array>

namespace {

// Windows' show commands, as the file stores them.
enum ShowCommand {
    ShowNormal = 1,
    ShowMinimized = 2,
    ShowMaximized = 3,
    ShowMinimize = 6,
    ShowMinNoActive = 7
};
// The window placement flag that says a minimised window was maximised.
constexpr int RestoreToMaximized = 2;

// X11 sizes are 16-bit; a stored size beyond that is damage, not a window.
constexpr qint64 MaxExtent = 32767;

constexpr Qt::WindowStates NotNormal = Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;

bool isNormal(const QWidget *form)
{
    return !(form->windowState() & NotNormal);
}

std::optional<int> toInt(const std::optional<QString> &text)
{
    // A missing value and an unreadable one both come out as nullopt, so callers treat them alike.
    if (!text)
        return std::nullopt;
    bool ok = false;
    const int value = text->toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// Up to four numbers separated by commas or blanks; a missing or unreadable one keeps its default.
std::array<int, 4> fourNumbers(const QString &text, const std::array<int, 4> &defaults)
{
    static const QRegularExpression separators(QStringLiteral("[, \t]+"));
    std::array<int, 4> numbers = defaults;
    // Empty parts are skipped and do not hold a place, but an unreadable word does: "10,,abc 40"
    // over the defaults 1, 2, 3, 4 gives 10, 2, 40, 4.
    const QStringList words = text.split(separators, Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < words.size() && i < 4; ++i) {
        bool ok = false;
        const int value = words[i].toInt(&ok);
        if (ok)
            numbers[size_t(i)] = value;
    }
    return numbers;
}

QString fourNumbersText(int a, int b, int c, int d)
{
    return QStringLiteral("%1,%2,%3,%4").arg(a).arg(b).arg(c).arg(d);
}

// A frame that lies wholly outside every screen keeps its size and moves onto the primary screen.
QRect ontoScreen(const QRect &frame)
{
    const auto screens = QGuiApplication::screens();
    for (const QScreen *screen : screens) {
        if (screen->geometry().intersects(frame))
            return frame;
    }
    const QScreen *primary = QGuiApplication::primaryScreen();
    if (!primary)
        return frame;
    const QRect area = primary->availableGeometry();
    // On an area from 0 with width 1920, a frame 800 wide at 2500 moves to 1920 - 800 = 1120. A
    // frame as wide as the area or wider goes to the left edge, which also keeps the limits of
    // qBound() in order.
    const int x = frame.width() >= area.width()
                      ? area.left()
                      : qBound(area.left(), frame.left(), area.left() + area.width() - frame.width());
    const int y = frame.height() >= area.height()
                      ? area.top()
                      : qBound(area.top(), frame.top(), area.top() + area.height() - frame.height());
    return QRect(QPoint(x, y), frame.size());
}

// The stored positions are in device pixels, the window's in Qt's pixels, which a scale set through
// QT_SCALE_FACTOR or QT_SCREEN_SCALE_FACTORS makes larger. Edges are scaled, so a frame keeps its
// exclusive right and bottom edges.
QRect scaledEdges(const QRect &r, qreal ratio)
{
    // At a ratio of 1.5, left 1 and width 3 have the edges 1 and 4, which become 2 and 6, so the
    // width is 4. The 1 taken off below is there because QRect's corner constructor takes the last
    // pixel inside, not the edge after it.
    const auto scaled = [ratio](int v) { return qRound(v * ratio); };
    return QRect(QPoint(scaled(r.left()), scaled(r.top())),
                 QPoint(scaled(r.left() + r.width()) - 1, scaled(r.top() + r.height()) - 1));
}

QRect toDevicePixels(const QRect &r)
{
    return scaledEdges(r, ScreenMetrics::pixelRatio());
}

QRect fromDevicePixels(const QRect &r)
{
    return scaledEdges(r, 1 / ScreenMetrics::pixelRatio());
}

} // namespace

FormPlacement::FormPlacement(QWidget *form, QString iniFileName, QString section)
    : m_form(form), m_iniFileName(std::move(iniFileName)), m_section(std::move(section)), m_frameFit(form)
{
    if (form)
        form->installEventFilter(this);
}

FormPlacement::~FormPlacement()
{
    saveAtDestroy();
}

QString FormPlacement::defaultIniFileName()
{
    QString folder = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative folder would depend on the working directory, so it is passed over just as an
    // empty one is.
    if (folder.isEmpty() || QDir::isRelativePath(folder))
        folder = QDir::homePath() + QStringLiteral("/.config");
    QString executable = QCoreApplication::applicationFilePath();
    if (executable.isEmpty())
        executable = QStringLiteral("citymap");
    return folder + u'/' + iniFileNameFor(executable);
}

QString FormPlacement::iniFileNameFor(const QString &executablePath)
{
    QString name = QFileInfo(executablePath).fileName();
    // Only the last extension goes: "city.map.bin" gives "city.map.INI", and a name without a dot
    // just gains ".INI".
    if (const qsizetype dot = name.lastIndexOf(u'.'); dot >= 0)
        name.truncate(dot);
    return name + QStringLiteral(".INI");
}

QString FormPlacement::screenSizeKey(const QString &key)
{
    // On a 1920 by 1080 screen "NormPos" becomes "NormPos(1920x1080)", so each screen size keeps a
    // placement of its own.
    const QSize size = ScreenMetrics::deviceSize();
    return QStringLiteral("%1(%2x%3)").arg(key).arg(size.width()).arg(size.height());
}

void FormPlacement::restore()
{
    if (!m_form)
        return;
    IniFile ini(m_iniFileName);
    ini.load();
    // This check comes before the form is touched, so a damaged file leaves the window as it was.
    if (ini.isDamaged())
        throw CitymapError(QStringLiteral("Файл %1 повреждён").arg(QDir::toNativeSeparators(m_iniFileName)));

    // The entry for the present screen size wins; the plain key is the fallback for a size not met
    // before.
    const auto position = [&](const QString &key) {
        auto value = ini.value(m_section, screenSizeKey(key));
        return value ? value : ini.value(m_section, key);
    };
    const std::optional<QString> normPos = position(QStringLiteral("NormPos"));
    if (!normPos && !position(QStringLiteral("MinMaxPos")))
        return;

    // Coordinates saved at another pixel density, or with none recorded, are not used; the show
    // state below is still applied.
    if (normPos && toInt(ini.value(m_section, QStringLiteral("PixelsPerInch"))) ==
                       ScreenMetrics::devicePixelsPerInch()) {
        const QRect current = m_form->frameGeometry();
        const auto [left, top, right, bottom] =
            fourNumbers(*normPos, {current.left(), current.top(), current.left() + current.width(),
                                   current.top() + current.height()});
        // The subtraction is done in 64 bits, since two extreme numbers from the file could
        // overflow an int.
        const qint64 width = qint64(right) - left;
        const qint64 height = qint64(bottom) - top;
        if (width > 0 && height > 0 && width <= MaxExtent && height <= MaxExtent) {
            // Conversion comes first because ontoScreen() compares the frame with screen geometry,
            // which is in Qt's pixels.
            const QRect frame = ontoScreen(fromDevicePixels(QRect(left, top, int(width), int(height))));
            // Kept so that normalFrame() has an answer if the form opens maximised and is closed
            // without ever having been normal.
            m_normalFrame = m_frameFit.start(frame);
        }
    }

    const int showCmd = toInt(ini.value(m_section, QStringLiteral("ShowCmd"))).value_or(ShowNormal);
    // Clears the minimised, maximised and full-screen bits but keeps others, such as the one for
    // the active window.
    const Qt::WindowStates normal = m_form->windowState() & ~NotNormal;
    switch (showCmd) {
    case ShowMaximized:
        m_form->setWindowState(normal | Qt::WindowMaximized);
        break;
    case ShowMinimized:
    case ShowMinimize:
    case ShowMinNoActive:
        m_form->setWindowState(normal);
        // A form already on the screen is minimised at once; for a hidden one the wish is stored
        // and minimizeOnceExposed() carries it out.
        if (m_form->isVisible())
            m_form->setWindowState(normal | Qt::WindowMinimized);
        else
            m_minimizeWhenShown = true;
        break;
    default:
        m_form->setWindowState(normal);
        break;
    }
}

void FormPlacement::fitFrame(const QRect &frame)
{
    m_frameFit.start(frame);
}

void FormPlacement::saveAtClose()
{
    // A form that was never shown has no placement worth storing, so the file stays untouched.
    if (!m_shown || !m_form)
        return;
    save(false);
    // Set only after save() returns: if it throws, saveAtDestroy() still makes its own attempt.
    m_savedAtClose = true;
}

void FormPlacement::saveAtDestroy() noexcept
{
    if (!m_shown || m_savedAtClose || m_savedAtDestroy || !m_form)
        return;
    // Set before the attempt, so a failed save is not tried a second time.
    m_savedAtDestroy = true;
    try {
        save(true);
    } catch (...) {
        // Nobody is left to show it: the window is going away.
    }
}

void FormPlacement::save(bool visible)
{
    // Wayland never says where the window is: the file keeps the placement X last gave it.
    if (!ScreenMetrics::reportsWindowPosition())
        return;
    IniFile ini(m_iniFileName);
    // A file that cannot be read is not written over, which would lose what it holds besides our
    // section: its error says why.
    ini.load();
    writeTo(ini, visible);
    ini.save();
}

void FormPlacement::writeTo(IniFile &ini, bool visible) const
{
    const Qt::WindowStates state = m_form->windowState();
    const bool minimized = state & Qt::WindowMinimized;
    const bool maximized = state & (Qt::WindowMaximized | Qt::WindowFullScreen);
    // Minimised takes precedence over maximised, and full screen is stored as maximised. A window
    // minimised from the maximised state gets ShowCmd 2 together with Flags 2, which keeps both
    // facts.
    const int showCmd = minimized ? ShowMinimized : maximized ? ShowMaximized : ShowNormal;
    const int flags = minimized && maximized ? RestoreToMaximized : 0;
    const QPoint maxPosition =
        maximized ? toDevicePixels(QRect(m_form->frameGeometry().topLeft(), QSize(1, 1))).topLeft()
                  : QPoint(-1, -1);
    const QString minMaxPos = fourNumbersText(-1, -1, maxPosition.x(), maxPosition.y());
    const QRect frame = toDevicePixels(normalFrame());
    // Right and bottom are stored as the edge just past the frame: left 100 and width 800 give
    // 900, where QRect::right() would say 899. restore() gets the width back by plain subtraction.
    const QString normPos = fourNumbersText(frame.left(), frame.top(), frame.left() + frame.width(),
                                            frame.top() + frame.height());

    // The two position values are written under both the plain key and the key for this screen
    // size, matching the lookup in restore().
    const auto set = [&](const QString &key, const QString &value) { ini.setValue(m_section, key, value); };
    set(QStringLiteral("FormVersion"), QStringLiteral("0"));
    set(QStringLiteral("Flags"), QString::number(flags));
    set(QStringLiteral("ShowCmd"), QString::number(showCmd));
    set(QStringLiteral("PixelsPerInch"), QString::number(ScreenMetrics::devicePixelsPerInch()));
    set(QStringLiteral("MinMaxPos"), minMaxPos);
    set(screenSizeKey(QStringLiteral("MinMaxPos")), minMaxPos);
    set(QStringLiteral("NormPos"), normPos);
    set(screenSizeKey(QStringLiteral("NormPos")), normPos);
    set(QStringLiteral("Visible"), visible ? QStringLiteral("1") : QStringLiteral("0"));
}

QRect FormPlacement::normalFrame() const
{
    // The sources go from best to weakest: the live frame, then the last one noted, then Qt's
    // normal geometry. That last one leaves out the window's border and title bar, so the noted
    // margins are added to it.
    if (isNormal(m_form))
        return m_form->frameGeometry();
    if (m_normalFrame.isValid())
        return m_normalFrame;
    QRect client = m_form->normalGeometry();
    if (client.isEmpty())
        client = m_form->geometry();
    return client.marginsAdded(m_normalMargins);
}

void FormPlacement::minimizeOnceExposed(QEvent *event)
{
    QWindow *window = m_form->windowHandle();
    if (event->type() != QEvent::Expose || !m_minimizeWhenShown || !window || !window->isExposed())
        return;
    // Cleared before the call is queued, so further expose events do not queue it again. Queuing
    // puts the change of state off until the expose event has been dealt with.
    m_minimizeWhenShown = false;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_form)
                m_form->setWindowState(m_form->windowState() | Qt::WindowMinimized);
        },
        Qt::QueuedConnection);
}

bool FormPlacement::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_form)
        return false;
    // The form's native window is watched too, because expose events go to it and not to the
    // widget. Each path returns false, so no event is withheld from its receiver.
    if (watched == m_form->windowHandle()) {
        if (event->type() == QEvent::Expose && m_form->windowHandle()->isExposed() && isNormal(m_form))
            m_frameFit.exposed();
        minimizeOnceExposed(event);
        return false;
    }
    if (watched != m_form)
        return false;
    switch (event->type()) {
    case QEvent::Show:
        m_shown = true;
        // The frame's fitting ends once the window is on the screen; a window to be minimised is shown in
        // the normal state first and minimised then.
        if (m_form->windowHandle())
            m_form->windowHandle()->installEventFilter(this);
        [[fallthrough]];
    case QEvent::Move:
    case QEvent::Resize:
        // Moves and resizes of a hidden form are passed over, and so are those in a minimised,
        // maximised or full-screen state; otherwise they would replace the normal frame that is to
        // be saved.
        if ((event->type() == QEvent::Show || m_form->isVisible()) && isNormal(m_form)) {
            m_frameFit.frameChanged();
            m_normalMargins = FrameFit::knownMargins(m_form);
            m_normalFrame = m_form->frameGeometry();
        }
        break;
    default:
        break;
    }
    return false;
}
