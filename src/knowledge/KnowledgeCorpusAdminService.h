#pragma once

#include "platform/OwnedTask.h"

#include <QString>
#include <QUrl>

#include <utility>

// What the library's folder and maintenance flows share around the admin client: the
// credentials of every admin request, the reconcile run with its texts, and the progress and
// outcome texts the flows show.
namespace KnowledgeCorpusAdminService {

struct Credentials
{
    QUrl baseURL;      // loopback form
    QString authToken; // never empty when the model hands it out
    bool operator==(const Credentials&) const = default;
};

struct ReconcileOutcome
{
    enum class Kind { rebuiltGraph, searchReindexStarted, alreadyRunning, alreadyInSync, failed };
    Kind kind = Kind::alreadyInSync;
    QString failureText;

    static ReconcileOutcome of(Kind kind) { return {kind, {}}; }
    static ReconcileOutcome failed(QString text) { return {Kind::failed, std::move(text)}; }
    bool operator==(const ReconcileOutcome&) const = default;
};

// Reconciles one folder (25 s) and classifies the backend's action word, compared exactly.
QCoro::Task<ReconcileOutcome> reconcile(CancelToken token, QString slug, Credentials credentials);
ReconcileOutcome reconcileOutcomeForAction(const QString& actionTaken);
QString reconcileResultText(const ReconcileOutcome& outcome);

const QString& reconcilingText();
const QString& exportPreparingText();
const QString& removingFolderText();
const QString& removalBlockedText();
const QString& backendNotReadyText();
const QString& exportSucceededText();
const QString& folderRemovedText();

} // namespace KnowledgeCorpusAdminService
