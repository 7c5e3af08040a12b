#pragma once

#include <QString>

// Whether the backend's text says there is no such document, library or notes instead of
// giving them (it begins, trimmed, with one of the backend's not-found phrases).
bool isSummaryNotFoundText(const QString& text);

// The text without the backend's leading "[name] chars …" or "[name] studied notes chars …"
// line and the blank lines after it.
QString summaryTextWithoutHeader(const QString& text);
