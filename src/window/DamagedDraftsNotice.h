#pragma once

class QWidget;

// Once a launch, over `window`: the file of unsent messages was damaged when it was read. What
// could be read of it is back in its conversations; the user is told where the file as it was is
// kept (or that it could not be kept).
void tellOfDamagedComposerDrafts(QWidget* window);
