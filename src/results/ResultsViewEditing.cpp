#include "results/ResultsView.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendEndpointRef.h"
#include "results/ResultsEditorPane.h"
#include "results/ResultsExportNaming.h"
#include "results/ResultsHeaderControls.h"
#include "results/ResultsSession.h"
#include "text/StrictUtf8.h"

#include <QCoreApplication>
#include <QSet>

namespace {

QString resultsEditingText(const char* text)
{
    return QCoreApplication::translate("ResultsView", text);
}

} // namespace

std::optional<qint64> ResultsView::latestKnownRevision() const
{
    return m_session ? m_session->newestKnownRevisionNumber() : std::nullopt;
}

bool ResultsView::isEditOffered() const
{
    if (!m_session || !m_session->current())
        return false;
    const DisplayWindowItem& item = *m_session->current();
    static const QSet<QString> editable{QStringLiteral("markdown"), QStringLiteral("text"), QStringLiteral("html")};
    if (!item.isCommittedArtifact() || !item.projectID || !editable.contains(item.contentType.toLower()))
        return false;
    const std::optional<qint64> latest = latestKnownRevision();
    return !item.revisionNumber || !latest || *item.revisionNumber == *latest;
}

void ResultsView::beginEditing()
{
    if (!m_session || !m_session->current())
        return;
    const DisplayWindowItem item = *m_session->current();
    m_supersededLatest.reset();
    m_editBaseRevision = item.revisionNumber ? std::optional<qint64>(*item.revisionNumber) : std::nullopt;
    if (const std::optional<QString> path = resultsSourceFilePath(item)) {
        if (const std::optional<QString> text = readResultsTextFile(*path)) {
            enterEditing(*text);
            return;
        }
    }
    if (!item.url) {
        showNotice(resultsEditingText("Couldn't open this for editing."));
        return;
    }
    loadRemoteTextForEditing(item);
}

void ResultsView::enterEditing(const QString& text)
{
    m_editOriginal = text;
    m_editDraft = text;
    m_isEditing = true;
    m_editor->presentDraft(text);
    refresh();
    emit editingChanged();
}

void ResultsView::loadRemoteTextForEditing(const DisplayWindowItem& item)
{
    QPointer<ResultsView> self(this);
    runColumnTask(this, [self, item](CancelToken token) -> QCoro::Task<> {
        if (!self)
            co_return;
        QCoro::Task<std::optional<QByteArray>> fetching = self->fetchItemSource(token, item);
        const std::optional<QByteArray> body = co_await token.task(std::move(fetching));
        if (!self)
            co_return;
        std::optional<QString> text;
        if (body)
            text = decodeStrictUtf8(*body);
        // Text of a deliverable that is no longer on screen never opens the editor.
        const bool stillShown = self->m_session && self->m_session->current() && self->m_session->current()->id == item.id;
        if (!stillShown || self->m_isEditing)
            co_return;
        if (!text) {
            self->showNotice(resultsEditingText("Couldn't open this for editing."));
            co_return;
        }
        self->enterEditing(*text);
    });
}

void ResultsView::setEditDraft(const QString& text)
{
    if (text == m_editDraft)
        return;
    m_editDraft = text;
    refreshEditing();
}

void ResultsView::cancelEditing()
{
    if (hasUnsavedChanges())
        requestDiscardConfirm();
    else
        exitEditing();
}

void ResultsView::saveEdit(bool force)
{
    if (!m_session || !m_session->current())
        return;
    const DisplayWindowItem item = *m_session->current();
    const QString text = m_editDraft;
    const std::optional<qint64> base = m_editBaseRevision;
    QPointer<ResultsView> self(this);
    QPointer<ResultsSession> session = m_session;
    BackendEndpointRef backend = m_backend;
    runColumnTask(m_session, [self, session, backend, item, text, base, force](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<ResultsEditOutcome> saving =
            session->saveEditedDeliverable(token, text, item, base, force, backend.data());
        const ResultsEditOutcome outcome = co_await token.task(std::move(saving));
        if (self)
            self->applySaveOutcome(outcome);
    });
}

void ResultsView::applySaveOutcome(const ResultsEditOutcome& outcome)
{
    switch (outcome.kind) {
    case ResultsEditOutcome::Kind::saved:
        exitEditing();
        showNotice(outcome.revision ? resultsEditingText("Saved as version ") + QString::number(*outcome.revision)
                                          + resultsEditingText(". Kavo will see this edit.")
                                    : resultsEditingText("Saved. Kavo will see this edit."));
        break;
    case ResultsEditOutcome::Kind::newerRevisionExists:
        m_supersededLatest = outcome.revision;
        refresh();
        break;
    case ResultsEditOutcome::Kind::failed:
        showNotice(outcome.text);
        break;
    case ResultsEditOutcome::Kind::unchanged:
        exitEditing();
        showNotice(resultsEditingText("No changes to save."));
        break;
    }
}

void ResultsView::refreshEditing()
{
    const bool current = m_session && m_session->current();
    const bool saving = m_session && m_session->commitState() == ResultsCommitState::saving;
    m_editingControls->setVisible(m_isEditing);
    m_editingControls->setState(m_isEditing, hasUnsavedChanges(), saving);
    m_actions->setVisible(current && !m_isEditing);
    m_actions->setState(isEditOffered(), canExportWord(), saving);
    m_editor->setSaving(saving);
    m_editor->setSupersededLatest(m_isEditing ? m_supersededLatest : std::nullopt);
    // What the header holds changed its room beside a floating pane.
    keepRowsClearOfInspector();
}
