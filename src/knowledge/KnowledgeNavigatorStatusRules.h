#pragma once

#include <QString>

// The navigator column's status line and search-setup banner.
namespace KnowledgeNavigatorStatusRules {

struct StatusLine
{
    bool visible = false;
    bool sweeping = false; // "Checking freshness…" stands in place of the message
    QString text;
};

// The freshness sweep's text wins; a message of only white space shows nothing.
StatusLine statusLine(bool isStalenessSweeping, const QString& statusMessage);

enum class SearchSetupBanner { none, attention, reindex };
// The attention row while a load error is shown, else the re-index row while a label is set.
SearchSetupBanner searchSetupBanner(const QString& embeddingLoadErrorDisplay, const QString& embeddingReindexLabel);

} // namespace KnowledgeNavigatorStatusRules
