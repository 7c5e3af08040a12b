#include "settings/ResultsSwitchingSection.h"

#include "platform/UserDefaults.h"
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

} // namespace

ResultsSwitchingSection::ResultsSwitchingSection(QWidget* parent) : QGroupBox(tr("Results"), parent)
{
    UserDefaults& defaults = UserDefaults::standard();
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_mode = new QComboBox(this);
    m_mode->addItem(tr("Switch to Results"), QStringLiteral("always"));
    m_mode->addItem(tr("Switch only while in Chat"), QStringLiteral("chatOnly"));
    m_mode->addItem(tr("Show a badge only"), QStringLiteral("never"));
    m_mode->setToolTip(tr("Controls whether Kavo switches to the Results workspace when a deliverable arrives."));
    const QString stored = defaults.stringValue(kResultsModeKey, QStringLiteral("always"));
    // A text outside the three shows no option picked and reads as "always".
    m_mode->setCurrentIndex(m_mode->findData(stored));
    connect(m_mode, &QComboBox::activated, this, [this](int index) {
        UserDefaults::standard().setValue(kResultsModeKey, m_mode->itemData(index).toString());
        refreshFooter();
    });
    form->addRow(tr("When Kavo delivers a page, chart, or video"), m_mode);
    layout->addLayout(form);

    m_breakout = new QCheckBox(tr("Also open a separate preview window"), this);
    m_breakout->setToolTip(tr("Opens a legacy floating preview window in addition to saving in Results."));
    m_breakout->setChecked(defaults.boolValue(kResultsBreakoutKey, false));
    connect(m_breakout, &QCheckBox::toggled, this, [this](bool on) {
        UserDefaults::standard().setValue(kResultsBreakoutKey, on);
        refreshFooter();
    });
    layout->addWidget(m_breakout);
    m_toast = new QCheckBox(tr("Notify when a result arrives in the background"), this);
    m_toast->setToolTip(tr("Shows a brief notice when Kanban, scheduled, or research work saves to Results while you "
                           "stay on another conversation."));
    m_toast->setChecked(defaults.boolValue(kResultsToastKey, true));
    connect(m_toast, &QCheckBox::toggled, this, [this](bool on) {
        UserDefaults::standard().setValue(kResultsToastKey, on);
        refreshFooter();
    });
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
    const QString mode = UserDefaults::standard().stringValue(kResultsModeKey, QStringLiteral("always"));
    m_mode->setAccessibleDescription(accessibilityHint(mode));
    const QStringList lines = footerLines(mode, m_breakout->isChecked(), m_toast->isChecked());
    for (int i = 0; i < m_footer.size(); ++i) {
        m_footer[i]->setText(lines.value(i));
        m_footer[i]->setVisible(i < lines.size());
    }
}
