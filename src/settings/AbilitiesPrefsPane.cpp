#include "settings/AbilitiesPrefsPane.h"

#include "app/KavoNotifications.h"
#include "app/PreferencesPageFrame.h"
#include "app/PreferencesViewModel.h"
#include "design/BusyBar.h"
#include "design/KavoFonts.h"
#include "design/LayoutClearing.h"
#include "design/ThemeLookup.h"
#include "platform/Notifications.h"
#include "settings/AbilitiesPrefsModel.h"
#include "settings/AbilityGrantRow.h"
#include "settings/PrefsFormText.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSize>
#include <QVBoxLayout>

namespace {

// Wrapped plain text in the palette's own colour, which follows the window's appearance.
QLabel* abilitiesPrimaryText(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    return label;
}

} // namespace

AbilitiesPrefsPane::AbilitiesPrefsPane(PreferencesViewModel* viewModel, const PreferencesEnvironment&, QWidget* parent)
    : PreferencesPage(PreferencesPane::Abilities, parent), m_viewModel(viewModel), m_model(new AbilitiesPrefsModel(viewModel, this))
{
    setObjectName(QStringLiteral("AbilitiesPrefsPane"));
    const KavoTheme theme = ThemeLookup::currentTheme();
    const KavoAppearance look = ThemeLookup::currentAppearance();
    const PreferencesPageFrame page = makePreferencesPageFrame(this);
    QWidget* content = page.content;
    QVBoxLayout* column = page.column;

    column->addWidget(PrefsFormText::note(
        tr("Decide how much Kavo may do on its own, and see how much it has already done today. Nothing here lets "
           "Kavo do more than the capabilities you have already allowed."),
        content));
    m_loadMessage = PrefsFormText::message(KavoSystemColors::orange(look), content);
    column->addWidget(m_loadMessage);
    m_loading = makeBusyBar(content);
    m_loading->setMaximumHeight(6);
    column->addWidget(m_loading);
    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setSpacing(14);
    column->addLayout(m_rowsLayout);

    m_offers = new QGroupBox(tr("Pending offers from Kavo"), content);
    auto* offersLayout = new QVBoxLayout(m_offers);
    m_offerRows = new QVBoxLayout;
    m_offerRows->setSpacing(12);
    offersLayout->addLayout(m_offerRows);
    offersLayout->addWidget(
        PrefsFormText::help(tr("Kavo proposed these while chatting with you. Nothing is enabled until you choose."), m_offers));
    column->addWidget(m_offers);

    auto* levels = new QGroupBox(tr("What each level means"), content);
    auto* levelsLayout = new QVBoxLayout(levels);
    const QList<QPair<QString, QString>> meanings{
        {tr("Off"), tr("Kavo never acts on this on its own.")},
        {tr("Notify"), tr("Kavo shows a notice, but never starts work without your go-ahead.")},
        {tr("Ask"), tr("Kavo waits for your go-ahead each time.")},
        {tr("Allowed"), tr("Kavo may act within the limits you set. For sending email, that means skipping the "
                           "confirmation dialog for people you've named.")},
    };
    const QColor capsule = theme.ink.secondary;
    for (const auto& meaning : meanings) {
        auto* line = new QHBoxLayout;
        auto* name = new QLabel(meaning.first, levels);
        name->setFont(KavoFonts::caption2(font()));
        QFont semibold = name->font();
        semibold.setWeight(QFont::DemiBold);
        name->setFont(semibold);
        name->setContentsMargins(6, 2, 6, 2);
        name->setAlignment(Qt::AlignCenter);
        name->setMinimumWidth(64);
        name->setStyleSheet(QStringLiteral("QLabel { background: rgba(%1, %2, %3, 40); border-radius: 8px; }")
                                .arg(capsule.red())
                                .arg(capsule.green())
                                .arg(capsule.blue()));
        line->addWidget(name, 0, Qt::AlignTop);
        line->addWidget(abilitiesPrimaryText(meaning.second, KavoFonts::callout(font()), levels), 1);
        levelsLayout->addLayout(line);
    }
    column->addWidget(levels);

    m_saveMessage = PrefsFormText::message(KavoSystemColors::red(look), content);
    column->addWidget(m_saveMessage);
    column->addStretch(1);

    connect(m_model, &AbilitiesPrefsModel::changed, this, &AbilitiesPrefsPane::refresh);
    if (m_viewModel)
        connect(m_viewModel, &PreferencesViewModel::preferencesLoadTokenChanged, m_model, &AbilitiesPrefsModel::startLoad);
    Notifications::addObserver(KavoNotification::grantOfferResolved, m_model,
                               [model = m_model](const Notification&) { model->startLoad(); });
    refresh();
}

