#include "chat/engine/NoteCommand.h"

#include "text/GraphemeText.h"

std::optional<QString> parseNoteCommand(const QString& text)
{
    static const QString command = QStringLiteral("/note");
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (trimmed.compare(command, Qt::CaseInsensitive) == 0)
        return QString();
    // Counted in characters: "/note" followed by a combining mark is not the command.
    const QStringList characters = GraphemeText::characters(trimmed);
    if (characters.size() <= command.size())
        return std::nullopt;
    if (characters.mid(0, command.size()).join(QString()).compare(command, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    const QString sixth = characters.at(command.size());
    if (!sixth.at(0).isSpace())
        return std::nullopt;
    return characters.mid(command.size()).join(QString()).trimmed();
}
