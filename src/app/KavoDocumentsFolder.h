#pragma once

#include <QString>

// The Kavo folder in the user's documents folder (the desktop's own, localised one, usually
// ~/Documents/Kavo), where results and deliverables are kept for the user.
QString kavoDocumentsFolder();