AbilityGrantRow* AbilitiesPrefsPane::row(const QString& abilityID) const
{
    for (AbilityGrantRow* row : m_rows)
        if (row->abilityID() == abilityID)
            return row;
    return nullptr;
}

QList<QPushButton*> AbilitiesPrefsPane::offerButtons() const
{
    QList<QPushButton*> buttons;
    for (int i = 0; i < m_offerRows->count(); ++i)
        if (QWidget* row = m_offerRows->itemAt(i)->widget())
            buttons += row->findChildren<QPushButton*>();
    return buttons;
}

void AbilitiesPrefsPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_model->startAppearanceLoad();
}

void AbilitiesPrefsPane::hideEvent(QHideEvent* event)
{
    m_model->cancelAppearanceLoad();
    QWidget::hideEvent(event);
}

void AbilitiesPrefsPane::refresh()
{
    PrefsFormText::setMessage(m_loadMessage, m_model->loadError().value_or(QString()));
    m_loading->setVisible(m_model->isLoading() && m_model->grants().isEmpty());
    rebuildRows();
    for (AbilityGrantRow* row : m_rows)
        row->refresh();
    rebuildOffers();
    PrefsFormText::setMessage(m_saveMessage, m_model->saveError().value_or(QString()));
}

void AbilitiesPrefsPane::rebuildRows()
{
    QStringList ids;
    for (const AbilityGrant& grant : m_model->grants())
        ids.append(grant.id);
    QStringList shown;
    for (const AbilityGrantRow* row : m_rows)
        shown.append(row->abilityID());
    if (ids == shown)
        return;
    // Rows that stay keep their widgets (and a half-typed allowlist entry's focus).
    QList<AbilityGrantRow*> kept;
    for (AbilityGrantRow* row : m_rows) {
        m_rowsLayout->removeWidget(row);
        if (ids.contains(row->abilityID()))
            kept.append(row);
        else
            row->deleteLater();
    }
    m_rows.clear();
    for (const QString& id : ids) {
        AbilityGrantRow* row = nullptr;
        for (AbilityGrantRow* candidate : kept)
            if (candidate->abilityID() == id)
                row = candidate;
        if (!row)
            row = new AbilityGrantRow(m_model, id, m_rowsLayout->parentWidget());
        m_rowsLayout->addWidget(row);
        m_rows.append(row);
    }
}

void AbilitiesPrefsPane::rebuildOffers()
{
    clearLayoutLater(m_offerRows);
    const QList<PendingGrantOffer>& offers = m_model->pendingOffers();
    m_offers->setVisible(!offers.isEmpty());
    for (const PendingGrantOffer& offer : offers) {
        auto* row = new QWidget(m_offers);
        row->setObjectName(QStringLiteral("PendingOffer_") + offer.id);
        auto* stack = new QVBoxLayout(row);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(6);
        const QString title = AbilitiesPrefsModel::offerTitle(offer, m_model->grants());
        stack->addWidget(abilitiesPrimaryText(title, KavoFonts::callout(font()), row));
        if (!offer.rationale.isEmpty())
            stack->addWidget(PrefsFormText::help(offer.rationale, row));
        auto* controls = new QHBoxLayout;
        controls->setSpacing(8);
        if (m_model->offerInFlight()) {
            auto* busy = makeBusyBar(QSize(80, 6), row);
            controls->addWidget(busy);
        } else {
            for (const auto& choice : AbilitiesPrefsModel::offerLevelChoices(offer, m_model->grants())) {
                auto* accept = new QPushButton(choice.second, row);
                accept->setObjectName(offer.id + QLatin1Char(':') + choice.first);
                accept->setDefault(true);
                accept->setFocusPolicy(Qt::NoFocus);
                const QString level = choice.first;
                connect(accept, &QPushButton::clicked, m_model, [model = m_model, offer, level] { model->acceptOffer(offer, level); });
                controls->addWidget(accept);
            }
            auto* decline = new QPushButton(tr("Decline"), row);
            decline->setObjectName(offer.id + QStringLiteral(":decline"));
            decline->setFocusPolicy(Qt::NoFocus);
            connect(decline, &QPushButton::clicked, m_model, [model = m_model, offer] { model->declineOffer(offer); });
            controls->addWidget(decline);
        }
        controls->addStretch(1);
        stack->addLayout(controls);
        m_offerRows->addWidget(row);
    }
}
