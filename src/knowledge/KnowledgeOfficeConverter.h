#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <deque>
#include <optional>

class QProcess;
class QTemporaryDir;

// Turns office documents (Word, OpenDocument, RTF, spreadsheets, presentations) into PDF once,
// with the headless office suite, and keeps the result in its own cache folder. Conversions run
// one at a time, with a private profile that runs no macros, an argument list and a time limit.
class KnowledgeOfficeConverter : public QObject
{
    Q_OBJECT
public:
    static KnowledgeOfficeConverter& shared();
    explicit KnowledgeOfficeConverter(QObject* parent = nullptr);
    ~KnowledgeOfficeConverter() override;

    // Whether the file's type is one the suite converts (by content type, not only the name).
    static bool isConvertible(const QString& path);
    // The suite's program, or empty when it is not installed.
    QString program() const;
    static QString cacheFolder();
    // The cached PDF for this version of the file (path, size and modification time), if any.
    static std::optional<QString> cachedPDF(const QString& path);

    // Starts (or queues) a conversion; `finished` follows, at once for a cached file.
    void convert(const QString& path);

    void setProgramForTesting(const std::optional<QString>& program) { m_programOverride = program; }
    void setTimeLimitForTesting(std::chrono::milliseconds limit) { m_timeLimit = limit; }

signals:
    // The PDF's path, or empty when the file could not be converted.
    void finished(const QString& sourcePath, const QString& pdfPath);

private:
    void startNext();
    void finishCurrent(bool succeeded);
    bool prepareProfile();
    static QString cacheNameFor(const QString& path);

    std::deque<QString> m_queue;
    QString m_current;
    QProcess* m_process = nullptr;
    QTemporaryDir* m_output = nullptr;
    QString m_profileFolder;
    std::optional<QString> m_programOverride;
    std::chrono::milliseconds m_timeLimit{std::chrono::seconds(90)};
};
