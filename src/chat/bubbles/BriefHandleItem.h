#pragma once

#include <QList>
#include <QString>

// One item of a morning brief section: "- **Label:** text".
struct BriefHandleItem
{
    int id = 0; // position among the section's accepted items
    QString label; // the bold lead-in without its trailing colon
    QString text;

    bool operator==(const BriefHandleItem&) const = default;
};

// The items of the section under `heading` (e.g. "**Handleable:**"), up to the next bold line.
QList<BriefHandleItem> parseBriefItems(const QString& text, const QString& heading);

// The text without a leading "[Verified]", "[Correction]" or "[Unverified]" (any case, after
// spaces and tabs) and the spaces and tabs after it; otherwise unchanged.
QString stripVerificationMarker(const QString& text);
