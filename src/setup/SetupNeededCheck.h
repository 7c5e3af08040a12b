#pragma once

#include <QString>

#include <optional>

// Whether the first-run setup of this computer is complete, still needed or partly done, judged
// from the files in the Kavo home folder (~/.kavo unless a folder is given). Stateless; looks only
// at the file system and never fails.
namespace SetupNeededCheck {

enum class SetupState { complete, needed, partial };

// May delete the marker ".setup_wizard_done" when the configuration file says setup is not done.
SetupState currentState(const std::optional<QString>& folder = std::nullopt);
// Removes the private Python environments and the saved wizard progress; failures are skipped.
void resetEnvironments(const std::optional<QString>& folder = std::nullopt);
// <folder>/.setup_progress.json; touches no file.
QString progressFileURL(const std::optional<QString>& folder = std::nullopt);

// Whether the preferences in "app_prefs.json" name a usable language model.
bool isLLMConfigured(const QString& folder);

} // namespace SetupNeededCheck
