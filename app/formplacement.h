#pragma once

#include "framefit.h"

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

class IniFile;

/// Keeps a top-level window's position, size and state from one run to the next in an INI file
/// section: FormVersion, Flags, ShowCmd, PixelsPerInch, MinMaxPos, NormPos, Visible, the two positions
/// also under a key suffixed with the primary screen's size in device pixels, e.g. "NormPos(1280x1024)".
/// PixelsPerInch and the positions are in device pixels too, so PixelsPerInch changes with a scale set
/// through QT_SCALE_FACTOR as with the screen's resolution, and either change restores the state only.
///
/// NormPos is the window's outer frame in its normal state as left, top, right, bottom, with right =
/// left + width (the exclusive edge, as Windows writes rectangles). restore() brings the frame there with
/// a FrameFit, which the filter keeps informed until the window is first on the screen; a frame larger
/// than the screen's available area is shrunk to fit it.
///
/// Where the window system never reports the window's position (Wayland) nothing is saved, so the file
/// keeps the placement last saved on X.
///
/// Use: construct it with the window before the window is shown; call restore() once, just before the
/// window first becomes visible (i.e. right before show()), and show its error through the error display,
/// then show the window anyway; call saveAtClose() when the window is asked to close and agrees; call
/// saveAtDestroy() from the window's destructor (the destructor does it too, so holding this as a member
/// of the window is enough). The object watches the form with an event filter to learn whether it was
/// ever shown and to follow its normal frame.
class FormPlacement : public QObject
{
    Q_OBJECT
public:
    FormPlacement(QWidget *form, QString iniFileName, QString section = QStringLiteral("TfMain"));
    ~FormPlacement() override;

    /// In $XDG_CONFIG_HOME (default ~/.config), named after the running executable's file:
    /// iniFileNameFor(QCoreApplication::applicationFilePath()).
    static QString defaultIniFileName();
    /// The executable's file name with its extension (from the last ".") replaced by ".INI", or ".INI"
    /// appended when it has none: "citymap" gives "citymap.INI", "CityMap.Viewer" "CityMap.INI".
    static QString iniFileNameFor(const QString &executablePath);

    const QString &iniFileName() const { return m_iniFileName; }

    /// Applies the stored placement to the form. Without the section or its position keys nothing
    /// changes. Throws CitymapError when the file cannot be read or is damaged; the form is then left
    /// as it was.
    void restore();
    /// Brings the form's outer frame to `frame` as restore() does a stored one: for a form that has no
    /// stored placement.
    void fitFrame(const QRect &frame);
    /// Saves with Visible "0". Throws CitymapError("Не могу записать в <file>") when the write fails, and
    /// "Не могу прочитать <file>" when the file cannot be read and so is not written over. Does nothing
    /// if the form was never shown.
    void saveAtClose();
    /// Saves with Visible "1", unless the form was never shown or saveAtClose() completed. Never throws.
    void saveAtDestroy() noexcept;

    /// "Key(WxH)" with the primary screen's size in device pixels, the same at every scale.
    static QString screenSizeKey(const QString &key);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void save(bool visible);
    void writeTo(IniFile &ini, bool visible) const;
    QRect normalFrame() const;
    void minimizeOnceExposed(QEvent *event);

    QPointer<QWidget> m_form;
    QString m_iniFileName;
    QString m_section;
    bool m_shown = false;
    bool m_savedAtClose = false;
    bool m_savedAtDestroy = false;
    bool m_minimizeWhenShown = false;
    FrameFit m_frameFit;
    // The frame and its margins last seen while the form was in its normal state.
    QRect m_normalFrame;
    QMargins m_normalMargins;
};
