#include "chat/approvals/GrantOfferCard.h"

#include "chat/approvals/GrantOfferCardModel.h"
#include "design/BusyBar.h"
#include "design/KavoTheme.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSize>
#include <QVBoxLayout>

namespace {

QFont caption2Font(const QFont& base)
{
    QFont font = OfferCardFrame::captionFont(base);
    font.setPointSizeF(font.pointSizeF() * 0.92);
    return font;
}

} // namespace

GrantOfferCard::GrantOfferCard(GrantOfferCardModel* model, QWidget* parent) : OfferCardFrame(0.85, parent), m_model(model)
{
    if (!m_model->parent())
        m_model->setParent(this);
    // The column spans the card, so wrapped texts use its whole width; items keep to the leading edge.
    m_title = addTitle(QString());
    m_body = addCaption(QString());
    m_rationaleRow = addSymbolRow(QStringLiteral("lightbulb"), &m_rationaleIcon, &m_rationale);
    m_outcomeRow = addSymbolRow(QStringLiteral("checkmark.circle.fill"), &m_outcomeIcon, &m_outcome);
    m_declinedText = addCaption(GrantOfferCardModel::declinedText());
    m_failedRow = addSymbolRow(QStringLiteral("exclamationmark.triangle.fill"), &m_failedIcon, &m_failed);
    m_failed->setProperty("kavoSecondary", false);

    m_actions = new QWidget(this);
    auto* actions = new QVBoxLayout(m_actions);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(8);

    m_choiceRow = new QWidget(m_actions);
    auto* row = new QHBoxLayout(m_choiceRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_progress = makeBusyBar(QSize(32, 8), m_choiceRow);
    row->addWidget(m_progress, 0, Qt::AlignVCenter);
    m_applying = new QLabel(QStringLiteral("Applying…"), m_choiceRow);
    m_applying->setFont(caption2Font(font()));
    m_applying->setProperty("kavoSecondary", true);
    setPaletteColor(m_applying, QPalette::WindowText, m_secondaryInk);
    row->addWidget(m_applying, 0, Qt::AlignVCenter);
    // Every level any ability offers, in button order; refresh() shows the offer's own.
    for (const auto& [level, label] : GrantOfferCardModel::levelOptions(QString())) {
        QPushButton* button = smallButton(label, true, m_choiceRow);
        row->addWidget(button, 0, Qt::AlignVCenter);
        m_levelButtons.insert(level, button);
        m_orderedButtons << button;
        connect(button, &QPushButton::clicked, m_model, [this, level = level] { m_model->choose(level); });
    }
    m_decline = smallButton(QStringLiteral("Decline"), false, m_choiceRow);
    row->addWidget(m_decline, 0, Qt::AlignVCenter);
    m_orderedButtons << m_decline;
    row->addStretch(1);
    connect(m_decline, &QPushButton::clicked, m_model, [this] { m_model->choose(GrantOfferCardModel::declineChoice); });
    actions->addWidget(m_choiceRow);

    m_settings = new QPushButton(QStringLiteral("Open Abilities settings"), m_actions);
    m_settings->setFlat(true);
    m_settings->setFocusPolicy(Qt::NoFocus);
    m_settings->setAutoDefault(false);
    m_settings->setCursor(Qt::PointingHandCursor);
    m_settings->setFont(caption2Font(font()));
    m_settings->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; }"));
    actions->addWidget(m_settings, 0, Qt::AlignLeft);
    connect(m_settings, &QPushButton::clicked, m_model, &GrantOfferCardModel::openAbilitiesSettings);
    column()->addWidget(m_actions);

    connect(m_model, &GrantOfferCardModel::changed, this, &GrantOfferCard::refresh);
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) { restyle(); });
    refresh();
}

