#pragma once

#include <QFrame>

class QPainter;

/// Paints a one-pixel bevel along the edges of `r`: the top and left lines in `topLeft`, then the
/// bottom and right lines in `bottomRight`, where 1-pixel pen lines would fall. Each line is a solid
/// fill: Qt's raster engine fills a rectangle a row at a time, where it draws a pen's line a pixel at
/// a time, or scaled by stroking its outline.
void drawBevel(QPainter &painter, const QRect &r, const QColor &topLeft, const QColor &bottomRight);

/// A bevelled panel: an optional outer bevel, a border, an optional inner bevel, and a caption drawn
/// centred in what is left. Its contents margins are the bevels and the border, so a layout set on it
/// gives the children the panel's client area.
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
