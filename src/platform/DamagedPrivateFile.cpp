#include "platform/DamagedPrivateFile.h"

#include "platform/AtomicPrivateFile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

QString unreadableCopyPath(const QString& path)
{
    // The user is told this name: the local time as a person reads it, sorting as names do.
    const QString base = path + QStringLiteral(".unreadable-")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
    QString candidate = base;
    for (int number = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++number)
        candidate = base + QLatin1Char('-') + QString::number(number);
    return candidate;
}

namespace {

// Where a cut-off JSON text can end: after a member that ended at a level up to `wholeDepth`,
// with the brackets still open then closed. The last such place that parses wins.
std::optional<QJsonDocument> wholeMembersOf(const QByteArray& bytes, int wholeDepth)
{
    struct Cut
    {
        qsizetype end;
        QByteArray closers;
    };
    QList<Cut> cuts;
    QByteArray open;
    bool inString = false;
    bool escaped = false;
    const auto closersOf = [](const QByteArray& brackets) {
        QByteArray closers;
        for (qsizetype i = brackets.size() - 1; i >= 0; --i)
            closers.append(brackets.at(i) == '{' ? '}' : ']');
        return closers;
    };
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            open.append(c);
        } else if (c == '}' || c == ']') {
            if (open.isEmpty())
                break;
            open.chop(1);
            if (!open.isEmpty() && open.size() <= wholeDepth)
                cuts.append({i + 1, closersOf(open)});
        } else if (c == ',' && !open.isEmpty() && open.size() <= wholeDepth) {
            cuts.append({i, closersOf(open)});
        }
    }
    for (qsizetype i = cuts.size() - 1; i >= 0; --i) {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(bytes.left(cuts.at(i).end) + cuts.at(i).closers, &error);
        if (error.error == QJsonParseError::NoError)
            return document;
    }
    return std::nullopt;
}

} // namespace

PrivateJsonRead readPrivateJsonFile(const QString& path, int wholeDepth)
{
    PrivateJsonRead read;
    QFile file(path);
    if (!file.exists())
        return read;
    const bool opened = file.open(QIODevice::ReadOnly);
    const QByteArray bytes = opened ? file.readAll() : QByteArray();
    QJsonParseError error{};
    const QJsonDocument whole = QJsonDocument::fromJson(bytes, &error);
    if (opened && error.error == QJsonParseError::NoError) {
        read.document = whole;
        return read;
    }
    const QString aside = unreadableCopyPath(path);
    if (opened && writePrivateFileAtomically(aside, bytes))
        read.keptAsidePath = aside;
    else
        read.copyFailed = true;
    // Invalid UTF-8 is the common damage: the rest of the file still reads. A write cut off
    // leaves the members before the cut.
    const QByteArray valid = QString::fromUtf8(bytes).toUtf8();
    const QJsonDocument repaired = QJsonDocument::fromJson(valid, &error);
    if (error.error == QJsonParseError::NoError)
        read.document = repaired;
    else
        read.document = wholeMembersOf(valid, wholeDepth);
    return read;
}
