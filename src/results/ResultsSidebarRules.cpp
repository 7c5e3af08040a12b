#include "results/ResultsSidebarRules.h"

#include "app/DisplayWindowItem.h"
#include "platform/StrictDateTime.h"
#include "results/ResultsSession.h"

#include <QCoreApplication>

namespace {

QString resultsSidebarText(const char* text, const char* comment = nullptr, int n = -1)
{
    return QCoreApplication::translate("ResultsSidebarContext", text, comment, n);
}

} // namespace

namespace ResultsSidebarRules {

QString relativeDate(const QString& text, const QDateTime& now)
{
    const std::optional<QDateTime> date = parseStrictDateTime(text);
    if (!date)
        return text;
    const qint64 seconds = date->secsTo(now);
    const qint64 magnitude = qAbs(seconds);
    const bool past = seconds >= 0;
    const auto phrase = [past](qint64 amount, const char* one, const char* many) {
        const QString unit = amount == 1 ? QString::fromLatin1(one) : QString::fromLatin1(many);
        const QString quantity = QString::number(amount) + u' ' + unit;
        return past ? quantity + QStringLiteral(" ago") : QStringLiteral("in ") + quantity;
    };
    if (magnitude < 60)
        return resultsSidebarText("now");
    if (magnitude < 3600)
        return phrase(magnitude / 60, "minute", "minutes");
    if (magnitude < 86400)
        return phrase(magnitude / 3600, "hour", "hours");
    const qint64 days = magnitude / 86400;
    if (days == 1)
        return past ? resultsSidebarText("yesterday") : resultsSidebarText("tomorrow");
    if (days < 7)
        return phrase(days, "day", "days");
    if (days < 30)
        return days / 7 == 1 ? (past ? resultsSidebarText("last week") : resultsSidebarText("next week"))
                             : phrase(days / 7, "week", "weeks");
    if (days < 365)
        return days / 30 == 1 ? (past ? resultsSidebarText("last month") : resultsSidebarText("next month"))
                              : phrase(days / 30, "month", "months");
    return days / 365 == 1 ? (past ? resultsSidebarText("last year") : resultsSidebarText("next year"))
                           : phrase(days / 365, "year", "years");
}

QString revisionSymbol(const QString& contentType)
{
    if (contentType == QLatin1String("html"))
        return QStringLiteral("doc.richtext");
    if (contentType == QLatin1String("video"))
        return QStringLiteral("film");
    if (contentType == QLatin1String("text"))
        return QStringLiteral("doc.text");
    if (contentType == QLatin1String("markdown"))
        return QStringLiteral("doc.plaintext");
    return QStringLiteral("photo");
}

QString projectSubtitle(const ResultsProjectSummary& project, const QDateTime& now)
{
    QString subtitle = project.revisionCount < 1
                           ? resultsSidebarText("No revisions", "Results catalog empty project")
                           : resultsSidebarText("Rev %1", "Results catalog row revision count").arg(project.latestRevision);
    if (!project.updatedAt.isEmpty())
        subtitle += QStringLiteral(" · ") + relativeDate(project.updatedAt, now);
    return subtitle;
}

QString projectAccessibilityLabel(const ResultsProjectSummary& project, const QString& subtitle, bool thisChat,
                                  bool highlighted, bool unseen)
{
    QStringList parts{project.title, subtitle};
    if (thisChat)
        parts << resultsSidebarText("This chat", "Results catalog this chat badge");
    if (highlighted)
        parts << resultsSidebarText("Selected", "Results catalog selected row");
    if (unseen)
        parts << resultsSidebarText("New result", "Results catalog unseen indicator");
    return parts.join(QStringLiteral(", "));
}

QString countLine(int loaded, qint64 total, bool searching)
{
    if (searching)
        return resultsSidebarText("Showing %1 of %2 matches").arg(loaded).arg(total);
    return resultsSidebarText("Showing %1 of %2").arg(loaded).arg(total);
}

QString countAccessibilityLabel(int loaded, qint64 total, bool searching)
{
    if (searching)
        return countLine(loaded, total, true);
    return resultsSidebarText("Showing %1 of %2 results").arg(loaded).arg(total);
}

QString pendingSaveTitle(const ResultsSession& session)
{
    const std::optional<DisplayWindowItem>& current = session.current();
    if (session.commitState() == ResultsCommitState::saving && current && current->isCommittedArtifact()) {
        if (!session.revisionSummaries().isEmpty()) {
            qint64 highest = 0;
            for (const ResultsRevisionSummary& revision : session.revisionSummaries())
                highest = qMax(highest, revision.number);
            return resultsSidebarText("Revision %1", "Results sidebar: in-flight next revision number").arg(highest + 1);
        }
        if (session.revisionCount())
            return resultsSidebarText("Revision %1", "Results sidebar: in-flight next revision number")
                .arg(*session.revisionCount() + 1);
        return resultsSidebarText("New revision", "Results sidebar: saving new revision");
    }
    if (current)
        return current->title;
    return resultsSidebarText("Generated page");
}

QString pendingSaveSubtitle(const ResultsSession& session)
{
    switch (session.commitState()) {
    case ResultsCommitState::saving:
        return resultsSidebarText("Saving…", "Results sidebar: saving pending deliverable");
    case ResultsCommitState::failed:
        return resultsSidebarText("Unsaved HTML from chat", "Results sidebar: failed save pending");
    case ResultsCommitState::idle:
        break;
    }
    return resultsSidebarText("HTML from chat", "Results sidebar: inline HTML pending");
}

bool hasPendingSave(const ResultsSession& session)
{
    if (session.commitState() == ResultsCommitState::saving)
        return true;
    return session.current() && !session.current()->isCommittedArtifact();
}

QString deleteConfirmationTitle(int count)
{
    if (count < 2)
        return resultsSidebarText("Permanently delete this result?");
    return resultsSidebarText("Permanently delete %1 results?").arg(count);
}

QString deleteConfirmationMessage(int count, const QString& title, qint64 revisionCount)
{
    if (count >= 2)
        return resultsSidebarText("This removes %1 results from disk. This cannot be undone.").arg(count);
    if (revisionCount >= 2)
        return resultsSidebarText("This removes all %1 revisions in \u201C%2\u201D. This cannot be undone.")
            .arg(QString::number(revisionCount), title);
    if (!title.isEmpty())
        return resultsSidebarText("This removes \u201C%1\u201D from Results. This cannot be undone.").arg(title);
    return resultsSidebarText("This removes the result from disk. This cannot be undone.");
}

bool hasOutline(const ResultsProjectSummary& project, int heldRevisions)
{
    return project.revisionCount > 1 || heldRevisions >= 2;
}

void Selection::click(const QString& id, bool shift, bool command, const QStringList& orderedIDs)
{
    if (shift && anchor) {
        const qsizetype from = orderedIDs.indexOf(*anchor);
        const qsizetype to = orderedIDs.indexOf(id);
        if (from >= 0 && to >= 0) {
            QSet<QString> range;
            for (qsizetype i = qMin(from, to); i <= qMax(from, to); ++i)
                range.insert(orderedIDs.at(i));
            if (command)
                range.unite(multi);
            multi = range;
            selection = id;
            return;
        }
    }
    if (command) {
        if (!multi.contains(id)) {
            multi.insert(id);
            anchor = id;
            selection = id;
        } else if (multi.size() == 1) {
            anchor = id;
            selection = id;
        } else {
            multi.remove(id);
            const std::optional<QString> previousAnchor = anchor;
            anchor = id;
            if (previousAnchor && multi.contains(*previousAnchor)) {
                selection = previousAnchor;
            } else {
                // The first remaining row in catalog order, else any remaining one.
                selection.reset();
                for (const QString& candidate : orderedIDs) {
                    if (multi.contains(candidate)) {
                        selection = candidate;
                        break;
                    }
                }
                if (!selection)
                    selection = *multi.begin();
            }
        }
        return;
    }
    multi = {id};
    anchor = id;
    selection = id;
}

QStringList Selection::deleteTargets(const QString& id, const QStringList& orderedIDs) const
{
    if (multi.size() >= 2 && multi.contains(id)) {
        QStringList targets;
        for (const QString& candidate : orderedIDs) {
            if (multi.contains(candidate))
                targets << candidate;
        }
        return targets;
    }
    return {id};
}

void Selection::follow(const std::optional<QString>& viewedID)
{
    selection = viewedID;
    if (!viewedID) {
        // A lone highlighted row would claim a result the main column no longer shows; rows the
        // user picked together stay picked.
        if (multi.size() <= 1) {
            multi.clear();
            anchor.reset();
        }
        return;
    }
    if (multi.isEmpty()) {
        multi = {*viewedID};
        anchor = viewedID;
        return;
    }
    if (!multi.contains(*viewedID) && multi.size() <= 1) {
        multi = {*viewedID};
        anchor = viewedID;
    }
}

} // namespace ResultsSidebarRules
