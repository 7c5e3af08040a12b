#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// The About You profile as the window holds it: a title, a preamble and "## " sections (with
// "### " subsections) whose lines the user can correct. Parsed from and written back to Markdown.
struct AboutYouDocument
{
    struct Section
    {
        QUuid id = QUuid::createUuid();
        QString heading;
        QStringList items;
        bool isList = false;
        QList<Section> subsections;

        // Identity plays no part: two parses of one text are equal.
        bool operator==(const Section& other) const
        {
            return heading == other.heading && items == other.items && isList == other.isList
                && subsections == other.subsections;
        }

        // The section written at a heading level (2 for sections).
        QStringList markdownLines(int level) const;
    };

    QString title = QStringLiteral("About You");
    QStringList preamble;
    QList<Section> sections;

    bool operator==(const AboutYouDocument&) const = default;

    static const AboutYouDocument& empty();
    // Never fails. Text the structure has no place for is kept (see the source).
    static AboutYouDocument parse(const QString& text);
    QString markdown() const;

    // Removes every item equal to `text` after trimming and lower-casing both, from sections
    // and their subsections.
    void removeLines(const QString& text);

    QList<Section> ordinarySections() const;
    std::optional<Section> notAboutMeSection() const;
    static bool isNotAboutMeHeading(const QString& heading);
};
