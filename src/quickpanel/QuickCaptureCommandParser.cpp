#include "quickpanel/QuickCaptureCommandParser.h"

#include "text/DiacriticFolding.h"

namespace QuickCaptureCommandParser {

std::optional<QString> extractLeadingOption(const QString& prefix, QString& text)
{
    if (!text.toLower().startsWith(prefix))
        return std::nullopt;
    const QString rest = text.mid(prefix.size()).trimmed();
    QString value;
    if (rest.startsWith(u'"')) {
        const qsizetype close = rest.indexOf(u'"', 1);
        if (close < 0) {
            value = rest.mid(1);
            text.clear();
        } else {
            value = rest.mid(1, close - 1);
            text = rest.mid(close + 1).trimmed();
        }
    } else {
        qsizetype space = -1;
        for (qsizetype i = 0; i < rest.size(); ++i) {
            if (rest.at(i).isSpace()) {
                space = i;
                break;
            }
        }
        if (space < 0) {
            value = rest;
            text.clear();
        } else {
            value = rest.left(space);
            text = rest.mid(space).trimmed();
        }
    }
    return value.trimmed();
}

Result parse(const QString& text, const QString& selectedProjectID, const QList<CaptureProject>& projects)
{
    QString rest = text.trimmed();
    Result result;
    result.projectID = selectedProjectID;
    for (const CaptureProject& project : projects) {
        if (project.id == selectedProjectID) {
            result.projectName = project.name;
            break;
        }
    }

    const std::optional<QString> project = extractLeadingOption(QStringLiteral("project:"), rest);
    if (project && !project->isEmpty()) {
        const QString wanted = diacriticFolded(*project);
        QList<CaptureProject> matches;
        for (const CaptureProject& candidate : projects) {
            if (diacriticFolded(candidate.name) == wanted)
                matches.append(candidate);
        }
        result.projectID.clear();
        result.projectName.clear();
        if (matches.size() == 1) {
            result.projectID = matches.first().id;
            result.projectName = matches.first().name;
        } else if (matches.isEmpty()) {
            result.warning = QStringLiteral("Project not found \u2014 saved to Inbox");
        } else {
            result.warning = QStringLiteral("Choose project");
        }
    }
    const std::optional<QString> section = extractLeadingOption(QStringLiteral("section:"), rest);
    if (section && !section->isEmpty())
        result.section = *section;

    QStringList bodyPieces;
    for (const QString& piece : rest.split(u' ')) {
        if (piece.startsWith(u'#') && piece.size() > 1)
            result.tags.append(piece.mid(1));
        else
            bodyPieces.append(piece);
    }
    result.body = bodyPieces.join(u' ').trimmed();
    return result;
}

} // namespace QuickCaptureCommandParser
