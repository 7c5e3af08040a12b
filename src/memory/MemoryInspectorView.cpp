#include "memory/MemoryInspectorView.h"

#include "activity/ShortRelativeTime.h"
#include "app/AppCommands.h"
#include "app/AppState.h"
#include "design/BusyBar.h"
#include "design/ColorAlpha.h"
#include "design/KavoSurfaceModifier.h"
#include "design/KavoTheme.h"
#include "design/MotionContextProvider.h"
#include "design/RestingOpacityEffect.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "memory/MemoryAtlasItem.h"
#include "memory/MemoryInspectorKnowledgeSection.h"
#include "memory/MemoryInspectorMemorySection.h"
#include "memory/MemoryInspectorViewModel.h"
#include "memory/MemoryInspectorWidgets.h"
#include "platform/Notifications.h"
#include "platform/UserDefaults.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QSet>
#include <QSize>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <utility>

using namespace MemoryInspectorStyle;

MemoryInspectorView::MemoryInspectorView(MemoryInspectorViewModel* viewModel, QString tabThreadID, QString chatThreadID,
                                         bool agentBusy, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_tabThreadID(std::move(tabThreadID))
    , m_chatThreadID(std::move(chatThreadID))
    , m_agentBusy(agentBusy)
{
    setObjectName(QStringLiteral("MemoryInspectorView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("memoryInspectorScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(m_scroll);
    if (m_viewModel) {
        m_shownIngestGeneration = m_viewModel->ingestGeneration();
        m_shownKnowledgeGeneration = m_viewModel->knowledgeIngestGeneration();
        connect(m_viewModel, &MemoryInspectorViewModel::influenceChanged, this, &MemoryInspectorView::rebuild);
    }
    UserDefaults::standard().observe(QString::fromLatin1(inspectorSSEKey), this, [this] { rebuild(); });
    UserDefaults::standard().observe(QString::fromLatin1(motionPreferenceKey), this, [this] { rebuild(); });
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) { rebuild(); });
}

MemoryInspectorViewModel* MemoryInspectorView::viewModel() const
{
    return m_viewModel;
}

void MemoryInspectorView::setChatThreadID(const QString& threadID)
{
    if (m_chatThreadID == threadID)
        return;
    m_chatThreadID = threadID;
    rebuild();
}

void MemoryInspectorView::setAgentBusy(bool busy)
{
    if (m_agentBusy == busy)
        return;
    m_agentBusy = busy;
    rebuild();
}

void MemoryInspectorView::setAppState(AppState* appState)
{
    m_appState = appState;
}

bool MemoryInspectorView::inspectorSSEEnabled() const
{
    return UserDefaults::standard().boolValue(QString::fromLatin1(inspectorSSEKey), false);
}

bool MemoryInspectorView::symbolEffectsAllowed(bool reduceMotion, MotionPreference preference)
{
    return !reduceMotion && preference != MotionPreference::Calm;
}

MotionPreference MemoryInspectorView::motionPreferenceFromText(const QString& raw)
{
    return MotionPreferenceStorage::fromRawValue(raw).value_or(MotionPreference::Standard);
}

bool MemoryInspectorView::hasAnySnapshot() const
{
    if (!m_viewModel)
        return false;
    return m_viewModel->lastSummary() || m_viewModel->lastKnowledgeSummary() || m_viewModel->lastInfluenceNonTrivial()
           || m_viewModel->lastKnowledgeInfluenceNonTrivial();
}

QString MemoryInspectorView::updatedLabel(const QDateTime& now) const
{
    if (!m_viewModel || !m_viewModel->lastIngestAt())
        //: Memory inspector short label
        return tr("Updated");
    return shortRelativeTime(*m_viewModel->lastIngestAt(), now);
}

QString MemoryInspectorView::statusCapsuleText() const
{
    if (m_viewModel && m_viewModel->lastIngestAt())
        return updatedLabel();
    if (m_tabThreadID.isEmpty())
        return {};
    //: Memory inspector restored tab snapshot
    return hasAnySnapshot() ? tr("Cached snapshot")
                            //: Memory inspector capsule when no ingest
                            : tr("No snapshot yet");
}

void MemoryInspectorView::openMemoryAtlas(const std::optional<QString>& path)
{
    const QString thread = m_tabThreadID.isEmpty() ? m_chatThreadID : m_tabThreadID;
    QStringList highlights;
    if (m_viewModel) {
        if (const std::optional<MemoryTurnSummary> summary = m_viewModel->memorySummaryForThread(thread))
            highlights = summary->referencedMemoryPaths();
    }
    std::optional<QString> tag;
    if (path)
        tag = memoryAtlasTagForPath(*path);
    if (!tag && !highlights.isEmpty())
        tag = memoryAtlasTagForPath(highlights.first());
    const QString selection = tag.value_or(QStringLiteral("atlas:hub"));
    if (!m_appState) {
        Notifications::post(QStringLiteral("kavo.openMemoryAtlas"),
                            QVariantMap{{QStringLiteral("slug"), selection}});
        return;
    }
    m_appState->setMemoryAtlasHighlightPaths(highlights);
    m_appState->setMemoryAtlasPendingSelection(selection);
    m_appState->setMemoryAtlasPresented(true);
}

void MemoryInspectorView::openKnowledgeLibrary()
{
    if (m_appState && m_appState->commands()->onOpenKnowledgeLibrary) {
        m_appState->commands()->onOpenKnowledgeLibrary(std::nullopt);
        return;
    }
    Notifications::post(QStringLiteral("kavo.openKnowledgeLibrary"), QVariantMap());
}

void MemoryInspectorView::openKnowledgeLibrary(const QString& slug, const QString& query)
{
    QVariantMap payload;
    if (!slug.isEmpty())
        payload.insert(QStringLiteral("slug"), slug);
    if (!query.isEmpty())
        payload.insert(QStringLiteral("q"), query);
    if (m_appState && m_appState->commands()->onOpenKnowledgeLibrary) {
        m_appState->commands()->onOpenKnowledgeLibrary(payload);
        return;
    }
    Notifications::post(QStringLiteral("kavo.openKnowledgeLibrary"), payload);
}

void MemoryInspectorView::rebuild()
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    KavoSurfaceModifier* surface = KavoSurfaceModifier::find(m_scroll->viewport());
    if (!surface)
        surface = KavoSurfaceModifier::apply(m_scroll->viewport(), PaperSurfaceRole::panel, Qt::transparent);
    surface->setTheme(theme);
    applyThemePalette(this, theme);
    setPaletteColor(m_scroll->viewport(), QPalette::Window, theme.surface.panel);
    m_scroll->viewport()->setAutoFillBackground(true);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("memoryInspectorContent"));
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(12, 12, 12, 12);
    stack->setSpacing(12);
    QWidget* header = buildHeader(theme, content);
    stack->addWidget(header);
    const bool sseEnabled = inspectorSSEEnabled();
    if (!sseEnabled) {
        auto* hint = new MemoryInspectorTintedBox(withAlpha(theme.status.info, 0.08), 8, content);
        hint->setObjectName(QStringLiteral("memoryStreamOffHint"));
        auto* row = new QHBoxLayout(hint);
        row->setContentsMargins(10, 10, 10, 10);
        auto* icon = new QLabel(hint);
        icon->setPixmap(symbolPixmap(QStringLiteral("eye.slash"), theme.status.info, Font::callout));
        row->addWidget(icon, 0, Qt::AlignTop);
        //: Memory inspector disabled hint
        row->addWidget(text(tr("Memory Inspector SSE is off — enable it in Diagnostics to ingest per-turn traces."),
                            Font::callout, tone(theme, Tone::secondary), hint),
                       1);
        stack->addWidget(hint);
    }
    const bool hasMemory = m_viewModel && m_viewModel->lastSummary();
    const bool hasKnowledge = m_viewModel && m_viewModel->lastKnowledgeSummary();
    if (m_agentBusy && (hasMemory || hasKnowledge || !m_tabThreadID.isEmpty())) {
        auto* row = new QWidget(content);
        row->setObjectName(QStringLiteral("memoryInFlightRow"));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        auto* spinner = makeBusyBar(QSize(16, 6), row);
        layout->addWidget(spinner, 0, Qt::AlignVCenter);
        //: Memory inspector in-flight state
        layout->addWidget(text(tr("Collecting memory and knowledge trace for this turn…"), Font::caption,
                               tone(theme, Tone::secondary), row),
                          1);
        stack->addWidget(row);
    }
    if (m_viewModel && (m_viewModel->memoryThreadMismatch() || m_viewModel->knowledgeThreadMismatch())) {
        auto* notice = new MemoryInspectorTintedBox(withAlpha(theme.status.warn, 0.08), 8, content);
        notice->setObjectName(QStringLiteral("memoryThreadMismatchNotice"));
        auto* row = new QHBoxLayout(notice);
        row->setContentsMargins(10, 10, 10, 10);
        //: Memory inspector thread mismatch
        row->addWidget(text(tr("A memory or knowledge event targeted another tab — showing the last snapshot for this "
                               "conversation."),
                            Font::caption, tone(theme, Tone::secondary), notice));
        stack->addWidget(notice);
    }
    auto* parts = new QWidget(content);
    parts->setObjectName(QStringLiteral("memoryInspectorParts"));
    auto* partsColumn = new QVBoxLayout(parts);
    partsColumn->setContentsMargins(0, 0, 0, 0);
    partsColumn->setSpacing(12);
    if (QWidget* memory = buildMemoryPart(theme, parts))
        partsColumn->addWidget(memory);
    if (m_viewModel) {
        auto openLibrary = [this](const QString& slug, const QString& query) { openKnowledgeLibrary(slug, query); };
        if (QWidget* knowledge = MemoryInspectorKnowledgeSection::build(*m_viewModel, sseEnabled, theme, openLibrary, parts))
            partsColumn->addWidget(knowledge);
    }
    stack->addWidget(parts);
    QWidget* footer = buildFooter(theme, content);
    stack->addSpacing(4);
    stack->addWidget(footer);
    stack->addStretch(1);
    // Expanded rows stay expanded across redraws of the same reply.
    if (QWidget* old = m_scroll->widget()) {
        QSet<QString> expanded;
        for (const MemoryInspectorDisclosure* disclosure : old->findChildren<MemoryInspectorDisclosure*>())
            if (disclosure->isExpanded())
                expanded.insert(disclosure->property("disclosureKey").toString());
        const bool sameTurn = m_shownIngestGeneration == (m_viewModel ? m_viewModel->ingestGeneration() : 0);
        for (MemoryInspectorDisclosure* disclosure : content->findChildren<MemoryInspectorDisclosure*>())
            if (sameTurn && expanded.contains(disclosure->property("disclosureKey").toString()))
                disclosure->setExpanded(true);
    }
    delete m_scroll->takeWidget();
    m_scroll->setWidget(content);
    playGenerationEffects(header->findChild<QWidget*>(QStringLiteral("memoryInspectorSymbol")), parts);
}

