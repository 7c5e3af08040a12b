#include "settings/LLMsMemoryTab.h"

#include "app/DeclaredPreferenceControls.h"
#include "app/DeclaredPreferences.h"
#include "design/KavoFonts.h"
#include "design/KavoTheme.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "settings/LLMsPaneWidgets.h"
#include "settings/LLMsParametersTab.h"
#include "settings/LLMsPrefsPaneModel.h"
#include "settings/PreferenceHelpButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QPushButton* memoryActionButton(const QString& text, const QString& symbol, const QString& help, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setToolTip(help);
    // The symbol takes the ink that reads on this appearance.
    ThemeLookup::bindTheme(button, [button, symbol](const KavoTheme& theme) {
        button->setIcon(SymbolIcon::tinted(symbol, theme.ink.primary));
    });
    return button;
}

} // namespace

LLMsMemoryTab::LLMsMemoryTab(LLMsPrefsPaneModel* model, QWidget* parent) : QWidget(parent), m_model(model)
{
    QVBoxLayout* layout = llmsColumn(this, 12);

    DeclaredPreferences* preferences = &m_model->preferences();
    QGroupBox* subagents = llmsPaneSection(tr("Subagents & delegation"), this);
    QVBoxLayout* subRows = llmsSectionLayout(subagents);
    m_handoff = declaredCheckBox(preferences, QStringLiteral("_config_subagent.handoff_critic_enabled"), subagents);
    m_handoff->setAccessibleDescription(
        tr("After a subagent finishes, the utility model may flag obvious gaps; output is warned, not blocked."));
    subRows->addWidget(m_handoff);
    m_handoffWarning = llmsPaneCaption(tr("Turn on the utility model in Settings → Advanced to run handoff review."),
                                       subagents, LLMsInk::warning);
    subRows->addWidget(m_handoffWarning);
    subRows->addWidget(llmsPaneCaption(tr("Uses the small utility model to review subagent results against the task. "
                                          "Adds latency and an extra LLM call per delegation."),
                                       subagents, LLMsInk::secondary));
    layout->addWidget(subagents);

    QGroupBox* reliability = llmsPaneSection(tr("Reliability (main chat)"), this);
    QVBoxLayout* relRows = llmsSectionLayout(reliability);
    m_completion =
        declaredCheckBox(preferences, QStringLiteral("_config_utility.completion_critic_enabled"), reliability,
                         {.enabledWhen = [model] { return model->memoryRecall.utilityModelEnabled; }});
    relRows->addWidget(m_completion);
    relRows->addWidget(llmsPaneCaption(
        tr("When the model ends a turn with no tools, optionally runs a conservative utility PASS/FAIL check against "
           "recent tool results. At most one extra continuation per run; shares the same guard retry budget as other "
           "recovery prompts."),
        reliability, LLMsInk::secondary));
    m_completionWarning = llmsPaneCaption(tr("Requires the utility model — enable it under Advanced."), reliability,
                                          LLMsInk::warning);
    relRows->addWidget(m_completionWarning);
    m_budget = llmsPaneCaption(QString(), reliability, LLMsInk::secondary);
    relRows->addWidget(m_budget);
    layout->addWidget(reliability);

    QGroupBox* memory = llmsPaneSection(tr("Memory & Recall"), this);
    QVBoxLayout* memRows = llmsSectionLayout(memory);
    auto* atlas = memoryActionButton(tr("Open Memory Atlas"), QStringLiteral("brain.head.profile"),
                                     tr("Browse hub, shards, archives, summaries, and insights. Archives and summaries "
                                        "are read-only."),
                                     memory);
    connect(atlas, &QPushButton::clicked, m_model, &LLMsPrefsPaneModel::openMemoryAtlas);
    auto* library = memoryActionButton(tr("Open Knowledge Library"), QStringLiteral("books.vertical.fill"),
                                       tr("Browse, search, and explore connections in studied document corpora."), memory);
    connect(library, &QPushButton::clicked, m_model, &LLMsPrefsPaneModel::openKnowledgeLibrary);
    m_balanced = memoryActionButton(tr("Enable Balanced recall preset"), QStringLiteral("sparkles"),
                                    tr("Turns on broader chat recall and semantic memory search. You can change "
                                       "individual toggles afterward."),
                                    memory);
    connect(m_balanced, &QPushButton::clicked, this, &LLMsMemoryTab::confirmBalancedRecall);
    for (QPushButton* button : {atlas, library, m_balanced})
        memRows->addWidget(button, 0, Qt::AlignLeft);

    auto* pickers = new QFormLayout;
    const QString recall = QStringLiteral("memory_retrieval_profile");
    m_recall = declaredComboBox(preferences, recall, memory, {.choiceLabels = {tr("Light touch"), tr("Broader")}});
    m_recall->setAccessibleDescription(
        tr("How eagerly the assistant searches older chats when you ask about the past."));
    pickers->addRow(preferences->label(recall), m_recall);
    const QString strictness = QStringLiteral("memory_semantic_strictness");
    m_strictness = declaredComboBox(
        preferences, strictness, memory,
        {.choiceLabels = {tr("Permissive"), tr("Balanced"), tr("Strict")},
         .edited = [model](const QJsonValue& value) { model->setSimpleStrictnessByUser(value.toString()); }});
    m_strictness->setAccessibleDescription(tr("How tightly we filter notes written to MEMORY. Strict blocks thin, "
                                              "purely moment-in-time, or oversized dumps."));
    pickers->addRow(preferences->label(strictness), m_strictness);
    memRows->addLayout(pickers);
    m_consolidationCaption = llmsPaneCaption(tr("Consolidation merges use the structured-insights requirement until you "
                                                "change saves or turn this off in Advanced."),
                                             memory, LLMsInk::secondary);
    memRows->addWidget(m_consolidationCaption);
    auto* reminderRow = new QHBoxLayout;
    reminderRow->setSpacing(10);
    reminderRow->addWidget(new PreferenceHelpButton(
        tr("Durable memory saves"),
        tr("Strict enforces durable saves: secrets, very short notes, one-line \"today was…\" moments, and huge "
           "paste-ins. Balanced warns but still allows the save."),
        memory));
    reminderRow->addWidget(llmsPaneCaption(tr("Memory save strictness reminders"), memory, LLMsInk::secondary), 1);
    memRows->addLayout(reminderRow);

    m_disclosure = new QToolButton(memory);
    m_disclosure->setText(tr("Advanced"));
    m_disclosure->setCheckable(true);
    m_disclosure->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_disclosure->setAutoRaise(true);
    connect(m_disclosure, &QToolButton::toggled, this, [this](bool open) {
        m_model->memoryRecall.memoryRecallAdvancedExpanded = open;
        refresh();
    });
    memRows->addWidget(m_disclosure, 0, Qt::AlignLeft);
    m_advanced = new QWidget(memory);
    QVBoxLayout* advRows = llmsColumn(m_advanced, 10);
    advRows->setContentsMargins(16, 0, 0, 0);
    m_gate = declaredCheckBox(preferences, QStringLiteral("memory_consolidation_gated"), m_advanced);
    advRows->addWidget(m_gate);
    advRows->addWidget(llmsPaneCaption(
        tr("When on, automatic merges from consolidation wait for proper insight sections. Rarely needed for most "
           "people."),
        m_advanced, LLMsInk::secondary));
    m_semantic = declaredCheckBox(preferences, QStringLiteral("memory_semantic_search_enabled"), m_advanced);
    advRows->addWidget(m_semantic);
    advRows->addWidget(llmsPaneCaption(tr("Uses the small utility model when available; otherwise keyword search only."),
                                       m_advanced, LLMsInk::secondary));
    m_dreaming = declaredCheckBox(preferences, QStringLiteral("dreaming_enabled"), m_advanced);
    advRows->addWidget(m_dreaming);
    m_promotion = new QWidget(m_advanced);
    QVBoxLayout* promotionColumn = llmsColumn(m_promotion, 10);
    m_promotionValue = llmsInked(new QLabel(m_promotion), LLMsInk::primary);
    m_promotionValue->setFont(KavoFonts::caption(m_promotionValue->font()));
    promotionColumn->addWidget(m_promotionValue);
    m_promotionSlider = new LLMsSliderBlock(m_model, LLMsPrefsPaneModel::dreamingThresholdSlider(), m_promotion);
    promotionColumn->addWidget(m_promotionSlider);
    promotionColumn->addWidget(
        llmsPaneCaption(tr("Lower promotes more; higher is quieter."), m_promotion, LLMsInk::secondary));
    advRows->addWidget(m_promotion);
    advRows->addWidget(llmsPaneCaption(tr("Dreaming defaults off."), m_advanced, LLMsInk::secondary));
    memRows->addWidget(m_advanced);
    layout->addWidget(memory);

    connect(m_model, &LLMsPrefsPaneModel::changed, this, &LLMsMemoryTab::refresh);
    refresh();
}

