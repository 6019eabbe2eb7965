#pragma once

#include <QFrame>

class QPainter;

/// Qt's shaded panel along the edges of `r`, raised or sunken in `palette`'s Light and Dark, one pixel
/// wide at 100 % and whole device pixels on the outermost pixels of `r` at any scale.
void drawShadePanel(QPainter &painter, const QRect &r, const QPalette &palette, bool sunken);

/// Qt's plain frame along the edges of `r` in `color`, drawn as drawShadePanel() draws.
void drawPlainRect(QPainter &painter, const QRect &r, const QColor &color);

/// A bevelled panel: an optional outer bevel, a border, an optional inner bevel, and a caption drawn
/// centred in what is left; the bevels are drawShadePanel()'s. Its contents margins are the bevels
/// and the border, so a layout set on it gives the children the panel's client area.
class Panel : public QFrame
{
    Q_OBJECT
public:
    enum class Bevel { None, Raised, Lowered };

    explicit Panel(QWidget *parent = nullptr);

    void setBevels(Bevel outer, Bevel inner, int borderWidth = 0);
    Bevel bevelOuter() const { return m_outer; }
    Bevel bevelInner() const { return m_inner; }
    int borderWidth() const { return m_borderWidth; }

    QString caption() const { return m_caption; }
    void setCaption(const QString &caption);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void updateMargins();

    Bevel m_outer = Bevel::Raised;
    Bevel m_inner = Bevel::None;
    int m_borderWidth = 0;
    QString m_caption;
};
