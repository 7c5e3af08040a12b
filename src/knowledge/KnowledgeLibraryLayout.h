#pragma once

// Where a knowledge library view stands: the sidebar's column, or the workspace's main area.
enum class KnowledgeLibraryLayout { navigatorColumn, workspaceMain };
