#include "settings/GroundingSection.h"

#include "app/DeclaredPreferenceControls.h"
#include "app/DeclaredPreferences.h"
#include "settings/PrefsFormText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

const QString kGroundingKey = QStringLiteral("_config_grounding");
const QString kModeName = kGroundingKey + QStringLiteral(".verify_mechanism");
const QString kPublicWebName = kGroundingKey + QStringLiteral(".allow_public_escalation");

} // namespace

GroundingSection::GroundingSection(PreferencesViewModel* viewModel, QWidget* parent)
    : QGroupBox(tr("Grounding / fact-checking"), parent), m_preferences(new DeclaredPreferences(viewModel, this))
{
    PreferenceDeclaration mode{QStringLiteral("verify_mechanism"), QStringLiteral("advisor"), tr("Verify Kavo's own claims"),
                               PreferenceDeclaration::Saving::Awaited};
    mode.section = kGroundingKey;
    mode.choices = QStringList{"off", "advisor", "ask_first"};
    m_preferences->add(std::move(mode));
    PreferenceDeclaration publicWeb{QStringLiteral("allow_public_escalation"), false,
                                    tr("Allow background checks to use the public web"),
                                    PreferenceDeclaration::Saving::Awaited};
    publicWeb.section = kGroundingKey;
    m_preferences->add(std::move(publicWeb));
    // Both go in each save; a refusal puts back only the one that changed.
    m_preferences->saveTogether({kModeName, kPublicWebName});
    connect(m_preferences, &DeclaredPreferences::saveFinished, this, &GroundingSection::saveFinished);

    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_mode = declaredComboBox(m_preferences, kModeName, this,
                              {.disabledUntilLoaded = true,
                               .disabledWhileSaving = true,
                               .choiceLabels = {tr("Off"), tr("Standard"), tr("Ask first")}});
    form->addRow(m_preferences->label(kModeName), m_mode);
    layout->addLayout(form);
    layout->addWidget(PrefsFormText::help(
        tr("When Kavo states a specific fact it isn't sure of: Standard quietly checks it in the background and posts "
           "a correction if needed; Ask first offers to check before doing so; Off turns checking off (Kavo just "
           "hedges in prose). Kavo only ever checks its own claims, never yours."),
        this));
    m_publicWeb = declaredCheckBox(m_preferences, kPublicWebName, this,
                                   {.disabledUntilLoaded = true,
                                    .disabledWhileSaving = true,
                                    .enabledWhen = [this] { return m_preferences->value(kModeName).toString() != u"off"; }});
    layout->addWidget(m_publicWeb);
    layout->addWidget(PrefsFormText::help(
        tr("Off (default): checks use your local SearXNG only and never reach out to the public internet. On: if local "
           "search is unavailable, a check may escalate to a public web search for that non-sensitive claim."),
        this));
}

void GroundingSection::load()
{
    m_preferences->load();
}

bool GroundingSection::isSaving() const
{
    return m_preferences->isSaving(kModeName);
}
