#pragma once

#include <QByteArrayView>
#include <QString>

// Hostile-input harnesses shared by the corpus replay tests and the optional libFuzzer targets
// (tests/fuzz). Each takes any bytes and answers an empty text when every property held, else
// what failed; a crash or a sanitizer report is a failure too.
namespace FuzzHarnesses {

// The stream parser: lines and events come out the same however the bytes are cut into
// chunks, lines hold no line break, and the held bytes stay under the caps.
QString sseParser(QByteArrayView input);

// URL and id helpers: the first line is an id, the second a relative path, the third a query
// value. No id or path leaves the backend's origin, an id travels as exactly one segment (or
// as "_invalid_id_") and a query value reads back unchanged.
QString backendURLs(QByteArrayView input);

// Stream payloads: every line is one event's data, decoded and handed to a conversation's
// view model as the chat stream does.
QString streamPayloads(QByteArrayView input);

} // namespace FuzzHarnesses