QWidget* GrantOfferCard::addSymbolRow(const QString& symbol, QLabel** iconOut, QLabel** textOut)
{
    auto* rowWidget = new QWidget(this);
    rowWidget->setProperty("kavoSymbol", symbol);
    auto* layout = new QHBoxLayout(rowWidget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* icon = new QLabel(rowWidget);
    icon->setFixedSize(14, 14);
    layout->addWidget(icon, 0, Qt::AlignTop);
    auto* text = new QLabel(rowWidget);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setFont(captionFont(font()));
    text->setProperty("kavoSecondary", true);
    setPaletteColor(text, QPalette::WindowText, m_secondaryInk);
    layout->addWidget(text, 1);
    column()->addWidget(rowWidget);
    *iconOut = icon;
    *textOut = text;
    return rowWidget;
}

void GrantOfferCard::showEvent(QShowEvent* event)
{
    OfferCardFrame::showEvent(event);
    // A card that comes (back) on screen offers the choice afresh; the backend keeps the answer.
    m_model->resetState();
}

void GrantOfferCard::restyle()
{
    const KavoAppearance appearance = ThemeLookup::currentAppearance();
    const QColor orange = KavoSystemColors::orange(appearance);
    setPaletteColor(m_failed, QPalette::WindowText, orange);
    setPaletteColor(m_settings, QPalette::ButtonText, m_secondaryInk);
    QPalette bordered = m_decline->palette();
    const QColor base = KavoSystemColors::controlBackground(appearance);
    bordered.setColor(QPalette::Button, appearance == KavoAppearance::Dark ? base.lighter(170) : base);
    bordered.setColor(QPalette::ButtonText, KavoSystemColors::primaryLabel(appearance));
    m_decline->setPalette(bordered);
    const qreal ratio = devicePixelRatioF();
    m_rationaleIcon->setPixmap(SymbolIcon::pixmap(QStringLiteral("lightbulb"), m_secondaryInk, 12, ratio));
    m_outcomeIcon->setPixmap(SymbolIcon::pixmap(QStringLiteral("checkmark.circle.fill"), m_secondaryInk, 12, ratio));
    m_failedIcon->setPixmap(SymbolIcon::pixmap(QStringLiteral("exclamationmark.triangle.fill"), orange, 12, ratio));
}

QList<QPushButton*> GrantOfferCard::visibleChoiceButtons() const
{
    QList<QPushButton*> shown;
    for (QPushButton* button : m_orderedButtons) {
        if (button->isVisibleTo(this))
            shown << button;
    }
    return shown;
}

void GrantOfferCard::refresh()
{
    const GrantOfferCardModel& model = *m_model;
    const GrantOfferPayload& offer = model.offer();
    m_title->setText(offer.title);
    m_body->setText(offer.body);
    m_body->setVisible(!offer.body.isEmpty());
    m_rationale->setText(offer.rationale);
    m_rationaleRow->setVisible(!offer.rationale.isEmpty());

    m_outcomeRow->setVisible(model.outcomeText().has_value());
    m_outcome->setText(model.outcomeText().value_or(QString()));
    m_declinedText->setVisible(!model.outcomeText() && model.declined());
    m_failedRow->setVisible(model.failedText().has_value());
    m_failed->setText(model.failedText().value_or(QString()));

    m_actions->setVisible(!model.isAnswered());
    const bool applying = model.inFlight().has_value();
    m_progress->setVisible(applying);
    m_applying->setVisible(applying);
    QSet<QString> offered;
    for (const auto& option : model.levelOptions())
        offered.insert(option.first);
    for (auto it = m_levelButtons.cbegin(); it != m_levelButtons.cend(); ++it)
        it.value()->setVisible(!applying && offered.contains(it.key()));
    m_decline->setVisible(!applying);

    if (model.isAnswered()) {
        QStringList texts;
        for (const QLabel* label : {m_title, m_body, m_rationale, m_outcome, m_declinedText, m_failed}) {
            if (label->isVisibleTo(this) && !label->text().isEmpty())
                texts << label->text();
        }
        setAccessibleName(texts.join(u'\n'));
    } else {
        setAccessibleName(QString());
    }
    updateGeometry();
}
