#include "chat/engine/NoteCommand.h"

#include "text/GraphemeText.h"

std::optional<QString> parseNoteCommand(const QString& text)
{
    static const QString command = QStringLiteral("/note");
    const QStringView trimmed = QStringView(text).trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (trimmed.compare(command, Qt::CaseInsensitive) == 0)
        return QString();
    // Counted in characters: "/note" followed by a combining mark is not the command. Only the
    // first six are read, however long the text.
    const QList<qsizetype> starts = GraphemeText::leadingBoundaries(trimmed, command.size() + 1);
    if (starts.size() - 1 <= command.size())
        return std::nullopt;
    const qsizetype sixth = starts.at(command.size());
    if (trimmed.first(sixth).compare(command, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    if (!trimmed.at(sixth).isSpace())
        return std::nullopt;
    return trimmed.mid(sixth).trimmed().toString();
}
