#include "chat/approvals/ShownCommand.h"

#include "text/GraphemeText.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QStringView>

#include <algorithm>
#include <cmath>

namespace {

// A run of spaces longer than this shows as a count, so it cannot push the rest of its line out
// of view; so does a run at the end of a line, which would not be seen at all.
constexpr qsizetype kShownSpaceRun = 8;

QString spacesMark(qsizetype count)
{
    return count == 1 ? QStringLiteral("\u27E81 space\u27E9") : QStringLiteral("\u27E8%1 spaces\u27E9").arg(count);
}

// Characters drawn as nothing though they are letters or symbols.
bool isBlankLetter(char32_t scalar)
{
    return scalar == 0x115F || scalar == 0x1160 || scalar == 0x3164 || scalar == 0xFFA0 || scalar == 0x2800;
}

// Whether a character outside ASCII shows only as its code: it draws nothing or changes how its
// neighbours draw (controls, formats, separators, marks that join the character before, letters
// that turn the order of the line), or it is no assigned character.
bool showsOnlyAsCode(char32_t scalar)
{
    switch (QChar::category(scalar)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        break;
    }
    switch (QChar::direction(scalar)) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirAN:
        return true;
    default:
        break;
    }
    return isBlankLetter(scalar);
}

// One character other than the space: ASCII that draws shows as itself, an ASCII control as its
// code alone (few fonts draw the control pictures); anything else outside ASCII as its code, after
// the character itself when that draws on its own, so a look-alike letter never passes for an
// ASCII one.
void appendVisibleCharacter(QString& shown, char32_t scalar)
{
    if (scalar < 0x20 || scalar == 0x7F) {
        shown += codePointMark(scalar);
        return;
    }
    if (scalar < 0x7F) {
        shown += QChar(char16_t(scalar));
        return;
    }
    if (!showsOnlyAsCode(scalar)) {
        if (QChar::requiresSurrogates(scalar)) {
            shown += QChar(QChar::highSurrogate(scalar));
            shown += QChar(QChar::lowSurrogate(scalar));
        } else {
            shown += QChar(char16_t(scalar));
        }
    }
    shown += codePointMark(scalar);
}

// One line of the command (`line` starts at `offset` in it); `secrets` are the places that lie
// in this line, in order.
ShownCommandLine shownLine(QStringView line, qsizetype offset, const QList<CommandSecret>& secrets)
{
    ShownCommandLine shown;
    QString& text = shown.text;
    text.reserve(line.size());
    qsizetype spaces = 0;
    const auto endSpaces = [&text, &spaces](bool atLineEnd) {
        if (spaces == 0)
            return;
        if (atLineEnd || spaces > kShownSpaceRun)
            text += spacesMark(spaces);
        else
            text.resize(text.size() + spaces, QLatin1Char(' '));
        spaces = 0;
    };
    qsizetype nextSecret = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (nextSecret < secrets.size() && secrets.at(nextSecret).start == offset + i) {
            endSpaces(false);
            const CommandSecret& secret = secrets.at(nextSecret++);
            const QString mark = commandSecretMark(secret.label);
            shown.secretMarks.append({text.size(), mark.size()});
            text += mark;
            i += secret.length - 1;
            continue;
        }
        const QChar unit = line.at(i);
        if (unit == QLatin1Char(' ')) {
            ++spaces;
            continue;
        }
        endSpaces(false);
        char32_t scalar = unit.unicode();
        // A lone surrogate stays itself, shown by its code.
        if (unit.isHighSurrogate() && i + 1 < line.size() && line.at(i + 1).isLowSurrogate())
            scalar = QChar::surrogateToUcs4(unit, line.at(++i));
        appendVisibleCharacter(text, scalar);
    }
    endSpaces(true);
    return shown;
}

// A character a secret's mark may stand for: one that cannot change how the shell reads the
// command (no white space, quote, operator, expansion, glob or comment), so a mark never hides
// more than a word's inert letters, whatever the kept value holds.
bool isInertInAWord(QChar unit)
{
    static const QString allowed = QStringLiteral("_.+/=:@%,-^");
    return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') || (unit >= u'0' && unit <= u'9')
        || allowed.contains(unit);
}

std::optional<qsizetype> wholeCount(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number) || number != std::trunc(number) || number < 0 || number > 1e9)
        return std::nullopt;
    return qsizetype(number);
}

} // namespace

QString codePointMark(char32_t scalar)
{
    return QStringLiteral("\u27E8U+%1\u27E9").arg(QString::number(uint(scalar), 16).toUpper().rightJustified(4, QLatin1Char('0')));
}

