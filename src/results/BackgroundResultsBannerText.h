#pragma once

#include "app/DisplayWindowItem.h"
#include "chat/engine/BackgroundResultsBannerPayload.h"

#include <QString>

// The texts of the background results banner.

// The single-commit title: one line, "Untitled result" when empty, over 60 characters cut to 59
// and "…".
QString backgroundResultsSingleCommitTitle(const QString& itemTitle);

// The banner for `coalescedCount` commits, worded for the Results workspace in front or not.
BackgroundResultsBannerPayload makeBackgroundResultsBannerPayload(const DisplayWindowItem& item, const QString& threadID,
                                                                  int coalescedCount, bool resultsWorkspaceInFront,
                                                                  bool actionEnabled);
