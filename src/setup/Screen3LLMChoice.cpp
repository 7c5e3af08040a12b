#include "setup/Screen3LLMChoice.h"

#include "design/BusyBar.h"
#include "design/BusyButtonFocus.h"
#include "design/ColorAlpha.h"
#include "design/EntranceTransition.h"
#include "design/KeyboardFocusRing.h"
#include "design/KavoFonts.h"
#include "design/MotionRule.h"
#include "design/SegmentedTabStop.h"
#include "design/StreamingReveal.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "platform/AccessibleAnnouncement.h"
#include "platform/AccessibleRole.h"
#include "setup/SetupScreenParts.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSize>
#include <QStyle>
#include <QStyleOption>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// A choice card: one checkable button over the whole card, one of the group of ways to choose (a
// click, Space or Return chooses it; the arrows move the choice, as in a group of radio buttons).
class LLMChoiceCardButton : public QAbstractButton
{
public:
    using QAbstractButton::QAbstractButton;

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Its look is its style sheet's: the fill and the border of its highlight.
        QStyleOption option;
        option.initFrom(this);
        QPainter painter(this);
        style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        const bool plain = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
        if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }
};

QPixmap llmChoiceSymbol(const QString& symbol, const QColor& color, int side)
{
    QPixmap pixmap = SymbolIcon::icon(symbol).pixmap(side, side);
    if (!pixmap.isNull()) {
        QPainter painter(&pixmap);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(pixmap.rect(), color);
    }
    return pixmap;
}

QWidget* llmIndented(QWidget* parent, QLayout* content)
{
    auto* host = new QWidget(parent);
    auto* row = new QHBoxLayout(host);
    row->setContentsMargins(16, 0, 0, 0);
    row->addLayout(content, 1);
    return host;
}

} // namespace

