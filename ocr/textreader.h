#pragma once

#include <QImage>
#include <QString>

#include <memory>

namespace tesseract {
class TessBaseAPI;
}

/// One tesseract engine with its Russian data, reading upright text: a line, or a block of a few lines.
/// An engine belongs to one thread; make one per thread. Tesseract's own threads (OpenMP) are turned off
/// by limitOpenMp(), since the caller runs an engine on every core already.
class TextReader
{
public:
    struct Text
    {
        QString text;       ///< the lines read, joined by spaces
        int confidence = 0; ///< 0 to 100
    };

    /// Throws CitymapError when the Russian data cannot be loaded, with a message naming the package
    /// that holds it.
    TextReader();
    ~TextReader();
    TextReader(const TextReader &) = delete;
    TextReader &operator=(const TextReader &) = delete;

    /// Reads `image` (Format_Grayscale8, dark text on white) as `lines` lines of text.
    Text read(const QImage &image, int lines);

    /// Starts the program again with OMP_THREAD_LIMIT=1 unless it is set so: tesseract's OpenMP threads
    /// would only contend with the engines run on every core. Call first thing in main(); when the
    /// program cannot be started again, it goes on as it is.
    static void limitOpenMp(char *argv[]);

    /// The folder tesseract looks for its data in: TESSDATA_PREFIX when set, else its built-in one.
    static QString dataFolder();

private:
    std::unique_ptr<tesseract::TessBaseAPI> m_api;
};
