#pragma once

#include <QPolygonF>
#include <QString>

#include <functional>
#include <optional>

/// What citymap-fit does with one scan: reads it, finds its grid (or takes the corners given),
/// resamples it onto the viewer's grid and writes the sheet through a temporary file and a rename,
/// never over the scan. It says what it found line by line and returns the tool's exit status.
class ScanFit
{
public:
    struct Options
    {
        QString scan;
        QString out;
        int columns = 0;
        std::optional<QPolygonF> corners; ///< the grid's outer corners in the scan, clockwise from top-left
        int quality = 90;
    };

    enum Exit { Fitted = 0, NoGrid = 1, Failed = 2 };

    /// Runs the fit; `print` gets the findings, `complain` the error message (without the tool's name).
    static Exit run(const Options &options, const std::function<void(const QString &)> &print,
                    const std::function<void(const QString &)> &complain);
};
