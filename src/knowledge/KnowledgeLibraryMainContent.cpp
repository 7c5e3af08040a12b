#include "knowledge/KnowledgeLibraryMainContent.h"

#include <QCoreApplication>

namespace KnowledgeLibraryMainContentRules {

KnowledgeLibraryMainContent choose(const KnowledgeLibraryMainContentInputs& inputs)
{
    if (inputs.showsLibraryOnboarding)
        return KnowledgeLibraryMainContent::onboarding;
    if (inputs.hasSelectedFolder || inputs.unifiedSearchPanelPinned)
        return KnowledgeLibraryMainContent::folderWorkspace;
    const CorporaLoadState::Kind kind = inputs.corporaLoadState.kind();
    if (kind == CorporaLoadState::Kind::loading || (kind == CorporaLoadState::Kind::idle && inputs.isWorkspaceForeground))
        return KnowledgeLibraryMainContent::loading;
    if (kind == CorporaLoadState::Kind::idle || kind == CorporaLoadState::Kind::loaded)
        return KnowledgeLibraryMainContent::placeholder;
    return KnowledgeLibraryMainContent::failure;
}

QString loadingText(const PythonBackend::State& backendState)
{
    switch (backendState.kind()) {
    case PythonBackend::State::Kind::Idle:
    case PythonBackend::State::Kind::Starting:
        return QCoreApplication::translate("KnowledgeLibrary", "Connecting to backend…");
    case PythonBackend::State::Kind::Ready:
        return QCoreApplication::translate("KnowledgeLibrary", "Loading library…");
    case PythonBackend::State::Kind::Failed:
        break;
    }
    return QCoreApplication::translate("KnowledgeLibrary", "Backend unavailable — retry shortly…");
}

} // namespace KnowledgeLibraryMainContentRules
