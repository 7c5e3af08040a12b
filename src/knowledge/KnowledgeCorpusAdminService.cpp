#include "knowledge/KnowledgeCorpusAdminService.h"

#include "knowledge/KnowledgeCorpusAdminClient.h"

#include <QCoreApplication>

namespace KnowledgeCorpusAdminService {

QCoro::Task<ReconcileOutcome> reconcile(CancelToken token, QString slug, Credentials credentials)
{
    KnowledgeCorpusAdminClient::Endpoint endpoint;
    endpoint.baseURL = credentials.baseURL;
    endpoint.authToken = credentials.authToken;
    endpoint.timeoutSeconds = 25.0;
    const FolderActionResult<QString> result =
        co_await token.task(KnowledgeCorpusAdminClient::reconcile(token, endpoint, slug));
    if (const QString* action = result.value())
        co_return reconcileOutcomeForAction(*action);
    co_return ReconcileOutcome::failed(result.failureText());
}

ReconcileOutcome reconcileOutcomeForAction(const QString& actionTaken)
{
    if (actionTaken == u"rebuild_graph")
        return ReconcileOutcome::of(ReconcileOutcome::Kind::rebuiltGraph);
    if (actionTaken == u"reindex_search")
        return ReconcileOutcome::of(ReconcileOutcome::Kind::searchReindexStarted);
    if (actionTaken == u"wait")
        return ReconcileOutcome::of(ReconcileOutcome::Kind::alreadyRunning);
    return ReconcileOutcome::of(ReconcileOutcome::Kind::alreadyInSync);
}

QString reconcileResultText(const ReconcileOutcome& outcome)
{
    switch (outcome.kind) {
    case ReconcileOutcome::Kind::rebuiltGraph:
        //: Knowledge reconcile result
        return QCoreApplication::translate("KnowledgeCorpusAdminService", "Rebuilt related links.");
    case ReconcileOutcome::Kind::searchReindexStarted:
        //: Knowledge reconcile result
        return QCoreApplication::translate("KnowledgeCorpusAdminService", "Search setup started.");
    case ReconcileOutcome::Kind::alreadyRunning:
        //: Knowledge reconcile result
        return QCoreApplication::translate("KnowledgeCorpusAdminService", "Search setup is already running.");
    case ReconcileOutcome::Kind::alreadyInSync:
        //: Knowledge reconcile result
        return QCoreApplication::translate("KnowledgeCorpusAdminService", "Search & graph already in sync.");
    case ReconcileOutcome::Kind::failed:
        break;
    }
    return outcome.failureText;
}

// Each text is translated once, on first use, in the locale of that moment (static locals
// are initialised thread-safely).
const QString& reconcilingText()
{
    //: Knowledge reconcile progress
    static const QString text = QCoreApplication::translate("KnowledgeCorpusAdminService", "Reconciling search & graph…");
    return text;
}

const QString& exportPreparingText()
{
    //: Knowledge export in progress
    static const QString text = QCoreApplication::translate("KnowledgeCorpusAdminService", "Preparing export…");
    return text;
}

const QString& removingFolderText()
{
    //: Knowledge delete in progress
    static const QString text = QCoreApplication::translate("KnowledgeCorpusAdminService", "Removing folder…");
    return text;
}

const QString& removalBlockedText()
{
    //: Knowledge delete blocked while running
    static const QString text = QCoreApplication::translate(
        "KnowledgeCorpusAdminService", "Wait for adding to finish or pause before removing this folder.");
    return text;
}

const QString& backendNotReadyText()
{
    //: Knowledge admin backend unavailable
    static const QString text = QCoreApplication::translate("KnowledgeCorpusAdminService", "Backend not ready");
    return text;
}

const QString& exportSucceededText()
{
    //: Knowledge export success
    static const QString text = QCoreApplication::translate("KnowledgeCorpusAdminService", "Exported knowledge ZIP.");
    return text;
}

const QString& folderRemovedText()
{
    //: Knowledge delete success
    static const QString text = QCoreApplication::translate("KnowledgeCorpusAdminService", "Removed folder.");
    return text;
}

} // namespace KnowledgeCorpusAdminService
