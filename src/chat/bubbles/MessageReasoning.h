#pragma once

#include <QString>
#include <QStringList>

// The model's reasoning inside agent text: complete "<think>" and channel-thought blocks, then
// an unterminated block and everything after it. One ordered list for the whole process; the
// message text preparation and the results chip apply the same list.
const QStringList& reasoningPatterns();

// The text with every match of each pattern, in list order, removed (not trimmed).
QString removingReasoning(const QString& text);
