#include "trust/AboutYouDocument.h"

namespace {

bool isAboutYouLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\n' || u == 0x0B || u == 0x0C || u == u'\r' || u == 0x0085 || u == 0x2028 || u == 0x2029;
}

QStringList aboutYouLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isAboutYouLineBreak(text.at(i))) {
            lines.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    lines.append(text.mid(start));
    return lines;
}

// Lines hold no line breaks, so Qt's trimming removes exactly the horizontal white space.
QString aboutYouTrimmed(const QString& line)
{
    return line.trimmed();
}

} // namespace

const AboutYouDocument& AboutYouDocument::empty()
{
    static const AboutYouDocument document;
    return document;
}

AboutYouDocument AboutYouDocument::parse(const QString& text)
{
    AboutYouDocument document = empty();
    std::optional<Section> section;
    std::optional<Section> subsection;
    bool titleSeen = false;

    auto closeSubsection = [&] {
        if (!subsection)
            return;
        if (section)
            section->subsections.append(*subsection);
        else
            // A "### " block before any "## " heading has no section to live in; it becomes a
            // section of its own rather than being dropped on the next save.
            document.sections.append(*subsection);
        subsection.reset();
    };
    auto closeSection = [&] {
        if (!section)
            return;
        document.sections.append(*section);
        section.reset();
    };

    for (const QString& raw : aboutYouLines(text)) {
        const QString line = aboutYouTrimmed(raw);
        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1String("# "))) {
            closeSubsection();
            closeSection();
            // Of several titles the last one wins; an earlier one stays as a preamble line so
            // that saving the sections never loses its text.
            if (titleSeen && !document.title.isEmpty())
                document.preamble.append(document.title);
            document.title = aboutYouTrimmed(line.mid(2));
            titleSeen = true;
        } else if (line.startsWith(QLatin1String("### "))) {
            closeSubsection();
            subsection = Section{};
            subsection->heading = aboutYouTrimmed(line.mid(4));
        } else if (line.startsWith(QLatin1String("## "))) {
            closeSubsection();
            closeSection();
            section = Section{};
            section->heading = aboutYouTrimmed(line.mid(3));
        } else {
            const bool bullet = line.startsWith(QLatin1String("- "));
            const QString item = bullet ? aboutYouTrimmed(line.mid(2)) : line;
            Section* target = subsection ? &*subsection : section ? &*section : nullptr;
            if (target) {
                target->items.append(item);
                if (bullet)
                    target->isList = true;
            } else {
                document.preamble.append(item);
            }
        }
    }
    closeSubsection();
    closeSection();
    return document;
}

QStringList AboutYouDocument::Section::markdownLines(int level) const
{
    QStringList lines;
    lines.append(QString(level, QLatin1Char('#')) + QLatin1Char(' ') + heading);
    for (const QString& item : items) {
        if (aboutYouTrimmed(item).isEmpty())
            continue;
        lines.append(isList ? QStringLiteral("- ") + item : item);
    }
    lines.append(QString());
    for (const Section& subsection : subsections)
        lines += subsection.markdownLines(level + 1);
    return lines;
}

QString AboutYouDocument::markdown() const
{
    QStringList lines{QStringLiteral("# ") + title, QString()};
    for (const QString& line : preamble) {
        if (line.isEmpty())
            continue;
        lines.append(line);
        lines.append(QString());
    }
    for (const Section& section : sections)
        lines += section.markdownLines(2);
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void AboutYouDocument::removeLines(const QString& text)
{
    const QString key = aboutYouTrimmed(text).toLower();
    if (key.isEmpty())
        return;
    auto matches = [&key](const QString& item) { return aboutYouTrimmed(item).toLower() == key; };
    for (Section& section : sections) {
        section.items.removeIf(matches);
        for (Section& subsection : section.subsections)
            subsection.items.removeIf(matches);
    }
}

bool AboutYouDocument::isNotAboutMeHeading(const QString& heading)
{
    return heading.compare(QLatin1String("Not about me"), Qt::CaseInsensitive) == 0;
}

QList<AboutYouDocument::Section> AboutYouDocument::ordinarySections() const
{
    QList<Section> result;
    for (const Section& section : sections) {
        if (!isNotAboutMeHeading(section.heading))
            result.append(section);
    }
    return result;
}

std::optional<AboutYouDocument::Section> AboutYouDocument::notAboutMeSection() const
{
    for (const Section& section : sections) {
        if (isNotAboutMeHeading(section.heading))
            return section;
    }
    return std::nullopt;
}
