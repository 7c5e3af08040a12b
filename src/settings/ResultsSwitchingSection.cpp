#include "settings/ResultsSwitchingSection.h"

#include "app/DeclaredPreferenceControls.h"
#include "app/DeclaredPreferences.h"
#include "settings/PrefsFormText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

const QString kResultsModeKey = QStringLiteral("kavo_results_auto_switch_mode_v1");
const QString kResultsBreakoutKey = QStringLiteral("kavo_results_auto_breakout_v1");
const QString kResultsToastKey = QStringLiteral("kavo_results_background_toast_v1");

// One of the section's keys, kept in the application's own settings.
PreferenceDeclaration resultsPreference(const QString& key, const QJsonValue& defaultValue, const QString& label)
{
    PreferenceDeclaration declaration{key, defaultValue, label};
    declaration.storage = PreferenceDeclaration::Storage::UserDefaults;
    return declaration;
}

} // namespace

ResultsSwitchingSection::ResultsSwitchingSection(QWidget* parent)
    : QGroupBox(tr("Results"), parent), m_preferences(new DeclaredPreferences(nullptr, this))
{
    // Any stored text is kept as it is: one outside the three shows no option picked.
    const QString modeLabel = tr("When Kavo delivers a page, chart, or video");
    m_preferences->add(resultsPreference(kResultsModeKey, QStringLiteral("always"), modeLabel));
    connect(m_preferences, &DeclaredPreferences::changed, this, &ResultsSwitchingSection::refreshFooter);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    const QStringList modeLabels{tr("Switch to Results"), tr("Switch only while in Chat"), tr("Show a badge only")};
    m_mode = declaredComboBox(m_preferences, kResultsModeKey, this,
                              {.choiceLabels = modeLabels, .choices = {"always", "chatOnly", "never"}});
    m_mode->setToolTip(tr("Controls whether Kavo switches to the Results workspace when a deliverable arrives."));
    form->addRow(m_preferences->label(kResultsModeKey), m_mode);
    layout->addLayout(form);

    const QString breakoutLabel = tr("Also open a separate preview window");
    m_breakout = declaredCheckBox(m_preferences, resultsPreference(kResultsBreakoutKey, false, breakoutLabel), this);
    m_breakout->setToolTip(tr("Opens a legacy floating preview window in addition to saving in Results."));
    layout->addWidget(m_breakout);
    const QString toastLabel = tr("Notify when a result arrives in the background");
    m_toast = declaredCheckBox(m_preferences, resultsPreference(kResultsToastKey, true, toastLabel), this);
    m_toast->setToolTip(tr("Shows a brief notice when Kanban, scheduled, or research work saves to Results while you "
                           "stay on another conversation."));
    layout->addWidget(m_toast);
    for (int i = 0; i < 3; ++i) {
        m_footer.append(PrefsFormText::help(QString(), this));
        layout->addWidget(m_footer.last());
    }
    refreshFooter();
}

QStringList ResultsSwitchingSection::footerLines(const QString& mode, bool autoBreakout, bool backgroundToast)
{
    QStringList lines;
    if (mode == QLatin1String("chatOnly"))
        lines << QStringLiteral("In Vault or Voice, Kavo saves the result and highlights the Results tab \u2014 switch when you\u2019re ready.");
    else if (mode == QLatin1String("never"))
        lines << QStringLiteral("Kavo saves the result and adds a dot on the Results tab. Use /preview or the Results tab to open it.");
    else
        lines << QStringLiteral("Voice mode ends when Kavo switches to Results.");
    lines << (backgroundToast ? QStringLiteral("Includes a short banner when a result lands on another conversation. Catalog dots still "
                                               "appear if you turn this off. Opening Results from Voice stops the voice session.")
                              : QStringLiteral("Background saves still add catalog dots; only the in-app banner is disabled."));
    if (autoBreakout)
        lines << QStringLiteral("Each new deliverable replaces the previous preview window. Durable copies stay in Results.");
    return lines;
}

QString ResultsSwitchingSection::accessibilityHint(const QString& mode)
{
    if (mode == QLatin1String("chatOnly"))
        return QStringLiteral("Switch to Results only while Chat is the active workspace.");
    if (mode == QLatin1String("never"))
        return QStringLiteral("Stay on the current workspace and show a badge on the Results tab.");
    return QStringLiteral("Always switch to the Results workspace when a deliverable arrives.");
}

QStringList ResultsSwitchingSection::shownFooter() const
{
    QStringList lines;
    for (const QLabel* label : m_footer)
        if (!label->isHidden())
            lines << label->text();
    return lines;
}

void ResultsSwitchingSection::refreshFooter()
{
    const QString mode = m_preferences->value(kResultsModeKey).toString();
    m_mode->setAccessibleDescription(accessibilityHint(mode));
    const QStringList lines = footerLines(mode, m_preferences->value(kResultsBreakoutKey).toBool(),
                                          m_preferences->value(kResultsToastKey).toBool());
    for (int i = 0; i < m_footer.size(); ++i) {
        m_footer[i]->setText(lines.value(i));
        m_footer[i]->setVisible(i < lines.size());
    }
}
