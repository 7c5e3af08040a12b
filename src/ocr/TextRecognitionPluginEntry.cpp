#include "bridge/TextRecognitionPlugin.h"

#include <QStringList>

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <memory>

#include <dlfcn.h>

namespace {

// libtesseract parallelises with OpenMP, whose spinning workers crawl on a busy machine; one
// recognition thread is plenty for the images the agent sends, and the caller is off the GUI.
// Its loops ask for their own thread counts, which only a limit on active parallel levels
// overrides (the runtime is mapped at start, by Qt's hashing, so its environment is read by then).
void limitRecognitionToOneThread()
{
    void* openMP = dlopen("libgomp.so.1", RTLD_LAZY | RTLD_NOLOAD);
    if (!openMP)
        return;
    using OmpSetInt = void (*)(int);
    if (auto setThreads = reinterpret_cast<OmpSetInt>(dlsym(openMP, "omp_set_num_threads")))
        setThreads(1);
    if (auto setLevels = reinterpret_cast<OmpSetInt>(dlsym(openMP, "omp_set_max_active_levels")))
        setLevels(0);
    dlclose(openMP);
}

std::optional<QString> recognizeWithTesseract(const QImage& image, QString* error)
{
    limitRecognitionToOneThread();
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    if (api->Init(nullptr, "eng") != 0) {
        if (error)
            *error = QStringLiteral("The English recognition data is not installed.");
        return std::nullopt;
    }
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    api->SetImage(gray.constBits(), gray.width(), gray.height(), 1, int(gray.bytesPerLine()));
    if (api->Recognize(nullptr) != 0) {
        if (error)
            *error = QStringLiteral("The image could not be read.");
        api->End();
        return std::nullopt;
    }
    QStringList lines;
    std::unique_ptr<tesseract::ResultIterator> iterator(api->GetIterator());
    if (iterator) {
        do {
            std::unique_ptr<char[]> text(iterator->GetUTF8Text(tesseract::RIL_TEXTLINE));
            if (!text)
                continue;
            const QString line = QString::fromUtf8(text.get()).trimmed();
            if (!line.isEmpty())
                lines.append(line);
        } while (iterator->Next(tesseract::RIL_TEXTLINE));
    }
    api->End();
    return lines.join(u'\n');
}

} // namespace

extern "C" Q_DECL_EXPORT void kavoTextRecognitionPlugin(TextRecognitionPluginFunctions* functions)
{
    functions->recognize = &recognizeWithTesseract;
}
