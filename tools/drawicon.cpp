/*
 * Loads the SVG once and renders it afresh for each requested size, so a small icon comes from the
 * vectors and not from a scaled-down bitmap. Sizes are taken in command-line order and the first
 * failure ends the run, leaving the PNGs already written in place. The exit status is 2 for bad
 * arguments, 1 for a file or folder failure and 0 on success.
 */
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

// Draws the program's SVG icon as square PNGs, citymap-<size>.png in the output folder for each size.
//   citymap-drawicon ICON.svg OUTDIR SIZE...
int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 4) {
        std::fputs("usage: citymap-drawicon ICON.svg OUTDIR SIZE...\n", stderr);
        return 2;
    }
    QSvgRenderer svg(arguments[1]);
    if (!svg.isValid()) {
        std::fprintf(stderr, "citymap-drawicon: cannot read %s\n", qPrintable(arguments[1]));
        return 1;
    }
    const QDir out(arguments[2]);
    // Making "." creates the folder itself with its parents, and succeeds when it already exists.
    if (!out.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "citymap-drawicon: cannot make %s\n", qPrintable(arguments[2]));
        return 1;
    }
    for (const QString &argument : arguments.mid(3)) {
        bool ok = false;
        const int size = argument.toInt(&ok);
        if (!ok || size <= 0) {
            std::fprintf(stderr, "citymap-drawicon: bad size %s\n", qPrintable(argument));
            return 2;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // The target is the whole square, so a drawing with other proportions is stretched.
        svg.render(&painter, QRectF(0, 0, size, size));
        painter.end();
        const QString file = out.filePath(QStringLiteral("citymap-%1.png").arg(size));
        if (!image.save(file, "PNG")) {
            std::fprintf(stderr, "citymap-drawicon: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
