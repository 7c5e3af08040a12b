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

QString loadingText(const BackendState& backendState)
{
    switch (backendState.kind()) {
    case BackendState::Kind::Idle:
    case BackendState::Kind::Starting:
        return QCoreApplication::translate("KnowledgeLibrary", "Connecting to backend…");
    case BackendState::Kind::Ready:
        return QCoreApplication::translate("KnowledgeLibrary", "Loading library…");
    case BackendState::Kind::Failed:
        break;
    }
    return QCoreApplication::translate("KnowledgeLibrary", "Backend unavailable — retry shortly…");
}

} // namespace KnowledgeLibraryMainContentRules
