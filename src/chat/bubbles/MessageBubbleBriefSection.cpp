#include "chat/bubbles/MessageBubbleBriefSection.h"

#include "chat/bubbles/MessageBubbleBriefChip.h"
#include "chat/bubbles/ToolViewStyle.h"
#include "design/FlowLayout.h"
#include "design/SymbolIcon.h"
#include "design/WidgetPalette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

QString MessageBubbleBriefSection::message(Kind kind, const BriefHandleItem& item)
{
    if (kind == Kind::handle)
        return item.label + QStringLiteral(": ") + item.text;
    return QStringLiteral("That's not right \u2014 ") + item.text;
}

QString MessageBubbleBriefSection::toolTip(Kind kind, const BriefHandleItem& item)
{
    if (kind == Kind::handle)
        return QStringLiteral("Handle: ") + item.label;
    return QStringLiteral("Not right: ") + item.text;
}

MessageBubbleBriefSection::MessageBubbleBriefSection(Kind kind, const QList<BriefHandleItem>& items,
                                                     std::function<void(const QString&)> onHandleBriefItem,
                                                     QWidget* parent)
    : QWidget(parent), m_kind(kind), m_heading(new QLabel(this)), m_flow(nullptr)
{
    const bool handle = kind == Kind::handle;
    const ToolViewStyle::Colors colors = ToolViewStyle::colors();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(8);

    auto* headingRow = new QHBoxLayout;
    headingRow->setSpacing(4);
    auto* headingIcon = new QLabel(this);
    const QFont headingFont = ToolViewStyle::caption2(true);
    const int glyph = QFontMetrics(headingFont).height();
    headingIcon->setPixmap(SymbolIcon::pixmap(handle ? QStringLiteral("hand.tap") : QStringLiteral("sparkles"),
                                              colors.secondary, glyph, devicePixelRatioF()));
    m_heading->setText(handle ? QStringLiteral("Handle") : QStringLiteral("I picked up"));
    m_heading->setTextFormat(Qt::PlainText);
    m_heading->setFont(headingFont);
    setTextColor(m_heading, colors.secondary);
    headingRow->addWidget(headingIcon);
    headingRow->addWidget(m_heading);
    headingRow->addStretch(1);
    column->addLayout(headingRow);

    auto* chipsHost = new QWidget(this);
    m_flow = new FlowLayout(8, chipsHost);
    const QString symbol = handle ? QStringLiteral("hand.tap") : QStringLiteral("xmark.circle");
    for (const BriefHandleItem& item : items) {
        // The chip shows exactly the message it sends.
        const QString sent = message(kind, item);
        auto* chip = new MessageBubbleBriefChip(symbol, sent, chipsHost);
        chip->setToolTip(toolTip(kind, item));
        connect(chip, &QAbstractButton::clicked, chip, [onHandleBriefItem, sent] {
            if (onHandleBriefItem)
                onHandleBriefItem(sent);
        });
        m_flow->addWidget(chip);
        m_chips.append(chip);
    }
    column->addWidget(chipsHost);
}
