#include "chat/approvals/CapabilityEnableCard.h"

#include "chat/approvals/CapabilityEnableCardModel.h"
#include "design/BusyBar.h"
#include "design/EntranceTransition.h"
#include "design/KavoTheme.h"
#include "design/MotionAnimation.h"
#include "design/MotionContextProvider.h"
#include "design/MotionPreference.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSize>
#include <QVBoxLayout>

namespace {

// The bordered button on the card's own fill, readable in both appearances.
void styleBorderedButton(QPushButton* button, KavoAppearance appearance)
{
    QPalette palette = button->palette();
    const QColor base = KavoSystemColors::controlBackground(appearance);
    palette.setColor(QPalette::Button, appearance == KavoAppearance::Dark ? base.lighter(170) : base);
    palette.setColor(QPalette::ButtonText, KavoSystemColors::primaryLabel(appearance));
    button->setPalette(palette);
}

} // namespace

CapabilityEnableCard::CapabilityEnableCard(CapabilityEnableCardModel* model, QWidget* parent)
    : OfferCardFrame(0.85, parent), m_model(model)
{
    if (!m_model->parent())
        m_model->setParent(this);
    // The column spans the card, so wrapped texts use its whole width; items keep to the leading edge.
    m_title = addTitle(QString());
    m_body = addCaption(QString());
    m_success = addCaption(QString());
    m_hint = addCaption(CapabilityEnableCardModel::playwrightHintText());
    m_hint->setProperty("kavoSecondary", false);
    m_error = addCaption(QString());
    m_error->setProperty("kavoSecondary", false);

    m_settings = smallButton(QString(), false, this);
    column()->addWidget(m_settings, 0, Qt::AlignLeft);

    m_enableRow = new QWidget(this);
    auto* row = new QHBoxLayout(m_enableRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_progress = makeBusyBar(QSize(32, 8), m_enableRow);
    row->addWidget(m_progress, 0, Qt::AlignVCenter);
    m_enable = smallButton(QStringLiteral("Enable"), true, m_enableRow);
    row->addWidget(m_enable, 0, Qt::AlignVCenter);
    row->addStretch(1);
    column()->addWidget(m_enableRow);

    connect(m_enable, &QPushButton::clicked, m_model, &CapabilityEnableCardModel::enable);
    connect(m_settings, &QPushButton::clicked, m_model, &CapabilityEnableCardModel::openSettings);
    connect(m_model, &CapabilityEnableCardModel::changed, this, &CapabilityEnableCard::refresh);
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) { restyle(); });
    refresh(false);
}

void CapabilityEnableCard::showEvent(QShowEvent* event)
{
    OfferCardFrame::showEvent(event);
    m_model->appeared();
}

void CapabilityEnableCard::hideEvent(QHideEvent* event)
{
    OfferCardFrame::hideEvent(event);
    m_model->disappeared();
}

void CapabilityEnableCard::restyle()
{
    const KavoAppearance appearance = ThemeLookup::currentAppearance();
    setTextColor(m_hint, KavoSystemColors::orange(appearance));
    setTextColor(m_error, KavoSystemColors::red(appearance));
    styleBorderedButton(m_settings, appearance);
}

void CapabilityEnableCard::refresh(bool animated)
{
    const CapabilityEnableCardModel& model = *m_model;
    m_title->setText(model.title());
    const QString body = model.body();
    m_body->setText(body);
    m_body->setVisible(!body.isEmpty());

    const bool hadSuccess = m_success->isVisibleTo(this);
    m_success->setText(model.successMessage().value_or(QString()));
    m_success->setVisible(model.successMessage().has_value());

    m_hint->setVisible(model.showPlaywrightHint());
    m_error->setText(model.errorMessage().value_or(QString()));
    m_error->setVisible(model.showsError());

    m_settings->setText(model.settingsButtonTitle());
    m_settings->setVisible(model.showsSettingsButton());

    m_enableRow->setVisible(model.showsEnableRow());
    m_progress->setVisible(model.inProgress());
    m_enable->setEnabled(!model.inProgress());

    if (model.combinesAccessibility()) {
        QStringList texts;
        for (const QLabel* label : {m_title, m_body, m_success, m_hint, m_error}) {
            if (label->isVisibleTo(this) && !label->text().isEmpty())
                texts << label->text();
        }
        setAccessibleName(texts.join(u'\n'));
    } else {
        setAccessibleName(QString());
    }

    if (animated && !hadSuccess && model.successMessage())
        fadeInSuccess();
    updateGeometry();
}

void CapabilityEnableCard::fadeInSuccess()
{
    const MotionContextProvider& motion = MotionContextProvider::shared();
    const MotionPreference level = MotionPreferenceStorage::preferenceFromStoredText(motion.rawPreference());
    const MotionAnimation& curve = MotionFade::easeOut(motion.reduceMotion(), level);
    EntranceTransition::play(m_success, curve);
}
