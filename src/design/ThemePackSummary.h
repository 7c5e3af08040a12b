#pragma once

#include <QString>

// One row of the pack list.
struct ThemePackSummary
{
    enum class Source { BuiltIn, User };
    QString id;
    QString name;
    Source source = Source::BuiltIn;
    bool operator==(const ThemePackSummary&) const = default;
};
