#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

// How an opened original is shown.
enum class KnowledgeOriginalKind { none, pdf, image, file };

// Why an original cannot be shown.
enum class KnowledgeOriginalFailure { none, missing, changed, locked, unreadable };

// Loads and holds the original file of the reader's document. The view model owns the one
// loader and is the only one that starts or resets loads; the original views observe it.
class KnowledgeOriginalLoader : public QObject
{
    Q_OBJECT
public:
    explicit KnowledgeOriginalLoader(QObject* parent = nullptr);

    bool isLoading() const { return m_isLoading; }
    const QImage& image() const { return m_image; }
    const std::optional<QUrl>& previewURL() const { return m_previewURL; }
    KnowledgeOriginalKind kind() const { return m_kind; }
    KnowledgeOriginalFailure failure() const { return m_failure; }
    const QString& etag() const { return m_etag; }
    quint64 requestID() const { return m_requestID; }

    // Clears what is shown and starts request `requestID` (the loading flag is left alone).
    void prepare(quint64 requestID);
    // Drops loads in flight (a new request id) and clears everything, the loading flag included.
    void reset();

signals:
    void changed();

private:
    void clearShown();

    bool m_isLoading = false;
    QImage m_image;
    std::optional<QUrl> m_previewURL;
    KnowledgeOriginalKind m_kind = KnowledgeOriginalKind::none;
    KnowledgeOriginalFailure m_failure = KnowledgeOriginalFailure::none;
    QString m_etag;
    quint64 m_requestID = 0;
};
