#include "vault/VaultGraphSheetWidgets.h"

#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/ThemeController.h"
#include "design/WidgetPalette.h"

#include <QFontMetrics>

#include <cmath>

VaultSnippetSegmentView::VaultSnippetSegmentView(const QList<VaultMentionSnippetSegment>& segments, QWidget* parent)
    : QLabel(parent), m_segments(segments)
{
    setFont(KavoFonts::caption(font()));
    setTextFormat(Qt::RichText);
    setWordWrap(true);
    setTextInteractionFlags(Qt::NoTextInteraction);
    // Two lines at most.
    setMaximumHeight(int(std::ceil(2 * QFontMetrics(font()).lineSpacing())) + 2);
    setAlignment(Qt::AlignLeading | Qt::AlignTop);
    QString plain;
    for (const VaultMentionSnippetSegment& segment : m_segments)
        plain += segment.text;
    setAccessibleName(plain.simplified());
    ThemeController::bindTheme(this, [this](const KavoTheme&) { restyle(); });
    restyle();
}

void VaultSnippetSegmentView::restyle()
{
    const KavoTheme theme = ThemeController::currentTheme();
    const QColor match = withAlpha(theme.accent.base, 0.22);
    const QString background = QStringLiteral("rgba(%1,%2,%3,%4)")
                                   .arg(match.red())
                                   .arg(match.green())
                                   .arg(match.blue())
                                   .arg(QString::number(match.alphaF(), 'f', 2));
    QString html;
    for (const VaultMentionSnippetSegment& segment : m_segments) {
        // The backend's text is escaped: it is shown, never interpreted.
        const QString text = QString(segment.text).replace(QLatin1Char('\n'), QLatin1Char(' ')).toHtmlEscaped();
        if (segment.role == QLatin1String("match"))
            html += QStringLiteral("<span style=\"background-color:%1\">%2</span>").arg(background, text);
        else
            html += text;
    }
    setText(html);
    setTextColor(this, theme.ink.secondary);
}

VaultGraphNoteList::VaultGraphNoteList(std::function<void(const QString&)> onOpen, QWidget* parent)
    : QListWidget(parent), m_onOpen(std::move(onOpen))
{
    setFrameShape(QFrame::NoFrame);
    setWordWrap(true);
    setUniformItemSizes(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { openRow(row(item)); });
    connect(this, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { openRow(row(item)); });
}

void VaultGraphNoteList::addNoteRow(const QString& noteID, const QString& title, const QString& detail)
{
    auto* item = new QListWidgetItem(detail.isEmpty() ? title : title + QLatin1Char('\n') + detail, this);
    item->setData(noteIDRole, noteID);
    if (noteID.isEmpty()) {
        item->setFont(KavoFonts::caption(font(), true));
        item->setFlags(Qt::ItemIsEnabled);
    } else {
        //: Vault graph sheet note row
        item->setToolTip(tr("Open note"));
    }
}

QStringList VaultGraphNoteList::rowNoteIDs() const
{
    QStringList ids;
    for (int i = 0; i < count(); ++i)
        ids.append(item(i)->data(noteIDRole).toString());
    return ids;
}

void VaultGraphNoteList::openRow(int row)
{
    QListWidgetItem* rowItem = item(row);
    if (!rowItem)
        return;
    const QString noteID = rowItem->data(noteIDRole).toString();
    if (!noteID.isEmpty() && m_onOpen)
        m_onOpen(noteID);
}

QLabel* makeVaultGraphSectionTitle(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(KavoFonts::callout(label->font(), true));
    return label;
}
