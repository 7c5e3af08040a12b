#include "settings/AbilityGrantRow.h"

#include "design/AccessibleNameFallback.h"
#include "design/KavoFonts.h"
#include "design/LayoutClearing.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "settings/AbilitiesPrefsModel.h"
#include "settings/PrefsFormText.h"
#include "settings/SegmentedPicker.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPair>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

AbilityGrantRow::AbilityGrantRow(AbilitiesPrefsModel* model, const QString& abilityID, QWidget* parent)
    : QGroupBox(parent), m_model(model), m_id(abilityID)
{
    setObjectName(QStringLiteral("AbilityGrantRow_") + abilityID);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(8);

    auto* pickerLine = new QHBoxLayout;
    auto* pickerLabel = new QLabel(tr("How it may act"), this);
    pickerLine->addWidget(pickerLabel);
    pickerLine->addStretch(1);
    QList<QPair<QString, QString>> levels;
    for (const QString& level : AbilityLevel::all())
        levels.append({level, AbilityLevel::label(level)});
    m_levelPicker = new SegmentedPicker(levels, this);
    m_levelPicker->setAccessibleName(pickerLabel->text());
    connect(m_levelPicker, &SegmentedPicker::picked, this, [this](const QString& level) { m_model->changeLevel(m_id, level); });
    pickerLine->addWidget(m_levelPicker);
    layout->addLayout(pickerLine);

    m_limit = new QSpinBox(this);
    m_limit->setRange(0, AbilitiesPrefsModel::kMaxActionsPerDay);
    m_limit->setPrefix(tr("Actions per day: "));
    m_limit->setSpecialValueText(tr("Actions per day: ") + tr("No limit"));
    m_limit->setKeyboardTracking(false);
    m_limit->setAccessibleName(tr("Actions per day"));
    connect(m_limit, &QSpinBox::valueChanged, this, [this](int value) { m_model->changeMaxActionsPerDay(m_id, value); });
    layout->addWidget(m_limit, 0, Qt::AlignLeft);

    m_activeHours = new QCheckBox(tr("Only during active hours"), this);
    connect(m_activeHours, &QCheckBox::toggled, this, [this](bool on) { m_model->changeActiveHoursOnly(m_id, on); });
    layout->addWidget(m_activeHours);

    if (abilityID == QLatin1String("email_send"))
        buildAllowlistEditor(layout);

    m_usageRow = new QWidget(this);
    auto* usageLine = new QHBoxLayout(m_usageRow);
    usageLine->setContentsMargins(0, 0, 0, 0);
    usageLine->setSpacing(4);
    const QColor secondary = ThemeLookup::currentTheme().ink.secondary;
    auto* bolt = new QLabel(m_usageRow);
    bolt->setPixmap(SymbolIcon::pixmap(QStringLiteral("bolt.fill"), secondary, 11, devicePixelRatioF()));
    m_usage = new QLabel(m_usageRow);
    m_usage->setTextFormat(Qt::PlainText);
    m_usage->setFont(KavoFonts::caption(font()));
    setTextColor(m_usage, secondary);
    usageLine->addWidget(bolt);
    usageLine->addWidget(m_usage);
    usageLine->addStretch(1);
    layout->addWidget(m_usageRow);

    m_footer = PrefsFormText::help(QString(), this);
    layout->addWidget(m_footer);
    refresh();
}

void AbilityGrantRow::buildAllowlistEditor(QVBoxLayout* layout)
{
    m_allowlist = new QWidget(this);
    auto* editor = new QVBoxLayout(m_allowlist);
    editor->setContentsMargins(0, 4, 0, 0);
    editor->setSpacing(6);
    auto* title = new QLabel(tr("People Kavo may email without asking"), m_allowlist);
    title->setFont(KavoFonts::callout(font()));
    editor->addWidget(title);
    m_recipientHint = PrefsFormText::help(
        tr("Name at least one address or @domain. Until then, Allowed still asks before each send."), m_allowlist);
    editor->addWidget(m_recipientHint);
    m_recipientRows = new QVBoxLayout;
    m_recipientRows->setSpacing(2);
    editor->addLayout(m_recipientRows);

    auto* addLine = new QHBoxLayout;
    m_recipientField = new QLineEdit(m_allowlist);
    m_recipientField->setPlaceholderText(
        AbilitiesPrefsModel::recipientExample() + tr(" or ") + AbilitiesPrefsModel::domainExample());
    m_recipientField->setAccessibleName(tr("Address or @domain"));
    connect(m_recipientField, &QLineEdit::textEdited, this, [this](const QString& text) { m_model->setRecipientDraft(text); });
    connect(m_recipientField, &QLineEdit::returnPressed, this, [this] { m_model->addRecipient(); });
    m_addRecipient = new QPushButton(tr("Add"), m_allowlist);
    connect(m_addRecipient, &QPushButton::clicked, this, [this] { m_model->addRecipient(); });
    addLine->addWidget(m_recipientField, 1);
    addLine->addWidget(m_addRecipient);
    editor->addLayout(addLine);

    m_recipientError = PrefsFormText::message(KavoSystemColors::orange(ThemeLookup::currentAppearance()), m_allowlist);
    m_recipientError->setFont(KavoFonts::caption(font()));
    editor->addWidget(m_recipientError);
    layout->addWidget(m_allowlist);
}

