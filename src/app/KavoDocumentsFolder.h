#pragma once

#include <QString>

// The Kavo folder in the user's documents folder (the desktop's own, localised one, usually
// ~/Documents/Kavo), where results and deliverables are kept for the user. It is read once and
// kept for the run: the backend is handed the same folder at its start (as KAVO_DOCUMENTS_DIR,
// `kavoDocumentsParentFolder`) and keeps it, so a folder the desktop's settings move while Kavo
// runs is taken up at the next start, by both at once.
QString kavoDocumentsFolder();
// The documents folder that holds it, as the backend is given it.
QString kavoDocumentsParentFolder();
