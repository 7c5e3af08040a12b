#pragma once

#include <QString>

// A note body as plain preview text: each kavo-vault attachment link becomes one word from its alt
// text ("Audio", "Video", "Image", "File" or "Attachment"), runs of three or more newlines become
// two, and the ends are trimmed.
QString vaultMarkdownPreviewText(const QString& body);
