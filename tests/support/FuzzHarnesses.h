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

// Offer blocks in tool output: the first line is a tool name, the rest the bubble's text. Only a
// tool allowed to make an offer makes one, never from a failed call; every offer holds only
// allowed values; stripping a block never adds text.
QString offerBlocks(QByteArrayView input);

// Theme packs: the input is a pack file. A pack that loads keeps its folder's id and a supported
// version, its colours are valid, and it resolves onto a theme for both appearances.
QString themePacks(QByteArrayView input);

} // namespace FuzzHarnesses
