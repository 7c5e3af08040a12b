#include "settings/DiffView.h"

#include "design/KavoFonts.h"
#include "settings/MCPPaneText.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>

namespace {

// The canvas inside the scroll area: one row per line, painted for the exposed rows only.
class DiffLinesCanvas : public QWidget
{
public:
    DiffLinesCanvas(const QList<DiffView::Line>& lines, QWidget* parent) : QWidget(parent), m_lines(lines)
    {
        setFont(KavoFonts::withPixelSize(KavoFonts::monospaced(), KavoFonts::kCaptionPixelSize + 1));
        const QFontMetrics metrics(font());
        m_lineHeight = metrics.lineSpacing();
        int widest = 0;
        for (const DiffView::Line& line : m_lines)
            widest = std::max(widest, metrics.horizontalAdvance(line.text));
        setFixedSize(widest + 2 * kPadding, int(m_lines.size()) * m_lineHeight + 2 * kPadding);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        const QRect exposed = event->rect();
        const int first = std::max(0, (exposed.top() - kPadding) / m_lineHeight);
        const int last = std::min(int(m_lines.size()) - 1, (exposed.bottom() - kPadding) / m_lineHeight);
        const QColor primary = MCPPaneText::primary();
        const QColor red = MCPPaneText::red();
        const QColor green = MCPPaneText::green();
        const int ascent = QFontMetrics(font()).ascent();
        for (int i = first; i <= last; ++i) {
            const DiffView::Line& line = m_lines.at(i);
            painter.setPen(line.kind == DiffView::Kind::Same ? primary : line.kind == DiffView::Kind::Removed ? red : green);
            painter.drawText(kPadding, kPadding + i * m_lineHeight + ascent, line.text);
        }
    }

private:
    static constexpr int kPadding = 8;
    QList<DiffView::Line> m_lines;
    int m_lineHeight = 14;
};

} // namespace

DiffView::DiffView(const QString& baseline, const QString& proposed, QWidget* parent)
    : QScrollArea(parent), m_lines(diffLines(baseline, proposed))
{
    setObjectName(QStringLiteral("DiffView"));
    auto* canvas = new DiffLinesCanvas(m_lines, this);
    setWidget(canvas);
    setBackgroundRole(QPalette::Base);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setMaximumHeight(300);
    setMinimumHeight(std::min(300, canvas->height() + 24));
}

QStringList DiffView::splitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r' || c == 0x0085 || c == 0x2028 || c == 0x2029) {
            lines.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    lines.append(text.mid(start));
    return lines;
}

QList<DiffView::Line> DiffView::diffLines(const QString& baseline, const QString& proposed)
{
    const QStringList before = splitLines(baseline);
    const QStringList after = splitLines(proposed);
    const qsizetype count = std::max(before.size(), after.size());
    QList<Line> lines;
    lines.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        const QString oldLine = i < before.size() ? before.at(i) : QString();
        const QString newLine = i < after.size() ? after.at(i) : QString();
        if (oldLine == newLine || oldLine.normalized(QString::NormalizationForm_C) == newLine.normalized(QString::NormalizationForm_C)) {
            lines.append({Kind::Same, QStringLiteral("  ") + oldLine});
            continue;
        }
        if (!oldLine.isEmpty())
            lines.append({Kind::Removed, QStringLiteral("- ") + oldLine});
        if (!newLine.isEmpty())
            lines.append({Kind::Added, QStringLiteral("+ ") + newLine});
    }
    return lines;
}