QWidget* MemoryInspectorView::buildHeader(const KavoTheme& theme, QWidget* parent)
{
    auto* header = new QWidget(parent);
    header->setObjectName(QStringLiteral("memoryInspectorHeader"));
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    auto* symbol = new QLabel(header);
    symbol->setObjectName(QStringLiteral("memoryInspectorSymbol"));
    symbol->setPixmap(symbolPixmap(QStringLiteral("brain.head.profile"), theme.ink.primary, Font::title3));
    row->addWidget(symbol, 0, Qt::AlignVCenter);
    //: Memory and Knowledge Inspector title
    QLabel* title = text(tr("Memory & Knowledge"), Font::headline, theme.ink.primary, header);
    title->setWordWrap(false);
    title->setAccessibleDescription(QStringLiteral("heading"));
    row->addWidget(title, 0, Qt::AlignVCenter);
    row->addStretch(1);
    const QString capsuleText = statusCapsuleText();
    if (!capsuleText.isEmpty()) {
        const bool live = m_viewModel && m_viewModel->lastIngestAt();
        auto* capsule = new MemoryInspectorTintedBox(withAlpha(theme.ink.secondary, live ? 0.14 : 0.12), -1, header);
        capsule->setObjectName(QStringLiteral("memoryStatusCapsule"));
        auto* capsuleRow = new QHBoxLayout(capsule);
        capsuleRow->setContentsMargins(8, 3, 8, 3);
        QLabel* label = text(capsuleText, Font::captionSemibold, theme.ink.secondary, capsule);
        label->setWordWrap(false);
        capsuleRow->addWidget(label);
        row->addWidget(capsule, 0, Qt::AlignVCenter);
    }
    column->addLayout(row);
    //: Memory and Knowledge Inspector subtitle
    column->addWidget(text(tr("What memory and studied knowledge shaped this assistant reply."), Font::caption,
                           tone(theme, Tone::secondary), header));
    return header;
}