QString commandSecretMark(const QString& label)
{
    return QStringLiteral("\u27E6") + label + QStringLiteral("\u27E7");
}

QString commandSecretLabel(const QString& name)
{
    // The backend's own words for the secret; any other text says only that it is one.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9 '._-]{0,79}$"));
    if (plain.match(name).hasMatch() && !name.contains(QStringLiteral("  ")))
        return name;
    return QStringLiteral("a secret Kavo keeps");
}

QList<CommandSecret> parseCommandSecrets(const QJsonValue& value, const QString& command)
{
    QList<CommandSecret> secrets;
    qsizetype end = 0;
    for (const QJsonValue& entry : value.toArray()) {
        const QJsonObject place = entry.toObject();
        const std::optional<qsizetype> start = wholeCount(place.value(QStringLiteral("start")));
        const std::optional<qsizetype> length = wholeCount(place.value(QStringLiteral("length")));
        const QString label = commandSecretLabel(place.value(QStringLiteral("name")).toString());
        if (!start || !length || *length < 1 || *start < end || *start + *length > command.size())
            continue;
        const QStringView stretch = QStringView(command).mid(*start, *length);
        // A mark never takes half of a character's pair, nor a character that means something to
        // the shell (a line's end among them).
        const bool splitsPair = (*start > 0 && command.at(*start).isLowSurrogate() && command.at(*start - 1).isHighSurrogate())
            || (*start + *length < command.size() && command.at(*start + *length).isLowSurrogate()
                && command.at(*start + *length - 1).isHighSurrogate());
        if (splitsPair || !std::all_of(stretch.begin(), stretch.end(), isInertInAWord))
            continue;
        secrets.append({*start, *length, label});
        end = *start + *length;
    }
    return secrets;
}

const QString& commandLineBreakMark()
{
    static const QString mark = QStringLiteral("\u21B5");
    return mark;
}

QString joinedOnOneLine(const QStringList& lines)
{
    return lines.join(QLatin1Char(' ') + commandLineBreakMark() + QLatin1Char(' '));
}

QString ShownCommand::oneLineText() const
{
    QStringList texts;
    texts.reserve(lines.size());
    for (const ShownCommandLine& line : lines)
        texts << line.text;
    return joinedOnOneLine(texts);
}

QString ShownCommand::text() const
{
    QStringList texts;
    texts.reserve(lines.size());
    for (const ShownCommandLine& line : lines)
        texts << line.text;
    return texts.join(QLatin1Char('\n'));
}

ShownCommand shownCommand(const QString& command, const QList<CommandSecret>& secrets)
{
    ShownCommand shown;
    shown.characterCount = GraphemeText::count(command);
    int lineNumber = 0;
    int blankRun = 0;
    // `lastBlank` is the number of the run's last line.
    const auto endBlankRun = [&shown, &blankRun](int lastBlank) {
        if (blankRun == 1) {
            shown.lines.append({QString(), {}, lastBlank, 1});
        } else if (blankRun > 1) {
            shown.lines.append({QStringLiteral("\u27E8%1 blank lines\u27E9").arg(blankRun), {}, lastBlank - blankRun + 1,
                                blankRun});
        }
        blankRun = 0;
    };
    qsizetype offset = 0;
    qsizetype nextSecret = 0;
    for (const QStringView line : QStringView(command).split(QLatin1Char('\n'))) {
        ++lineNumber;
        if (line.isEmpty()) {
            ++blankRun;
            offset += 1;
            continue;
        }
        endBlankRun(lineNumber - 1);
        QList<CommandSecret> inLine;
        while (nextSecret < secrets.size() && secrets.at(nextSecret).start < offset + line.size())
            inLine.append(secrets.at(nextSecret++));
        ShownCommandLine shownOne = shownLine(line, offset, inLine);
        shownOne.firstLine = lineNumber;
        shown.lines.append(shownOne);
        offset += line.size() + 1;
    }
    endBlankRun(lineNumber);
    shown.lineCount = lineNumber;
    return shown;
}

QString commandSizeText(qsizetype characters, int lines)
{
    const QLocale locale;
    const QString chars = characters == 1 ? QStringLiteral("1 character")
                                          : locale.toString(qlonglong(characters)) + QStringLiteral(" characters");
    const QString rows = lines == 1 ? QStringLiteral("1 line") : locale.toString(lines) + QStringLiteral(" lines");
    return chars + QStringLiteral(" on ") + rows;
}
