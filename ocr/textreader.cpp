/*
 * Keeps one tesseract engine loaded from construction to destruction and passes one image at a
 * time through it. Reads share that engine's state, so they must not overlap. The OpenMP limit
 * needs no engine: it replaces the whole process, losing whatever was done before.
 */
#include "textreader.h"

#include "citymaperror.h"

#include <QFileInfo>

#include <tesseract/baseapi.h>

#include <cstdlib>
#include <unistd.h>

namespace {

// Debian's tesseract 5 keeps its data here unless TESSDATA_PREFIX says otherwise.
const char DefaultDataFolder[] = "/usr/share/tesseract-ocr/5/tessdata";

} // namespace

TextReader::TextReader() : m_api(std::make_unique<tesseract::TessBaseAPI>())
{
    const QString folder = dataFolder();
    const QString data = folder + QStringLiteral("/rus.traineddata");
    // Given null, tesseract takes the folder from TESSDATA_PREFIX itself.
    if (!QFileInfo(data).isFile() ||
        m_api->Init(qEnvironmentVariableIsSet("TESSDATA_PREFIX") ? nullptr : DefaultDataFolder, "rus",
                    tesseract::OEM_LSTM_ONLY) != 0) {
        throw CitymapError(QStringLiteral("tesseract cannot load its Russian data %1: install the package "
                                          "tesseract-ocr-rus")
                               .arg(data));
    }
    m_api->SetVariable("user_defined_dpi", "300");
    m_api->SetVariable("debug_file", "/dev/null");
}

TextReader::~TextReader()
{
    m_api->End();
}

TextReader::Text TextReader::read(const QImage &image, int lines)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    m_api->SetPageSegMode(lines > 1 ? tesseract::PSM_SINGLE_BLOCK : tesseract::PSM_SINGLE_LINE);
    // QImage may pad its rows: 10 pixels can take 12 bytes, so the stride is passed too.
    m_api->SetImage(grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
    // Recognition runs here, so the confidence is asked for afterwards; the caller must free the
    // array.
    std::unique_ptr<char[]> utf8(m_api->GetUTF8Text());
    Text out;
    if (utf8)
        out.text = QString::fromUtf8(utf8.get()).simplified();
    out.confidence = std::clamp(m_api->MeanTextConf(), 0, 100);
    m_api->Clear();
    return out;
}

QString TextReader::dataFolder()
{
    const QString prefix = qEnvironmentVariable("TESSDATA_PREFIX");
    if (prefix.isEmpty())
        return QString::fromLatin1(DefaultDataFolder);
    // "/data/" becomes "/data", as the constructor adds its own slash.
    return prefix.endsWith(u'/') ? prefix.chopped(1) : prefix;
}

void TextReader::limitOpenMp(char *argv[])
{
    if (qgetenv("OMP_THREAD_LIMIT") == "1")
        return;
    // OpenMP reads the limit once, as its library is loaded: the program starts again with it set.
    setenv("OMP_THREAD_LIMIT", "1", 1);
    // Returns only on failure; the restarted program finds the limit set and leaves at the check
    // above.
    execv("/proc/self/exe", argv);
}