QWidget* MemoryInspectorView::buildMemoryPart(const KavoTheme& theme, QWidget* parent)
{
    const bool sseEnabled = inspectorSSEEnabled();
    const std::optional<MemoryTurnSummary> summary = m_viewModel ? m_viewModel->lastSummary() : std::nullopt;
    if (sseEnabled && summary && summary->decodeIncomplete && summary->decodeHint) {
        //: Empty state title
        QWidget* notice = memoryInspectorUnavailableView(theme, QStringLiteral("exclamationmark.triangle.fill"),
                                                         tr("Schema"), *summary->decodeHint, parent);
        notice->setObjectName(QStringLiteral("memorySchemaNotice"));
        return notice;
    }
    if (sseEnabled && summary) {
        auto openAtlas = [this](const std::optional<QString>& path) { openMemoryAtlas(path); };
        return new MemoryInspectorMemorySection(*summary, m_viewModel->lastDelta(), theme, openAtlas, parent);
    }
    const std::optional<QString> headline = m_viewModel ? m_viewModel->lastInfluenceHeadline() : std::nullopt;
    if (sseEnabled && m_viewModel && m_viewModel->lastInfluenceNonTrivial() && headline && !headline->isEmpty()) {
        auto* block = new QWidget(parent);
        block->setObjectName(QStringLiteral("memoryCaptionOnly"));
        auto* column = new QVBoxLayout(block);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(14);
        column->addWidget(text(*headline, Font::bodyMedium, theme.ink.primary, block));
        //: Memory inspector caption-only fallback
        column->addWidget(text(tr("Headline only — enable Inspector before the turn for full detail."), Font::caption2,
                               tone(theme, Tone::tertiary), block));
        return block;
    }
    if (!m_tabThreadID.isEmpty()) {
        if (!sseEnabled)
            return nullptr;
        if (m_agentBusy)
            //: Memory inspector waiting
            return memoryInspectorUnavailableView(theme, QStringLiteral("memorychip"), tr("Awaiting turn"),
                                                  //: Memory inspector awaiting first payload
                                                  tr("Summary appears when the assistant completes a turn."), parent);
        //: Memory inspector idle
        return memoryInspectorUnavailableView(theme, QStringLiteral("brain.head.profile"), tr("Waiting for next turn"),
                                              //: Memory inspector idle description
                                              tr("Send a message — memory influence updates after each reply."), parent);
    }
    //: Memory inspector empty
    return memoryInspectorUnavailableView(theme, QStringLiteral("bubble.left.and.bubble.right"), tr("No conversation"),
                                          //: Memory inspector empty description
                                          tr("Open a chat tab to see what memory influenced each reply."), parent);
}

