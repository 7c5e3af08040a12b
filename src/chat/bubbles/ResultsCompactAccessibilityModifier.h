#pragma once

#include <QString>

class QWidget;

// How assistive technologies read the compact results chip: as one element with `label` when
// its children are combined, or as a container whose text and button stay separately
// reachable (no label of its own).
struct ResultsCompactAccessibilityModifier
{
    bool combineChildren = false;
    QString label;

    // Marks `content` (and, when combined, hides its children from assistive technologies).
    void apply(QWidget* content) const;

    // Whether `widget` is read on its own, or only as part of a combined element above it.
    static bool isReachable(const QWidget* widget);
};
