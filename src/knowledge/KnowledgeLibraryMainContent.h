#pragma once

#include "app/BackendState.h"
#include "knowledge/CorporaLoadState.h"

#include <QString>

// What the library's main area shows.
enum class KnowledgeLibraryMainContent { onboarding, folderWorkspace, loading, placeholder, failure };

// The model state the choice reads.
struct KnowledgeLibraryMainContentInputs
{
    bool showsLibraryOnboarding = false;
    bool hasSelectedFolder = false;
    bool unifiedSearchPanelPinned = false;
    bool isWorkspaceForeground = false;
    CorporaLoadState corporaLoadState;
};

namespace KnowledgeLibraryMainContentRules {
// Checked in order: onboarding, a folder (or the pinned search), loading, placeholder, failure.
KnowledgeLibraryMainContent choose(const KnowledgeLibraryMainContentInputs& inputs);
// The loading state's line, worded by the backend's state.
QString loadingText(const BackendState& backendState);
} // namespace KnowledgeLibraryMainContentRules
