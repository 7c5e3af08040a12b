#pragma once

#include "results/ResultsWireRecords.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class ResultsSession;

// The catalog sidebar's texts and selection rules, apart from its widgets.
namespace ResultsSidebarRules {

// An internet date-time relative to `now` in words ("yesterday", "3 hours ago"); a text that is
// no internet date-time is returned unchanged.
QString relativeDate(const QString& text, const QDateTime& now = QDateTime::currentDateTimeUtc());
// The symbol of a revision's content type (exact, case-sensitive).
QString revisionSymbol(const QString& contentType);

// "No revisions" or "Rev <latest>", then " · " and the relative date when there is one.
QString projectSubtitle(const ResultsProjectSummary& project, const QDateTime& now = QDateTime::currentDateTimeUtc());
// Title, subtitle, then "This chat", "Selected" and "New result" as they apply, joined by ", ".
QString projectAccessibilityLabel(const ResultsProjectSummary& project, const QString& subtitle, bool thisChat,
                                  bool highlighted, bool unseen);
// "Showing N of T" (with " matches" while searching); the label ends in " results" without a query.
QString countLine(int loaded, qint64 total, bool searching);
QString countAccessibilityLabel(int loaded, qint64 total, bool searching);

// The pending save row's title and subtitle for the session's state.
QString pendingSaveTitle(const ResultsSession& session);
QString pendingSaveSubtitle(const ResultsSession& session);
// Whether the pending save row stands under the viewed project.
bool hasPendingSave(const ResultsSession& session);

// The delete confirmation's title and message.
QString deleteConfirmationTitle(int count);
QString deleteConfirmationMessage(int count, const QString& title, qint64 revisionCount);

// Whether a project row opens its own outline of revisions.
bool hasOutline(const ResultsProjectSummary& project, int heldRevisions);

// The row selection of the catalog: the selected rows, the anchor of range selection and the
// row of the project opened last.
struct Selection
{
    QSet<QString> multi;
    std::optional<QString> anchor;
    std::optional<QString> selection;

    // A click on `id` with Shift and/or Command held, over the loaded ids in catalog order.
    void click(const QString& id, bool shift, bool command, const QStringList& orderedIDs);
    // The ids a delete from the row of `id` acts on: the selected loaded rows in catalog order
    // when the row is part of a selection of two or more, else the row alone.
    QStringList deleteTargets(const QString& id, const QStringList& orderedIDs) const;
    // The project in view becomes the selection; a selection of two or more rows stays. With no
    // project in view a single selected row is dropped.
    void follow(const std::optional<QString>& viewedID);
};

} // namespace ResultsSidebarRules
