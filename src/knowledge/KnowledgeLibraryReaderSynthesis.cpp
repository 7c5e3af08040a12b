#include "knowledge/KnowledgeLibraryViewModel.h"

#include "app/BackendURL.h"
#include "knowledge/KnowledgeCatalogSourceSortMode.h"
#include "knowledge/KnowledgeLibraryReader.h"
#include "knowledge/KnowledgeSearchRequestPlanner.h"
#include "knowledge/KnowledgeSourceText.h"
#include "text/GraphemeText.h"
#include "text/StrictUtf8.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace {

constexpr qint64 kSummaryPageLimit = 5000;
constexpr qsizetype kNotFoundStatusLength = 240;


} // namespace

QCoro::Task<> KnowledgeLibraryReader::openSynthesis(CancelToken token, QString slug, std::optional<QString> sourceID,
                                                       bool overview, qint64 offset)
{
    const quint64 requestID = ++m_readerLoadRequestID;
    const bool firstPage = offset == 0;
    m_library.setSelectedSlug(slug);
    setReaderTab(KnowledgeReaderTab::synthesis);
    setReaderBodyIsSynthesis(true);
    setReaderNextOffset(std::nullopt);
    if (firstPage) {
        setReaderText(QString());
        setIsReaderLoading(true);
        m_readerScrollFraction = 0;
        resetReaderFind();
    }

    if (overview || !sourceID) {
        setIsCorpusSynthesisReader(true);
        m_library.setSelectedSourceID(std::nullopt);
        setReaderTitle(QStringLiteral("Folder overview"));
        const QString path = QStringLiteral("knowledge/") + pathIDOrInvalid(slug) + QStringLiteral("/synthesis");
        const KnowledgeFetchResult fetched = co_await token.task(m_library.getKnowledgeJSON(token, path));
        if (requestID != m_readerLoadRequestID)
            co_return;
        if (fetched.body) {
            const std::optional<QString> text = decodeStrictUtf8(*fetched.body);
            if (text && !text->isEmpty()) {
                setReaderText(*text);
                m_library.clearExpiredStatusPin();
            } else {
                m_library.replaceStatusText(QStringLiteral("Overview not available for this folder."));
            }
        }
        if (firstPage)
            setIsReaderLoading(false);
        co_return;
    }

    const QString document = *sourceID;
    setIsCorpusSynthesisReader(false);
    m_library.setSelectedSourceID(document);
    QString name = document;
    for (const KnowledgeSourceRow& row : std::as_const(m_library.catalogSources())) {
        if (row.slug == document) {
            name = row.filename;
            break;
        }
    }
    setReaderTitle(QStringLiteral("Summary · ") + name);

    const QueryItems query{{QStringLiteral("notes"), QStringLiteral("true")},
                           {QStringLiteral("summary_only"), QStringLiteral("true")},
                           {QStringLiteral("offset"), QString::number(offset)},
                           {QStringLiteral("limit"), QString::number(kSummaryPageLimit)}};
    const QString path = encodeQueryItems(QStringLiteral("knowledge/") + pathIDOrInvalid(slug) + QStringLiteral("/source/")
                                              + pathIDOrInvalid(document),
                                          query);
    const KnowledgeFetchResult fetched = co_await token.task(m_library.getKnowledgeJSON(token, path));
    if (requestID != m_readerLoadRequestID)
        co_return;
    if (fetched.body) {
        const QJsonDocument reply = QJsonDocument::fromJson(*fetched.body);
        const QJsonObject object = reply.object();
        const QJsonValue textValue = object.value(QStringLiteral("text"));
        if (!reply.isObject() || object.isEmpty() || !textValue.isString()) {
            m_library.replaceStatusText(QStringLiteral("Could not read document summary."));
        } else if (isKnowledgeNotFoundReply(textValue.toString())) {
            const QString notFound = GraphemeText::left(textValue.toString(), kNotFoundStatusLength);
            m_library.replaceStatusText(notFound);
            if (firstPage)
                setReaderText(QString());
        } else {
            const QString body = strippingKnowledgeTextHeader(textValue.toString());
            if (firstPage) {
                setReaderText(body);
                if (!body.isEmpty())
                    m_library.clearExpiredStatusPin();
            } else {
                setReaderText(m_readerText + body);
            }
            // Paging resumes where the backend says, not at the length of the text shown.
            const QJsonValue next = object.value(QStringLiteral("next_offset"));
            if (next.isDouble() && next.toDouble() == double(next.toInteger()))
                setReaderNextOffset(next.toInteger());
        }
    }
    if (firstPage)
        setIsReaderLoading(false);
}

QCoro::Task<> KnowledgeLibraryReader::refreshReaderForCurrentTab(CancelToken token)
{
    if (!m_library.selectedSlug())
        co_return;
    const QString slug = *m_library.selectedSlug();
    if (m_readerTab == KnowledgeReaderTab::synthesis) {
        const std::optional<QString> sourceID = m_library.selectedSourceID();
        co_await token.task(openSynthesis(token, slug, sourceID, false, 0));
        co_return;
    }
    if (m_readerTab == KnowledgeReaderTab::original) {
        if (m_library.selectedSourceID())
            co_await token.task(loadOriginalForSelection(token));
        else
            clearReader();
        co_return;
    }
    QString document = m_library.selectedSourceID().value_or(QString());
    if (!m_library.selectedSourceID()) {
        const QList<KnowledgeSourceRow> rows =
            KnowledgeCatalogSourceSortModes::sortedRows(m_library.catalogSourceSortMode(), m_library.catalogSources());
        if (rows.isEmpty()) {
            clearReader();
            co_return;
        }
        document = rows.first().slug;
    }
    // Switching between Reading and Text keeps the text already shown.
    if (m_readerBodyIsSynthesis || m_readerText.isEmpty() || !m_library.selectedSourceID())
        co_await token.task(selectDocument(token, slug, document, 0, false, 0, true));
}
