#pragma once

#include <QList>
#include <QScrollArea>
#include <QString>

// A positional line comparison of two texts: equal lines once, differing positions as a
// removed line and an added line. Draws only the lines in view, so long files open at once.
class DiffView : public QScrollArea
{
    Q_OBJECT
public:
    enum class Kind { Same, Removed, Added };
    struct Line
    {
        Kind kind;
        QString text; // with its "  ", "- " or "+ " prefix
        bool operator==(const Line&) const = default;
    };

    DiffView(const QString& baseline, const QString& proposed, QWidget* parent = nullptr);

    // Lines end at LF, VT, FF, CR, NEL, LS and PS; k breaks give k + 1 lines.
    static QStringList splitLines(const QString& text);
    static QList<Line> diffLines(const QString& baseline, const QString& proposed);

    const QList<Line>& lines() const { return m_lines; }

private:
    QList<Line> m_lines;
};
