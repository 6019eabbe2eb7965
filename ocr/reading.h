#pragma once

#include <QList>
#include <QRect>
#include <QString>

/// One piece of lettering read on a sheet, and the streets it fits.
struct Reading
{
    enum class Status { Sure, OneOf, Unmatched };

    int sheet = 0;
    int row = 0;    ///< the cell's row index, А 0
    int column = 0; ///< the cell's column, from 1
    QRect box;      ///< axis-aligned, in sheet pixels
    double angle = 0;
    int confidence = 0; ///< the engine's, 0 to 100
    double score = 0;   ///< how well it fits its streets, 0 to 1
    Status status = Status::Unmatched;
    QList<int> keys; ///< ascending: one when sure, several for "one of", none when unmatched
    QString text;
};
