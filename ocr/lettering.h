#pragma once

#include <QImage>
#include <QList>
#include <QPointF>
#include <QRect>

#include <functional>

/// One piece of lettering found on a sheet: where it is, the angle its lines run at (degrees counter-
/// clockwise on the sheet, in (-90, 90]), and its ink alone, turned upright and scaled for reading.
struct Lettering
{
    QRect box;      ///< axis-aligned, in sheet pixels
    QPointF centre; ///< of its ink, in sheet pixels
    double angle = 0;
    int lines = 1;  ///< lines of text, as the ink's thickness across them says
    double length = 0;    ///< of its ink along its lines, in sheet pixels
    double thickness = 0; ///< of its ink across its lines, in sheet pixels
    QImage upright; ///< Format_Grayscale8, dark text on white
    /// Draws it again darker and from a wider edge around its ink, for a thin face left grey by a blur;
    /// drawn only when asked for, since most pieces read well at once.
    std::function<QImage()> faint;
    /// Draws its line on beyond both ends, from all the lettering there: a type printed apart from its
    /// name, or touching another name at a corner. Empty for a piece of several lines.
    std::function<QImage()> extended;
};

/// Finds the lettering on a sheet at any angle. Dark ink is told from the lighter streets, houses and
/// grid by its lightness; long strokes (lines through the lettering, frames) are taken out; the glyphs
/// left are joined into words by their distance and words into pieces along their lines, and each
/// piece's angle is the main axis of its ink. A second look finds faint lettering (grey, without colour)
/// away from what the first found and read. Each piece is then drawn upright from its own ink only, so that
/// nothing around it reaches the reader.
namespace LetteringFinder {

/// Lightness below which a pixel is ink.
constexpr int InkLevel = 120;
/// Colour (the spread of a pixel's channels) from which a pixel is coloured, and the lightness below which
/// a coloured pixel is ink: black ink, even blurred into tinted paper, has less colour.
constexpr int LineChroma = 20;
constexpr int ColouredInkLevel = 90;
/// Colour up to which a pixel is nearly grey: black ink blurred into tinted paper.
constexpr int TintChroma = 12;
/// Lightness below which a pixel next to ink is ink too: the soft edge of a thin or blurred stroke.
constexpr int EdgeLevel = 160;
/// Lightness below which a pixel without colour is ink: black lettering blurred or thin stays grey, while
/// the line work around it (street casings, outlines, the grid) has a colour.
constexpr int GreyInkLevel = 170;
constexpr int GreyChroma = 6;
/// Lightness below which grey ink is as sure as dark ink, when faint lettering is looked for.
constexpr int GreySeedLevel = 165;
/// Lightness below which a pixel without colour is ink, when faint lettering is looked for.
constexpr int FaintInkLevel = 200;
/// How far from the lettering found first faint lettering is looked for, in pixels.
constexpr int FaintMargin = 6;
/// The height the reader gets a line of text at, in pixels (its glyphs at four fifths of it).
constexpr int ReadHeight = 32;

/// Calls `read` with each piece of lettering found on `sheet`, those of the first look and then the faint
/// ones; `read` says whether the piece read as a street.
void find(const QImage &sheet, const std::function<bool(const Lettering &)> &read);

/// `lettering` turned half a turn, for a piece whose reading direction its axis cannot tell (a vertical
/// one may read up or down).
QImage turnedOver(const Lettering &lettering);
QImage turnedOver(const QImage &upright);

} // namespace LetteringFinder
