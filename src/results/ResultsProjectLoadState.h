#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>
#include <utility>

class ResultsSession;

// Loading a project or one of its revisions onto the screen: what is loading, what failed, the
// revision waiting for its project, and the generations that let a newer load supersede an older
// one. Only the session writes it.
class ResultsProjectLoadState
{
public:
    bool isLoadingProject() const { return m_isLoadingProject; }
    bool isLoadingRevision() const { return m_isLoadingRevision; }
    const std::optional<QString>& projectLoadError() const { return m_projectLoadError; }
    // A revision asked for before its project was loaded: (project, revision).
    const std::optional<std::pair<QString, qint64>>& pendingSelectRevision() const { return m_pendingSelectRevision; }
    // The project opened explicitly, if any.
    const std::optional<QString>& openedProjectID() const { return m_openedProjectID; }

private:
    friend class ResultsSession;

    std::optional<QString> m_openedProjectID;
    std::optional<std::pair<QString, qint64>> m_pendingSelectRevision;
    bool m_isLoadingProject = false;
    bool m_isLoadingRevision = false;
    std::optional<QString> m_projectLoadError;
    // A failed selection's notice, kept through the newest-revision load it starts.
    std::optional<QString> m_revisionLoadNotice;
    quint64 m_projectLoadGeneration = 0;
    quint64 m_selectGeneration = 0;
};