QAbstractButton* AbilityGrantRow::levelButton(const QString& level) const
{
    return m_levelPicker->button(level);
}

QString AbilityGrantRow::checkedLevel() const
{
    const QAbstractButton* chosen = m_levelPicker->button(m_levelPicker->value());
    return chosen && chosen->isChecked() && !chosen->isHidden() ? m_levelPicker->value() : QString();
}

QPushButton* AbilityGrantRow::removeButton(const QString& entry) const
{
    for (QPushButton* button : findChildren<QPushButton*>(QStringLiteral("RemoveRecipient")))
        if (button->property("entry").toString() == entry)
            return button;
    return nullptr;
}

void AbilityGrantRow::refresh()
{
    const std::optional<AbilityGrant> found = m_model->grant(m_id);
    if (!found)
        return;
    const AbilityGrant& grant = *found;
    const bool enabled = !m_model->saveInFlight();
    setTitle(grant.label);
    // Every ability's box has these controls: their names say which ability each acts for.
    setAccessibleNameOnChange(m_levelPicker, tr("How it may act for %1").arg(grant.label));
    setAccessibleNameOnChange(m_limit, tr("Actions per day for %1").arg(grant.label));
    setAccessibleNameOnChange(m_activeHours, tr("Only during active hours for %1").arg(grant.label));

    // An unknown level selects no segment.
    m_levelPicker->setOffered(AbilitiesPrefsModel::levelOptions(grant));
    m_levelPicker->setValue(AbilitiesPrefsModel::pickerLevel(grant));
    m_levelPicker->setEnabled(enabled);
    {
        const QSignalBlocker block(m_limit);
        m_limit->setValue(int(qBound(qint64(0), grant.maxActionsPerDay, qint64(AbilitiesPrefsModel::kMaxActionsPerDay))));
    }
    m_limit->setEnabled(enabled);
    {
        const QSignalBlocker block(m_activeHours);
        m_activeHours->setChecked(grant.activeHoursOnly);
    }
    m_activeHours->setEnabled(enabled);

    const bool showsUsage = grant.usageToday >= 1 && grant.level == QLatin1String(AbilityLevel::allowed);
    m_usageRow->setVisible(showsUsage);
    m_usage->setText(showsUsage ? AbilitiesPrefsModel::usageLine(grant) : QString());
    m_footer->setText(AbilitiesPrefsModel::levelFooter(grant));
    if (m_allowlist)
        refreshAllowlist(grant, enabled);
}

void AbilityGrantRow::refreshAllowlist(const AbilityGrant& grant, bool enabled)
{
    m_recipientHint->setVisible(grant.recipientAllowlist.isEmpty());
    if (m_shownRecipients != grant.recipientAllowlist) {
        clearLayoutLater(m_recipientRows);
        const QColor secondary = ThemeLookup::currentTheme().ink.secondary;
        for (const QString& entry : grant.recipientAllowlist) {
            auto* line = new QWidget(m_allowlist);
            auto* lineLayout = new QHBoxLayout(line);
            lineLayout->setContentsMargins(0, 0, 0, 0);
            auto* text = new QLabel(entry, line);
            text->setTextFormat(Qt::PlainText);
            text->setFont(KavoFonts::callout(font()));
            auto* remove = new QPushButton(line);
            remove->setObjectName(QStringLiteral("RemoveRecipient"));
            remove->setProperty("entry", entry);
            remove->setFlat(true);
            remove->setIcon(SymbolIcon::tinted(QStringLiteral("xmark.circle.fill"), secondary));
            remove->setAccessibleName(tr("Remove ") + entry);
            remove->setToolTip(tr("Remove ") + entry);
            connect(remove, &QPushButton::clicked, this, [this, entry] { m_model->removeRecipient(entry); });
            lineLayout->addWidget(text);
            lineLayout->addStretch(1);
            lineLayout->addWidget(remove);
            m_recipientRows->addWidget(line);
        }
        m_shownRecipients = grant.recipientAllowlist;
    }
    for (QPushButton* button : findChildren<QPushButton*>(QStringLiteral("RemoveRecipient")))
        button->setEnabled(enabled);
    if (m_recipientField->text() != m_model->recipientDraft())
        m_recipientField->setText(m_model->recipientDraft());
    m_recipientField->setEnabled(enabled);
    m_addRecipient->setEnabled(enabled && !m_model->recipientDraft().trimmed().isEmpty());
    PrefsFormText::setMessage(m_recipientError, m_model->recipientDraftError().value_or(QString()));
}