void LLMsMemoryTab::refresh()
{
    const LLMsPrefsPaneModel& m = *m_model;
    m_handoffWarning->setVisible(m.memoryRecall.handoffCriticSubagentEnabled && !m.memoryRecall.utilityModelEnabled);
    m_completionWarning->setVisible(!m.memoryRecall.utilityModelEnabled);
    m_budget->setText(m.guardRetryBudgetText());
    m_consolidationCaption->setVisible(m.memoryRecall.memoryConsolidationGated);
    llmsShowChecked(m_disclosure, m.memoryRecall.memoryRecallAdvancedExpanded);
    m_disclosure->setArrowType(m.memoryRecall.memoryRecallAdvancedExpanded ? Qt::DownArrow : Qt::RightArrow);
    m_advanced->setVisible(m.memoryRecall.memoryRecallAdvancedExpanded);
    m_promotion->setVisible(m.memoryRecall.dreamingEnabled);
    m_promotionValue->setText(QObject::tr("Promotion bar: ")
                              + llmsFixedDecimals(m.memoryRecall.dreamingPromoteThreshold, 2));
    m_promotionSlider->refresh();
}

void LLMsMemoryTab::confirmBalancedRecall()
{
    m_model->askForBalancedRecall();
    m_balancedBox.present(m_model->memoryRecall.balancedRecallConfirm, this,
                          [this](const QString& answer) { m_model->answerBalancedRecall(answer); });
}
