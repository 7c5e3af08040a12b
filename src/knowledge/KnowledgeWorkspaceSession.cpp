#include "knowledge/KnowledgeWorkspaceSession.h"
#include "knowledge/KnowledgeLibrarySearch.h"
#include "knowledge/KnowledgeLibraryConnections.h"

#include "knowledge/KnowledgeLibraryViewModel.h"

#include <QMetaType>
#include <QVariant>

#include <cmath>

namespace {

// The first key whose value is a string decides, even when that string is empty.
std::optional<QString> knowledgeOpenRequestString(const QVariantMap& userInfo, const QString& key,
                                                  const QString& fallbackKey = {})
{
    const QVariant value = userInfo.value(key);
    QString text;
    if (value.typeId() == QMetaType::QString) {
        text = value.toString();
    } else if (!fallbackKey.isEmpty()) {
        const QVariant fallback = userInfo.value(fallbackKey);
        if (fallback.typeId() == QMetaType::QString)
            text = fallback.toString();
    }
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

bool knowledgeOpenRequestIsNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// An integer, or any number truncated; 1 or more only. A page given as text is ignored.
std::optional<qint64> knowledgeOpenRequestPage(const QVariant& value)
{
    if (!knowledgeOpenRequestIsNumber(value))
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number) || number < 1 || number > 9.0e15)
        return std::nullopt;
    return static_cast<qint64>(std::trunc(number));
}

bool knowledgeHandoffTextIsBlank(const std::optional<QString>& text)
{
    return !text || text->trimmed().isEmpty();
}

} // namespace

KnowledgeWorkspaceSession::KnowledgeWorkspaceSession(QObject* parent)
    : QObject(parent)
{
}

void KnowledgeWorkspaceSession::resetPendingFields()
{
    m_pendingCorpus.reset();
    m_pendingCorpusLabel.reset();
    m_pendingQuery.reset();
    m_pendingSource.reset();
    m_pendingPage.reset();
    m_pendingUnifiedFieldMode.reset();
    m_pendingOpenConnectionsExplorer = false;
    m_pendingOpenGraphExplorer = false;
}

void KnowledgeWorkspaceSession::applyOpenRequest(const std::optional<QVariantMap>& userInfo)
{
    if (!userInfo)
        return;
    const QVariantMap& request = *userInfo;
    resetPendingFields();
    m_pendingCorpus = knowledgeOpenRequestString(request, QStringLiteral("slug"), QStringLiteral("corpus"));
    m_pendingCorpusLabel = knowledgeOpenRequestString(request, QStringLiteral("corpus_label"));
    m_pendingQuery = knowledgeOpenRequestString(request, QStringLiteral("q"), QStringLiteral("query"));
    m_pendingSource = knowledgeOpenRequestString(request, QStringLiteral("source"), QStringLiteral("source_slug"));
    m_pendingPage = knowledgeOpenRequestPage(request.value(QStringLiteral("page")));
    const QVariant mode = request.value(QStringLiteral("mode"));
    if (mode.typeId() == QMetaType::QString) {
        const QString raw = mode.toString();
        if (raw == QLatin1String("search"))
            m_pendingUnifiedFieldMode = KnowledgeUnifiedFieldMode::search;
        else if (raw == QLatin1String("ask"))
            m_pendingUnifiedFieldMode = KnowledgeUnifiedFieldMode::ask;
        else if (raw == QLatin1String("connections"))
            m_pendingOpenConnectionsExplorer = true;
        else if (raw == QLatin1String("graph"))
            m_pendingOpenGraphExplorer = true;
    }
    emit pendingHandoffChanged();
    emit sessionChanged();
}

bool KnowledgeWorkspaceSession::hasPendingHandoff() const
{
    return !knowledgeHandoffTextIsBlank(m_pendingCorpus) || !knowledgeHandoffTextIsBlank(m_pendingCorpusLabel)
        || !knowledgeHandoffTextIsBlank(m_pendingQuery) || !knowledgeHandoffTextIsBlank(m_pendingSource)
        || m_pendingPage.has_value() || m_pendingUnifiedFieldMode.has_value() || m_pendingOpenConnectionsExplorer
        || m_pendingOpenGraphExplorer;
}

void KnowledgeWorkspaceSession::clearPendingHandoff(KnowledgeLibraryViewModel* library)
{
    const std::optional<QString> corpus = m_pendingCorpus;
    const QString label = m_pendingCorpusLabel.value_or(QString()).trimmed();
    const QString source = m_pendingSource.value_or(QString()).trimmed();
    const QString query = m_pendingQuery.value_or(QString()).trimmed();
    const std::optional<qint64> page = m_pendingPage;
    const bool openConnections = m_pendingOpenConnectionsExplorer;
    const bool openGraph = m_pendingOpenGraphExplorer;
    // The unified field keeps no mode of its own, so a requested mode ends here.

    if (library) {
        if (corpus && !corpus->isEmpty())
            library->setSelectedSlug(corpus);
        std::optional<QString> pendingLabel;
        if (!label.isEmpty())
            pendingLabel = label;
        if (!source.isEmpty()) {
            std::optional<qint64> pendingPage;
            if (page && *page >= 1)
                pendingPage = page;
            library->setPendingOpenRequest(pendingLabel, source, pendingPage);
        } else {
            library->setPendingOpenRequest(pendingLabel, library->pendingOpenSourceID(), library->pendingOpenPage());
            if (!query.isEmpty()) {
                library->search()->setSearchQuery(query);
                if (!library->search()->searchScopeChosenExplicitly()) {
                    const bool folderSelected = !library->selectedSlug().value_or(QString()).trimmed().isEmpty();
                    library->search()->setSearchScope(folderSelected ? KnowledgeSearchScope::folder : KnowledgeSearchScope::library);
                }
                library->search()->setUnifiedSearchPanelPinned(true);
            }
        }
        if (openConnections)
            library->connections()->setPendingConnectionsExplorerPresentation(true);
        if (openGraph)
            library->setPendingGraphExplorerPresentation(true);
    }
    if (corpus)
        setSelectedCorpusSlug(corpus);
    else if (library && library->selectedSlug())
        setSelectedCorpusSlug(library->selectedSlug());
    resetPendingFields();
    emit pendingHandoffChanged();
    emit sessionChanged();
}

void KnowledgeWorkspaceSession::setSelectedCorpusSlug(const std::optional<QString>& slug)
{
    if (m_selectedCorpusSlug == slug)
        return;
    m_selectedCorpusSlug = slug;
    emit sessionChanged();
}

void KnowledgeWorkspaceSession::setKnowledgeWorkspaceForeground(bool value)
{
    if (m_isKnowledgeWorkspaceForeground == value)
        return;
    m_isKnowledgeWorkspaceForeground = value;
    emit isKnowledgeWorkspaceForegroundChanged();
    emit sessionChanged();
}
