#include "vault/VaultGraphSheetWidgets.h"

#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyledItemDelegate>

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
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) { restyle(); });
    restyle();
}

void VaultSnippetSegmentView::restyle()
{
    const KavoTheme theme = ThemeLookup::currentTheme();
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

namespace {

constexpr int vaultGraphRowPadding = 5;

// A note row: the title in the list's font, the detail below it as a secondary caption.
class VaultGraphNoteRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const KavoTheme theme = ThemeLookup::currentTheme();
        const QRect rect = option.rect.adjusted(6, vaultGraphRowPadding, -6, -vaultGraphRowPadding);
        painter->save();
        if (option.state & QStyle::State_MouseOver && !index.data(VaultGraphNoteList::noteIDRole).toString().isEmpty())
            painter->fillRect(option.rect, withAlpha(theme.accent.base, 0.10));
        const QFont titleFont = index.data(Qt::FontRole).isValid() ? index.data(Qt::FontRole).value<QFont>() : option.font;
        const QFontMetrics titleMetrics(titleFont);
        painter->setFont(titleFont);
        painter->setPen(theme.ink.primary);
        painter->drawText(QRect(rect.left(), rect.top(), rect.width(), titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, rect.width()));
        const QString detail = index.data(VaultGraphNoteList::detailRole).toString();
        if (!detail.isEmpty()) {
            const QFont captionFont = KavoFonts::caption(option.font);
            const QFontMetrics captionMetrics(captionFont);
            painter->setFont(captionFont);
            painter->setPen(theme.ink.secondary);
            painter->drawText(QRect(rect.left(), rect.top() + titleMetrics.height() + 1, rect.width(), captionMetrics.height()),
                              Qt::AlignLeft | Qt::AlignVCenter,
                              captionMetrics.elidedText(detail, Qt::ElideRight, rect.width()));
        }
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QFont titleFont = index.data(Qt::FontRole).isValid() ? index.data(Qt::FontRole).value<QFont>() : option.font;
        int height = QFontMetrics(titleFont).height() + 2 * vaultGraphRowPadding;
        if (!index.data(VaultGraphNoteList::detailRole).toString().isEmpty())
            height += QFontMetrics(KavoFonts::caption(option.font)).height() + 1;
        return {option.rect.width(), height};
    }
};

} // namespace

VaultGraphNoteList::VaultGraphNoteList(std::function<void(const QString&)> onOpen, QWidget* parent)
    : QListWidget(parent), m_onOpen(std::move(onOpen))
{
    setFrameShape(QFrame::NoFrame);
    setWordWrap(true);
    setUniformItemSizes(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(true);
    setItemDelegate(new VaultGraphNoteRowDelegate(this));
    connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { openRow(row(item)); });
    connect(this, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { openRow(row(item)); });
}

void VaultGraphNoteList::addNoteRow(const QString& noteID, const QString& title, const QString& detail)
{
    auto* item = new QListWidgetItem(title, this);
    item->setData(noteIDRole, noteID);
    item->setData(detailRole, detail);
    item->setData(Qt::AccessibleTextRole, detail.isEmpty() ? title : title + QStringLiteral(", ") + detail);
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
