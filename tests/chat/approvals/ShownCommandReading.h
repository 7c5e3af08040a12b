#pragma once

#include <QChar>
#include <QHash>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// Reading a command as an approval shows it, the way a person does who knows its marks: each
// mark in angle brackets stands for what it names (a control too), a secret's mark in white
// brackets for that secret's value, and a
// character outside ASCII must be followed by its own code. Nothing when the text holds a
// character that could not be read back (one outside ASCII without its code, a mark that names
// nothing).
namespace ShownCommandReading {

inline QString codeOf(char32_t scalar)
{
    return QStringLiteral("\u27E8U+%1\u27E9").arg(QString::number(uint(scalar), 16).toUpper().rightJustified(4, QLatin1Char('0')));
}

// What each secret's mark stands for, by the secret's label.
using SecretValues = QHash<QString, QString>;

inline std::optional<QString> readLine(const QString& line, const SecretValues& secrets = {})
{
    static const QRegularExpression mark(QStringLiteral("\u27E8(?:U\\+([0-9A-F]{4,6})|(\\d+) spaces?)\u27E9"));
    QString read;
    qsizetype i = 0;
    while (i < line.size()) {
        const QChar unit = line.at(i);
        char32_t scalar = unit.unicode();
        qsizetype width = 1;
        if (unit.isHighSurrogate() && i + 1 < line.size() && line.at(i + 1).isLowSurrogate()) {
            scalar = QChar::surrogateToUcs4(unit, line.at(i + 1));
            width = 2;
        }
        if (scalar >= 0x80 && QStringView(line).mid(i + width).startsWith(codeOf(scalar))) {
            read += line.mid(i, width);
            i += width + codeOf(scalar).size();
            continue;
        }
        if (scalar == 0x27E6) {
            const qsizetype close = line.indexOf(QChar(0x27E7), i);
            if (close < 0 || !secrets.contains(line.mid(i + 1, close - i - 1)))
                return std::nullopt;
            read += secrets.value(line.mid(i + 1, close - i - 1));
            i = close + 1;
            continue;
        }
        if (scalar == 0x27E8) {
            const QRegularExpressionMatch found = mark.match(line, i, QRegularExpression::NormalMatch,
                                                                    QRegularExpression::AnchorAtOffsetMatchOption);
            if (!found.hasMatch())
                return std::nullopt;
            if (found.hasCaptured(1)) {
                const char32_t named = found.captured(1).toUInt(nullptr, 16);
                if (QChar::requiresSurrogates(named)) {
                    read += QChar(QChar::highSurrogate(named));
                    read += QChar(QChar::lowSurrogate(named));
                } else {
                    read += QChar(char16_t(named));
                }
            } else {
                read += QString(found.captured(2).toInt(), QLatin1Char(' '));
            }
            i += found.capturedLength();
            continue;
        }
        if (scalar >= 0x20 && scalar < 0x7F)
            read += unit;
        else
            return std::nullopt;
        i += width;
    }
    return read;
}

inline std::optional<QString> read(const QString& shown, const SecretValues& secrets = {})
{
    static const QRegularExpression blankLines(QStringLiteral("^\u27E8(\\d+) blank lines\u27E9$"));
    QStringList lines;
    for (const QString& line : shown.split(QLatin1Char('\n'))) {
        if (const QRegularExpressionMatch run = blankLines.match(line); run.hasMatch()) {
            for (int n = run.captured(1).toInt(); n > 0; --n)
                lines << QString();
            continue;
        }
        const std::optional<QString> read = readLine(line, secrets);
        if (!read)
            return std::nullopt;
        lines << *read;
    }
    return lines.join(QLatin1Char('\n'));
}

// The first character of `shown` that a person would not see as itself, as its code; empty when
// every one shows: nothing that draws blank or joins, reorders or breaks the line (other than a
// line feed), no space at a line's end and no run of more than eight spaces.
inline QString firstUnseen(const QString& shown)
{
    for (const QString& line : shown.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char(' ')))
            return QStringLiteral("a space at a line's end");
        if (line.contains(QString(9, QLatin1Char(' '))))
            return QStringLiteral("a run of nine spaces");
        for (const char32_t scalar : line.toUcs4()) {
            if (scalar >= 0x20 && scalar < 0x7F)
                continue;
            const QChar::Category category = QChar::category(scalar);
            const QChar::Direction direction = QChar::direction(scalar);
            const bool unseen = scalar < 0x80 || category == QChar::Other_Control || category == QChar::Other_Format
                || category == QChar::Other_Surrogate || category == QChar::Other_PrivateUse
                || category == QChar::Other_NotAssigned || category == QChar::Mark_NonSpacing
                || category == QChar::Mark_SpacingCombining || category == QChar::Mark_Enclosing
                || category == QChar::Separator_Space || category == QChar::Separator_Line
                || category == QChar::Separator_Paragraph || direction == QChar::DirR || direction == QChar::DirAL
                || direction == QChar::DirAN || scalar == 0x3164 || scalar == 0x115F || scalar == 0x1160
                || scalar == 0xFFA0 || scalar == 0x2800;
            if (unseen)
                return codeOf(scalar);
        }
    }
    return QString();
}

} // namespace ShownCommandReading
