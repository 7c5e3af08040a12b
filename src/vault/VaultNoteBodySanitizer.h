#pragma once

#include <QString>

// The body with hot-linked web and file images, loopback URLs with a path and credential pairs
// replaced by fixed markers. Pure; runs before every save, never while typing.
QString sanitizeVaultNoteBody(const QString& body);