Screen3LLMChoice::Screen3LLMChoice(LLMChoiceModel* model, QWidget* parent)
    : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("Screen3LLMChoice"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(24);
    column->addWidget(new SetupScreenHeader(tr("Choose your AI"), tr("Kavo needs an AI model to respond. Choose how to connect."), content));

    // The ways to choose are one group: one Tab stop, on the chosen card.
    m_choiceGroup = new QButtonGroup(this);
    m_choiceGroup->setExclusive(true);
    // The local runtime.
    column->addWidget(makeChoiceCard(LLMChoice::mlx, QStringLiteral("cpu.fill"), QStringLiteral("Use mlx-serve (local, private)"),
                                     QStringLiteral("Recommended"),
                                     QStringLiteral("Best for Kavo evolution and personalization. Runs on-device on this computer.")));
    auto* mlx = new QVBoxLayout;
    mlx->setSpacing(12);
    m_installingRow = new QWidget(content);
    auto* installing = new QHBoxLayout(m_installingRow);
    installing->setContentsMargins(0, 0, 0, 0);
    installing->setSpacing(8);
    auto* spinner = makeBusyBar(QSize(40, 6), m_installingRow);
    installing->addWidget(spinner);
    installing->addWidget(makeSetupLabel(m_installingRow, QStringLiteral("Installing mlx-serve\u2026"), "LLMInstalling",
                                         SetupFontSize::subheadline, false, SetupInk::secondary));
    installing->addStretch(1);
    mlx->addWidget(m_installingRow);
    m_installHint = makeSetupLabel(content, QStringLiteral("Click \"Install mlx-serve & Continue\" below to install."),
                                   "LLMInstallHint", SetupFontSize::subheadline, false, SetupInk::secondary);
    mlx->addWidget(m_installHint);
    m_mlxError = makeSetupLabel(content, QString(), "LLMMlxError", SetupFontSize::caption, false, SetupInk::red);
    mlx->addWidget(m_mlxError);

    m_installedBlock = new QWidget(content);
    auto* installed = new QVBoxLayout(m_installedBlock);
    installed->setContentsMargins(0, 0, 0, 0);
    installed->setSpacing(12);
    auto* installedRow = new QHBoxLayout;
    auto* check = new QLabel(m_installedBlock);
    check->setPixmap(llmChoiceSymbol(QStringLiteral("checkmark.circle.fill"), setupInkColor(SetupInk::green), 14));
    installedRow->addWidget(check);
    installedRow->addWidget(makeSetupLabel(m_installedBlock, QStringLiteral("mlx-serve installed"), "LLMInstalled",
                                           SetupFontSize::subheadline, false, SetupInk::green));
    installedRow->addStretch(1);
    installed->addLayout(installedRow);

    auto* recommendedBox = new QFrame(m_installedBlock);
    recommendedBox->setObjectName(QStringLiteral("LLMRecommendedBlock"));
    recommendedBox->setAttribute(Qt::WA_StyledBackground);
    ThemeLookup::bindTheme(recommendedBox, [recommendedBox](const KavoTheme& theme) {
        recommendedBox->setStyleSheet(QStringLiteral("#LLMRecommendedBlock { background: %1; border-radius: 8px; }")
                                          .arg(withAlpha(theme.ink.primary, 0.05).name(QColor::HexArgb)));
    });
    auto* recommended = new QVBoxLayout(recommendedBox);
    recommended->setContentsMargins(12, 12, 12, 12);
    recommended->setSpacing(8);
    recommended->addWidget(makeSetupLabel(recommendedBox, QStringLiteral("Choose a model to download:"), "LLMChooseModel",
                                          SetupFontSize::subheadline, true));
    m_loadingRecommendations = makeSetupLabel(recommendedBox, QStringLiteral("Loading recommendations\u2026"), "LLMLoadingRecommendations",
                                              SetupFontSize::caption, false, SetupInk::secondary);
    recommended->addWidget(m_loadingRecommendations);
    m_recommendedChoice = new QWidget(recommendedBox);
    auto* choiceColumn = new QVBoxLayout(m_recommendedChoice);
    choiceColumn->setContentsMargins(0, 0, 0, 0);
    choiceColumn->setSpacing(8);
    auto* pickerRow = new QHBoxLayout;
    pickerRow->addWidget(makeSetupLabel(m_recommendedChoice, QStringLiteral("Model"), "LLMModelLabel", SetupFontSize::body));
    m_recommendedPicker = new QComboBox(m_recommendedChoice);
    m_recommendedPicker->setObjectName(QStringLiteral("LLMRecommendedPicker"));
    pickerRow->addWidget(m_recommendedPicker, 1);
    choiceColumn->addLayout(pickerRow);
    m_requirements = makeSetupLabel(m_recommendedChoice, QString(), "LLMRequirements", SetupFontSize::caption, false, SetupInk::secondary);
    choiceColumn->addWidget(m_requirements);
    m_progressBlock = new QWidget(m_recommendedChoice);
    auto* progress = new QVBoxLayout(m_progressBlock);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(6);
    m_downloadBar = new QProgressBar(m_progressBlock);
    m_downloadBar->setObjectName(QStringLiteral("LLMDownloadBar"));
    m_downloadBar->setRange(0, 1000);
    m_downloadBar->setTextVisible(false);
    m_downloadBar->setFixedHeight(8);
    progress->addWidget(m_downloadBar);
    m_downloadText = makeSetupLabel(m_progressBlock, QString(), "LLMDownloadText", SetupFontSize::caption, false, SetupInk::secondary);
    progress->addWidget(m_downloadText);
    m_downloadBytes = makeSetupLabel(m_progressBlock, QString(), "LLMDownloadBytes", SetupFontSize::caption2, false, SetupInk::secondary);
    progress->addWidget(m_downloadBytes);
    m_stop = new QPushButton(tr("Stop download"), m_progressBlock);
    m_stop->setObjectName(QStringLiteral("LLMStopDownload"));
    m_stop->setAutoDefault(false);
    progress->addWidget(m_stop, 0, Qt::AlignLeft);
    choiceColumn->addWidget(m_progressBlock);
    m_download = new QPushButton(QStringLiteral("Download model"), m_recommendedChoice);
    m_download->setObjectName(QStringLiteral("LLMDownloadModel"));
    m_download->setAutoDefault(false);
    choiceColumn->addWidget(m_download, 0, Qt::AlignLeft);
    m_downloadError = makeSetupLabel(m_recommendedChoice, QString(), "LLMDownloadError", SetupFontSize::caption, false, SetupInk::red);
    choiceColumn->addWidget(m_downloadError);
    recommended->addWidget(m_recommendedChoice);
    installed->addWidget(recommendedBox);

    m_defaultModelBlock = new QWidget(m_installedBlock);
    auto* defaults = new QVBoxLayout(m_defaultModelBlock);
    defaults->setContentsMargins(0, 0, 0, 0);
    defaults->setSpacing(8);
    defaults->addWidget(makeSetupLabel(m_defaultModelBlock, QStringLiteral("Default MLX model:"), "LLMDefaultModelTitle",
                                       SetupFontSize::subheadline, true));
    m_modelPicker = new QComboBox(m_defaultModelBlock);
    m_modelPicker->setObjectName(QStringLiteral("LLMDefaultModelPicker"));
    m_modelPicker->setAccessibleName(QStringLiteral("Default MLX model"));
    KeyboardFocusRing::attach(m_recommendedPicker, 4);
    KeyboardFocusRing::attach(m_modelPicker, 4);
    KeyboardFocusRing::attach(m_download, 4);
    KeyboardFocusRing::attach(m_stop, 4);
    defaults->addWidget(m_modelPicker);
    installed->addWidget(m_defaultModelBlock);
    m_noModels = makeSetupLabel(m_installedBlock,
                                QStringLiteral("No downloaded MLX models found yet. You can continue and finish this later in "
                                               "Settings \u2192 Models."),
                                "LLMNoModels", SetupFontSize::caption, false, SetupInk::secondary);
    installed->addWidget(m_noModels);
    mlx->addWidget(m_installedBlock);
    m_mlxSection = llmIndented(content, mlx);
    column->addWidget(m_mlxSection);

    // The user's own server.
    column->addWidget(makeChoiceCard(LLMChoice::remote, QStringLiteral("network"), QStringLiteral("I have my own backend"), QString(),
                                     QStringLiteral("Connect to an OpenAI-compatible server running on your network (e.g. Ollama, "
                                                    "LM Studio, vLLM).")));
    auto* remote = new QVBoxLayout;
    remote->setSpacing(8);
    m_remoteField = new QLineEdit(content);
    m_remoteField->setObjectName(QStringLiteral("LLMRemoteURL"));
    m_remoteField->setPlaceholderText(QStringLiteral("Backend URL (e.g. https://api.openai.com/v1)"));
    remote->addWidget(m_remoteField);
    m_remoteKeyField = new QLineEdit(content);
    m_remoteKeyField->setObjectName(QStringLiteral("LLMRemoteAPIKey"));
    m_remoteKeyField->setEchoMode(QLineEdit::Password);
    m_remoteKeyField->setPlaceholderText(QStringLiteral("API key (optional)"));
    remote->addWidget(m_remoteKeyField);
    auto* modelRow = new QHBoxLayout;
    modelRow->setSpacing(8);
    m_remoteModelPicker = new QComboBox(content);
    m_remoteModelPicker->setObjectName(QStringLiteral("LLMRemoteModel"));
    m_remoteModelPicker->setEditable(true);
    m_remoteModelPicker->setInsertPolicy(QComboBox::NoInsert);
    m_remoteModelPicker->lineEdit()->setPlaceholderText(QStringLiteral("Model (Check connection lists the server's models)"));
    modelRow->addWidget(m_remoteModelPicker, 1);
    m_remoteCheck = new QPushButton(QStringLiteral("Check connection"), content);
    m_remoteCheck->setObjectName(QStringLiteral("LLMRemoteCheck"));
    // The page's one focus mark, on its plain controls as on its cards.
    KeyboardFocusRing::attachToField(m_remoteField);
    KeyboardFocusRing::attachToField(m_remoteKeyField);
    KeyboardFocusRing::attachToField(m_remoteModelPicker);
    KeyboardFocusRing::attach(m_remoteCheck, 4);
    modelRow->addWidget(m_remoteCheck);
    remote->addLayout(modelRow);
    m_remoteCheckStatus = makeSetupLabel(content, QString(), "LLMRemoteCheckStatus", SetupFontSize::caption, false,
                                         SetupInk::secondary);
    remote->addWidget(m_remoteCheckStatus);
    m_remoteCheckAnnouncement = new AccessibleAnnouncement(m_remoteCheckStatus);
    m_remoteError = makeSetupLabel(content, QString(), "LLMRemoteError", SetupFontSize::caption, false, SetupInk::orange);
    remote->addWidget(m_remoteError);
    remote->addWidget(makeSetupLabel(content, QStringLiteral("If validation fails you can still proceed and fix it later in "
                                                             "Settings \u2192 Models."),
                                     "LLMRemoteHint", SetupFontSize::caption, false, SetupInk::secondary));
    m_remoteSection = llmIndented(content, remote);
    column->addWidget(m_remoteSection);

    // Exo on this computer.
    column->addWidget(makeChoiceCard(LLMChoice::exo, QStringLiteral("point.3.connected.trianglepath.dotted"), tr("I use Exo"), QString(),
                                     tr("Connect to Exo running on this computer. Install Exo separately, load a model there, then "
                                        "continue.")));
    m_exoHint = makeSetupLabel(content, tr("After setup, use Settings \u2192 Models \u2192 Connect / Test once Exo is running."),
                               "LLMExoHint", SetupFontSize::caption, false, SetupInk::secondary);
    m_exoHint->setContentsMargins(16, 0, 0, 0);
    column->addWidget(m_exoHint);

    column->addWidget(makeChoiceCard(LLMChoice::later, QStringLiteral("clock"), QStringLiteral("Set up later"), QString(),
                                     QStringLiteral("Skip for now. Chat will not be available until an AI model is configured "
                                                    "in Settings \u2192 Models.")));
    SegmentedTabStop::keep(m_choiceGroup);
    // Each heard as the radio button it looks like, its parts not walked; its state follows the choice.
    for (QAbstractButton* card : m_choiceGroup->buttons())
        AccessibleRole::showAsChoice(card, QAccessible::RadioButton, [card] { card->click(); });
    column->addStretch(1);

    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    keepSetupScrollReadableByKeys(m_scroll);
    m_scroll->setWidget(content);
    content->setAutoFillBackground(false); // setWidget turned it on
    m_scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(m_scroll, 1);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    outer->addWidget(divider);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(32, 16, 32, 16);
    m_saveError = makeSetupLabel(this, QString(), "LLMSaveError", SetupFontSize::caption, false, SetupInk::red);
    bar->addWidget(m_saveError, 1);
    m_primary = new QPushButton(this);
    m_primary->setObjectName(QStringLiteral("LLMPrimary"));
    m_primary->setDefault(true);
    makeSetupProminent(m_primary);
    bar->addWidget(m_primary);
    m_primaryAnnouncement = new AccessibleAnnouncement(m_primary);
    outer->addLayout(bar);

    connect(m_primary, &QPushButton::clicked, this, [this] {
        if (!m_model || m_model->isPrimaryButtonDisabled())
            return;
        m_remoteContinueAwaited = m_model->choice() == LLMChoice::remote;
        m_model->pressPrimary();
    });
    connect(m_download, &QPushButton::clicked, this, [this] {
        if (m_model)
            m_model->startMlxDownload();
    });
    connect(m_stop, &QPushButton::clicked, this, [this] {
        if (m_model)
            m_model->stopMlxDownload();
    });
    connect(m_remoteField, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_model)
            m_model->setRemoteURL(text);
    });
    connect(m_remoteKeyField, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_model)
            m_model->setRemoteAPIKey(text);
    });
    connect(m_remoteModelPicker, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        if (m_model && !m_rendering)
            m_model->setRemoteModel(text);
    });
    connect(m_remoteCheck, &QPushButton::clicked, this, [this] {
        if (m_model && !m_model->isCheckingRemote() && !m_model->isValidatingURL()) {
            m_remoteCheckAwaited = true;
            m_model->checkRemoteConnection();
        }
    });
    connect(m_recommendedPicker, &QComboBox::activated, this, [this](int index) {
        if (m_model && !m_rendering)
            m_model->setSelectedRecommendedIndex(index);
    });
    connect(m_modelPicker, &QComboBox::activated, this, [this](int index) {
        if (m_model && !m_rendering)
            m_model->setSelectedModelPath(m_modelPicker->itemData(index).toString());
    });
    if (m_model)
        connect(m_model, &LLMChoiceModel::changed, this, &Screen3LLMChoice::render);
    render();
}

