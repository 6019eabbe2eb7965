#pragma once

#include <QImage>
#include <QString>

/// Reads a scan as a scanner writes it: JPEG through the viewer's decoder (CMYK, and scans far larger
/// than a screen), anything else through Qt's image readers (PNG, TIFF with Qt's image-format
/// plugins), up to the viewer's largest sheet. Failures are thrown as CitymapError with the reason
/// in English, for the tool's message.
namespace ScanReader {

QImage read(const QString &path);

} // namespace ScanReader