QWidget* MemoryInspectorView::buildFooter(const KavoTheme& theme, QWidget* parent)
{
    auto* footer = new QWidget(parent);
    footer->setObjectName(QStringLiteral("memoryInspectorFooter"));
    auto* column = new QVBoxLayout(footer);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* links = new QHBoxLayout;
    links->setSpacing(14);
    const auto addLink = [&](const QString& name, const QString& symbol, const QString& caption, auto action) {
        auto* link = new MemoryInspectorPlainButton(action, footer);
        link->setObjectName(name);
        auto* row = new QHBoxLayout(link);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(symbolLabel(symbol, caption, Font::captionSemibold, theme.accent.base, link));
        links->addWidget(link);
    };
    //: Memory inspector link
    addLink(QStringLiteral("openMemoryAtlasLink"), QStringLiteral("arrow.up.right.square"), tr("Open Memory Atlas"),
            [this] { openMemoryAtlas(); });
    //: Knowledge inspector link
    addLink(QStringLiteral("openKnowledgeLibraryLink"), QStringLiteral("books.vertical"), tr("Open Knowledge Library"),
            [this] { openKnowledgeLibrary(); });
    links->addStretch(1);
    column->addLayout(links);
    //: Memory and Knowledge inspector trust footer
    column->addWidget(text(tr("Studied material → Knowledge Library. Enable Memory Inspector before replies for "
                              "path-level detail."),
                           Font::caption2, tone(theme, Tone::tertiary), footer));
    return footer;
}