QAbstractButton* Screen3LLMChoice::makeChoiceCard(LLMChoice choice, const QString& symbol, const QString& title, const QString& badge,
                                         const QString& subtitle)
{
    auto* card = new LLMChoiceCardButton;
    card->setObjectName(QStringLiteral("LLMChoiceCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setCursor(Qt::PointingHandCursor);
    card->setFocusPolicy(Qt::StrongFocus);
    card->setCheckable(true);
    card->setAccessibleName(title);
    card->setAccessibleDescription(subtitle);
    connect(card, &QAbstractButton::clicked, this, [this, choice] {
        if (m_model)
            m_model->setChoice(choice);
    });
    m_choiceGroup->addButton(card);
    KeyboardFocusRing::attach(card, 10);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(14);
    auto* icon = new QLabel(card);
    icon->setObjectName(QStringLiteral("LLMCardIcon"));
    icon->setFixedWidth(28);
    icon->setProperty("symbol", symbol);
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    QLabel* titleLabel = makeSetupLabel(card, title, "LLMCardTitle", SetupFontSize::headline, true);
    titleLabel->setWordWrap(false);
    titleRow->addWidget(titleLabel);
    if (!badge.isEmpty()) {
        QLabel* badgeLabel = makeSetupLabel(card, badge, "LLMCardBadge", SetupFontSize::caption2, true, SetupInk::accent);
        badgeLabel->setContentsMargins(6, 2, 6, 2);
        badgeLabel->setWordWrap(false);
        ThemeLookup::bindTheme(badgeLabel, [badgeLabel](const KavoTheme& theme) {
            badgeLabel->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px;")
                                          .arg(withAlpha(theme.accent.base, 0.15).name(QColor::HexArgb)));
        });
        titleRow->addWidget(badgeLabel);
    }
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    texts->addWidget(makeSetupLabel(card, subtitle, "LLMCardSubtitle", SetupFontSize::subheadline, false, SetupInk::secondary));
    row->addLayout(texts, 1);
    auto* mark = new QLabel(card);
    mark->setObjectName(QStringLiteral("LLMCardMark"));
    row->addWidget(mark, 0, Qt::AlignTop);
    m_cards.insert(choice, card);
    return card;
}

MotionAnimation Screen3LLMChoice::choiceAnimation()
{
    return MotionRule::springUnlessCalm(MotionSpring::snappy());
}

void Screen3LLMChoice::showChoiceSections(LLMChoice choice)
{
    const bool first = !m_shownChoice;
    if (!first && *m_shownChoice == choice)
        return;
    m_shownChoice = choice;
    // The first showing, or a screen not on screen, changes without animation.
    if (first || !isVisible()) {
        for (QWidget* section : {m_mlxSection, m_remoteSection, static_cast<QWidget*>(m_exoHint)})
            section->setGraphicsEffect(nullptr);
        m_mlxSection->setVisible(choice == LLMChoice::mlx);
        m_remoteSection->setVisible(choice == LLMChoice::remote);
        m_exoHint->setVisible(choice == LLMChoice::exo);
        return;
    }
    // A choice opens its section under its card, sliding down from the card with a fade (only
    // the fade under reduced motion), and the section it leaves closes the same way.
    const MotionAnimation animation = choiceAnimation();
    const auto reveal = [&animation](QWidget* section, bool open) {
        auto* effect = qobject_cast<StreamingReveal*>(section->graphicsEffect());
        if (!effect)
            effect = streamingReveal(section, StreamingReveal::Edge::Top);
        if (open)
            effect->insert(animation);
        else if (!section->isHidden())
            effect->remove(animation);
    };
    reveal(m_mlxSection, choice == LLMChoice::mlx);
    reveal(m_remoteSection, choice == LLMChoice::remote);
    if (choice == LLMChoice::exo) {
        m_exoHint->show();
        EntranceTransition::play(m_exoHint, animation);
    } else {
        EntranceTransition::playExit(m_exoHint, animation);
    }
}

void Screen3LLMChoice::paintCardHighlight(LLMChoice choice, double selection)
{
    QAbstractButton* card = m_cards.value(choice);
    if (!card)
        return;
    const KavoTheme theme = ThemeLookup::currentTheme();
    const QColor fill = mixedColor(withAlpha(theme.ink.primary, 0.04), withAlpha(theme.accent.base, 0.08), selection);
    const QColor border = mixedColor(withAlpha(theme.ink.primary, 0.10), theme.accent.base, selection);
    const QColor ink = mixedColor(theme.ink.secondary, theme.accent.base, selection);
    const double borderWidth = 1.0 + 0.5 * std::clamp(selection, 0.0, 1.0);
    card->setProperty("selected", selection >= 0.5);
    card->setStyleSheet(QStringLiteral("#LLMChoiceCard { background: %1; border: %2px solid %3; border-radius: 10px; }")
                            .arg(fill.name(QColor::HexArgb))
                            .arg(borderWidth, 0, 'f', 2)
                            .arg(border.name(QColor::HexArgb)));
    auto* icon = card->findChild<QLabel*>(QStringLiteral("LLMCardIcon"));
    icon->setPixmap(llmChoiceSymbol(icon->property("symbol").toString(), ink, 22));
    auto* mark = card->findChild<QLabel*>(QStringLiteral("LLMCardMark"));
    mark->setPixmap(llmChoiceSymbol(selection >= 0.5 ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"), ink, 18));
}

void Screen3LLMChoice::highlightChoice(LLMChoice choice)
{
    // The first showing, or a screen not on screen, changes at once; later changes move each card's
    // colours with the choice animation from wherever they are.
    const bool animate = m_highlightedChoice.has_value() && isVisible();
    if (m_highlightedChoice == choice && animate)
        return;
    m_highlightedChoice = choice;
    for (auto it = m_cards.constBegin(); it != m_cards.constEnd(); ++it) {
        const LLMChoice cardChoice = it.key();
        // A screen reader hears the choice at once, not when the colours have moved.
        it.value()->setChecked(cardChoice == choice);
        const double target = cardChoice == choice ? 1.0 : 0.0;
        QVariantAnimation*& animation = m_cardHighlights[cardChoice];
        if (!animation) {
            animation = new QVariantAnimation(this);
            connect(animation, &QVariantAnimation::valueChanged, this, [this, cardChoice](const QVariant& value) {
                m_cardSelection[cardChoice] = value.toDouble();
                paintCardHighlight(cardChoice, value.toDouble());
            });
        }
        animation->stop();
        const double from = m_cardSelection.value(cardChoice, target);
        if (!animate || qFuzzyCompare(from, target)) {
            m_cardSelection[cardChoice] = target;
            paintCardHighlight(cardChoice, target);
            continue;
        }
        choiceAnimation().apply(animation);
        animation->setStartValue(from);
        animation->setEndValue(target);
        animation->start();
    }
}

void Screen3LLMChoice::render()
{
    if (!m_model)
        return;
    m_rendering = true;
    const LLMChoiceModel& model = *m_model;
    highlightChoice(model.choice());

    showChoiceSections(model.choice());
    m_installingRow->setVisible(!model.mlxInstalled() && model.isInstallingMlx());
    m_installHint->setVisible(!model.mlxInstalled() && !model.isInstallingMlx());
    m_mlxError->setText(model.mlxError());
    m_mlxError->setVisible(!model.mlxInstalled() && !model.mlxError().isEmpty());
    m_installedBlock->setVisible(model.mlxInstalled());

    const QList<LLMRecommendedEntry>& entries = model.mlxRecommended();
    m_loadingRecommendations->setVisible(entries.isEmpty());
    m_recommendedChoice->setVisible(!entries.isEmpty());
    if (m_recommendedPicker->count() != entries.size()) {
        m_recommendedPicker->clear();
        for (const LLMRecommendedEntry& entry : entries)
            m_recommendedPicker->addItem(entry.display + QStringLiteral(" (") + entry.size + u')'
                                         + (entry.recommended ? QStringLiteral(" [Recommended]") : QString()));
    }
    const int selectedIndex = model.mlxSelectedRecommendedIndex();
    const bool validIndex = selectedIndex >= 0 && selectedIndex < entries.size();
    if (validIndex) {
        m_recommendedPicker->setCurrentIndex(selectedIndex);
        m_requirements->setText(QStringLiteral("Requires %1 RAM \u00b7 %2 download").arg(entries[selectedIndex].ram, entries[selectedIndex].size));
    }
    m_requirements->setVisible(validIndex);
    m_progressBlock->setVisible(model.isDownloadingMlx());
    m_download->setVisible(!model.isDownloadingMlx());
    m_downloadBar->setValue(int(std::lround(model.mlxDownloadBarFraction() * 1000)));
    m_downloadText->setText(model.mlxDownloadProgressText().isEmpty() ? QStringLiteral("Downloading\u2026")
                                                                     : model.mlxDownloadProgressText());
    m_downloadBytes->setText(model.mlxDownloadBytesLabel());
    m_downloadBytes->setVisible(!model.mlxDownloadBytesLabel().isEmpty());
    m_stop->setEnabled(!model.mlxDownloadJobId().isEmpty());
    m_downloadError->setText(model.mlxDownloadError());
    m_downloadError->setVisible(!model.mlxDownloadError().isEmpty());

    m_defaultModelBlock->setVisible(!model.mlxModels().isEmpty());
    m_noModels->setVisible(model.mlxModels().isEmpty());
    m_modelPicker->clear();
    m_modelPicker->addItem(QStringLiteral("Select later in Settings"), QString());
    for (const LLMLocalModel& local : model.mlxModels())
        m_modelPicker->addItem(local.display, local.path);
    m_modelPicker->setCurrentIndex(std::max(0, m_modelPicker->findData(model.mlxSelectedModelPath())));

    if (m_remoteField->text() != model.remoteURL())
        m_remoteField->setText(model.remoteURL());
    QStringList listed;
    for (int i = 0; i < m_remoteModelPicker->count(); ++i)
        listed << m_remoteModelPicker->itemText(i);
    if (listed != model.remoteModels()) {
        m_remoteModelPicker->clear();
        m_remoteModelPicker->addItems(model.remoteModels());
    }
    if (m_remoteModelPicker->currentText() != model.remoteModel())
        m_remoteModelPicker->setEditText(model.remoteModel());
    // A focused button that is disabled hands the focus on, here to an engine card a second Space
    // would choose: while it checks, it keeps the focus and only looks busy, and presses wait.
    BusyButtonFocus::keepKeys(m_remoteCheck, model.isCheckingRemote() || model.isValidatingURL());
    m_remoteCheck->setText(model.isCheckingRemote() ? QStringLiteral("Checking\u2026") : QStringLiteral("Check connection"));
    m_remoteCheckStatus->setText(model.remoteCheckMessage());
    m_remoteCheckStatus->setVisible(!model.remoteCheckMessage().isEmpty());
    // The result of a check the user started (Check connection, or Continue's) is read out once, as it ends.
    if (model.isCheckingRemote()) {
        m_remoteCheckAwaited = true;
    } else if (m_remoteCheckAwaited && !model.remoteCheckMessage().isEmpty()) {
        m_remoteCheckAwaited = false;
        // Below the fold on a low window: the line told is brought into sight first.
        m_scroll->widget()->layout()->activate();
        m_scroll->ensureWidgetVisible(m_remoteCheckStatus, 0, 12);
        m_remoteCheckAnnouncement->announce(model.remoteCheckMessage());
    }
    if (m_shownCheckOK != model.remoteCheckOK()) {
        m_shownCheckOK = model.remoteCheckOK();
        setSetupInk(m_remoteCheckStatus, *m_shownCheckOK ? SetupInk::green : SetupInk::red);
    }
    m_remoteError->setText(model.urlValidationError());
    m_remoteError->setVisible(!model.urlValidationError().isEmpty());
    m_saveError->setText(model.saveErrorBesidePrimary());
    setSetupButtonTitle(m_primary, model.primaryButtonTitle());
    // Disabled while it validates or installs: the keys stay on it, not on the first card, and
    // what it does meanwhile is told as a status.
    const bool primaryBusy = model.isPrimaryButtonDisabled();
    BusyButtonFocus::keepKeys(m_primary, primaryBusy);
    if (primaryBusy && !m_primaryShownBusy && m_primary->hasFocus())
        m_primaryAnnouncement->announce(model.primaryButtonTitle());
    m_primaryShownBusy = primaryBusy;
    // A refused address: the keys go to the field refused (the address, or the model to choose),
    // which tells why.
    QWidget* refused = model.refusedForModelChoice() ? static_cast<QWidget*>(m_remoteModelPicker) : m_remoteField;
    for (QWidget* field : {static_cast<QWidget*>(m_remoteField), static_cast<QWidget*>(m_remoteModelPicker)}) {
        const QString reason = field == refused ? model.urlValidationError() : QString();
        if (field->accessibleDescription() != reason)
            field->setAccessibleDescription(reason);
    }
    if (m_remoteContinueAwaited && !model.isValidatingURL()) {
        m_remoteContinueAwaited = false;
        if (!model.urlValidationError().isEmpty() && m_primary->hasFocus() && refused->isVisible())
            refused->setFocus(Qt::OtherFocusReason);
    }
    m_rendering = false;
}