void MemoryInspectorView::playGenerationEffects(QWidget* symbol, QWidget* content)
{
    if (!m_viewModel)
        return;
    const bool memoryChanged = m_viewModel->ingestGeneration() != m_shownIngestGeneration;
    const bool knowledgeChanged = m_viewModel->knowledgeIngestGeneration() != m_shownKnowledgeGeneration;
    m_shownIngestGeneration = m_viewModel->ingestGeneration();
    m_shownKnowledgeGeneration = m_viewModel->knowledgeIngestGeneration();
    if (memoryChanged || knowledgeChanged) {
        // The same short linear fade under every motion setting.
        auto* effect = new RestingOpacityEffect(content);
        content->setGraphicsEffect(effect);
        auto* fade = new QPropertyAnimation(effect, "opacity", content);
        fade->setDuration(80);
        fade->setStartValue(0.4);
        fade->setEndValue(1.0);
        fade->setEasingCurve(QEasingCurve::Linear);
        connect(fade, &QPropertyAnimation::finished, content, [content] { content->setGraphicsEffect(nullptr); });
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
    const MotionContextProvider& motion = MotionContextProvider::shared();
    const MotionPreference preference = motionPreferenceFromText(
        UserDefaults::standard().stringValue(QString::fromLatin1(motionPreferenceKey), QStringLiteral("standard")));
    if (memoryChanged && symbol && symbolEffectsAllowed(motion.reduceMotion(), preference)) {
        auto* bounce = new QVariantAnimation(symbol);
        bounce->setDuration(360);
        bounce->setKeyValueAt(0.0, 0);
        bounce->setKeyValueAt(0.4, 5);
        bounce->setKeyValueAt(1.0, 0);
        bounce->setEasingCurve(QEasingCurve::OutQuad);
        auto* label = qobject_cast<QLabel*>(symbol);
        connect(bounce, &QVariantAnimation::valueChanged, symbol, [label](const QVariant& value) {
            if (label)
                label->setContentsMargins(0, 0, 0, value.toInt());
        });
        bounce->start(QAbstractAnimation::DeleteWhenStopped);
        symbol->setProperty("bounced", true);
    }
}
