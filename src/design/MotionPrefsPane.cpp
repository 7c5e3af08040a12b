#include "design/MotionPrefsPane.h"

#include "app/DeclaredPreferenceControls.h"
#include "app/DeclaredPreferences.h"
#include "app/PreferencesPageFrame.h"
#include "design/ClaimedPulse.h"
#include "design/FlowLayout.h"
#include "design/KeyboardFocusRing.h"
#include "design/MotionContextProvider.h"
#include "design/MotionRule.h"
#include "design/RestingOpacityEffect.h"
#include "design/SegmentedTabStop.h"
#include "design/StatePillTransition.h"
#include "design/StreamingReveal.h"
#include "design/SymbolIcon.h"
#include "design/ThemeController.h"
#include "design/WidgetPalette.h"
#include "platform/UserDefaults.h"
#include "platform/UserDefaultsNotifier.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QJsonValue>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

const QString kSectionFooterMotion = QStringLiteral(
    "HIG-first calibrations: subtle springs sized to the change being shown. Reduce-motion users always get "
    "instant cross-fades.");
const QString kReduceMotionNotice =
    QStringLiteral("System Reduce Motion is on. Animations are suppressed regardless of this setting.");
const QString kPreviewFooter = QStringLiteral("Motion in the preview reflects your current settings.");
const QString kDemoDownloadDetail = QStringLiteral("https://example.com/downloads/file.zip");
const QString kDemoSearchQuery = QStringLiteral("spring animation interface motion");

struct SwitchRow
{
    MotionSurfaceSwitch surface;
    const char* label;
    const char* tooltip;
};

const SwitchRow kSwitchRows[] = {
    {MotionSurfaceSwitch::SubagentIndicators, "Show subagent indicators",
     "Compact pulsing badges that show which subagents are running. Off = quieter chrome."},
    {MotionSurfaceSwitch::ChatAutoScrollInertia, "Inertial auto-scroll in chat",
     "Smooths the scroll-to-bottom motion as new messages arrive. Off = instant snap."},
    {MotionSurfaceSwitch::ChatStreamingReveal, "Smooth streaming reveal",
     "Reveals the agent's reply word by word at a steady pace instead of in bursts. Off = tokens appear as they "
     "arrive."},
    {MotionSurfaceSwitch::TerminalStreaming, "Terminal streaming animation",
     "Animate new terminal output and smooth auto-scroll."},
    {MotionSurfaceSwitch::VoicePulse, "Voice mic pulse", "Pulse the mic icon while recording."},
};

// Text sizes of the pane, in pixels.
constexpr int kCaptionPx = 11;
constexpr int kCaption2Px = 10;
constexpr int kTitle2Px = 20;
constexpr int kPulseSymbolPx = 28;

QFont fontOfSize(const QFont& base, int pixels)
{
    QFont font = base;
    font.setPixelSize(pixels);
    return font;
}

} // namespace

// A section of the grouped form: a header above a rounded box of rows, an optional footer below.
class MotionPrefsPane::Section : public QWidget
{
public:
    Section(const QString& header, const QString& footer, QWidget* parent)
        : QWidget(parent)
    {
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->setSpacing(6);
        m_header = new QLabel(header, this);
        m_header->setObjectName(QStringLiteral("sectionHeader"));
        QFont headerFont = font();
        headerFont.setBold(true);
        m_header->setFont(headerFont);
        outer->addWidget(m_header);
        m_box = new Box(this);
        m_rows = new QVBoxLayout(m_box);
        m_rows->setContentsMargins(12, 10, 12, 10);
        m_rows->setSpacing(8);
        outer->addWidget(m_box);
        if (!footer.isEmpty()) {
            m_footer = new QLabel(footer, this);
            m_footer->setObjectName(QStringLiteral("sectionFooter"));
            m_footer->setWordWrap(true);
            m_footer->setFont(fontOfSize(font(), kCaptionPx));
            outer->addWidget(m_footer);
        }
    }

    QVBoxLayout* rows() const { return m_rows; }
    QWidget* box() const { return m_box; }
    QLabel* header() const { return m_header; }
    QLabel* footer() const { return m_footer; }

    void setColors(const QColor& fill, const QColor& border)
    {
        m_box->fill = fill;
        m_box->border = border;
        m_box->update();
    }

private:
    class Box : public QWidget
    {
    public:
        using QWidget::QWidget;
        QColor fill;
        QColor border;

    protected:
        void paintEvent(QPaintEvent*) override
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
            painter.fillPath(path, fill);
            painter.setPen(QPen(border, 1));
            painter.drawPath(path);
        }
    };

    QLabel* m_header = nullptr;
    Box* m_box = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QLabel* m_footer = nullptr;
};

// The "circle.fill" symbol with its own repeating pulse while the preview runs.
class MotionPrefsPane::PulseSymbol : public QWidget
{
public:
    explicit PulseSymbol(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(kPulseSymbolPx + 12, kPulseSymbolPx + 12);
        m_pulse = new QVariantAnimation(this);
        m_pulse->setDuration(1000);
        m_pulse->setStartValue(1.0);
        m_pulse->setKeyValueAt(0.5, 0.35);
        m_pulse->setEndValue(1.0);
        m_pulse->setEasingCurve(QEasingCurve::InOutSine);
        m_pulse->setLoopCount(-1);
        connect(m_pulse, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }

    void setColor(const QColor& color)
    {
        m_color = color;
        update();
    }

    void setPulsing(bool pulsing)
    {
        if (pulsing == isPulsing())
            return;
        if (pulsing) {
            m_pulse->start();
        } else {
            m_pulse->stop();
            update();
        }
    }

    bool isPulsing() const { return m_pulse->state() == QAbstractAnimation::Running; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        if (isPulsing())
            painter.setOpacity(m_pulse->currentValue().toReal());
        const QPixmap glyph =
            SymbolIcon::pixmap(QStringLiteral("circle.fill"), m_color, kPulseSymbolPx, devicePixelRatioF());
        const QSizeF size = QSizeF(glyph.size()) / glyph.devicePixelRatio();
        painter.drawPixmap(QPointF((width() - size.width()) / 2.0, (height() - size.height()) / 2.0), glyph);
    }

private:
    QColor m_color;
    QVariantAnimation* m_pulse = nullptr;
};

// The idle look of the work demo: a faint rounded outline with "Idle" in the middle.
class MotionPrefsPane::IdlePlaceholder : public QWidget
{
public:
    using QWidget::QWidget;
    QColor secondary;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor line = secondary;
        line.setAlphaF(float(secondary.alphaF() * 0.25));
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7.5, 7.5);
        painter.setPen(QPen(line, 1));
        painter.drawPath(path);
        painter.setPen(secondary);
        painter.setFont(fontOfSize(font(), kCaption2Px));
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("Idle"));
    }
};

// A compact tool work panel of the demo messages: one line per tool call, its verb and detail,
// with a running dot or a check mark; drawn at 92 % about its leading edge.
class MotionPrefsPane::WorkPanel : public QWidget
{
public:
    using QWidget::QWidget;
    QList<WorkDemoMessage> messages;
    QColor primary;
    QColor secondary;
    QColor accent;
    QColor ok;

    // The lines as drawn, for checks.
    QStringList lines() const
    {
        QStringList out;
        for (const WorkDemoMessage& message : messages) {
            out << (message.toolDisplayDetail.isEmpty()
                        ? message.toolDisplayVerb
                        : message.toolDisplayVerb + QLatin1Char(' ') + message.toolDisplayDetail);
        }
        return out;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        painter.translate(rtl ? width() : 0, height() / 2.0);
        painter.scale(0.92, 0.92);
        painter.translate(rtl ? -width() : 0, -height() / 2.0);
        const QFont font = fontOfSize(this->font(), kCaptionPx);
        painter.setFont(font);
        const QFontMetrics metrics(font);
        const int lineHeight = metrics.height() + 4;
        const QStringList texts = lines();
        int y = (height() - lineHeight * int(messages.size())) / 2;
        for (int i = 0; i < messages.size(); ++i, y += lineHeight) {
            const WorkDemoMessage& message = messages.at(i);
            const QRectF mark(4, y + (lineHeight - 8) / 2.0, 8, 8);
            if (message.toolSuccess.value_or(false)) {
                painter.setPen(QPen(ok, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                painter.drawPolyline(QPolygonF({mark.topLeft() + QPointF(0.5, 4.5), mark.topLeft() + QPointF(3, 7),
                                                mark.topLeft() + QPointF(7.5, 1)}));
            } else {
                painter.setPen(Qt::NoPen);
                painter.setBrush(accent);
                painter.drawEllipse(mark.adjusted(1, 1, -1, -1));
            }
            painter.setPen(message.isStreaming ? primary : secondary);
            const QRect textRect(18, y, width() - 20, lineHeight);
            painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                             metrics.elidedText(texts.at(i), Qt::ElideRight, textRect.width()));
        }
    }
};

MotionPrefsPane::MotionPrefsPane(PreferencesViewModel* viewModel, const PreferencesEnvironment& environment,
                                 QWidget* parent, const MotionEffectInputs& inputs)
    : PreferencesPage(PreferencesPane::Motion, parent)
    , m_viewModel(viewModel)
    , m_environment(environment)
    , m_inputs(inputs)
    , m_preferences(new DeclaredPreferences(viewModel, this))
{
    // Under its title as the other panes are; the sections scroll where the window is low.
    QVBoxLayout* layout = makePreferencesPageFrame(this, {.spacing = 18}).column;

    // Motion
    auto* motion = new Section(QStringLiteral("Motion"), kSectionFooterMotion, this);
    m_sections << motion;
    buildMotionSection(motion);
    layout->addWidget(motion);

    // Per-surface toggles
    auto* toggles = new Section(QStringLiteral("Per-surface toggles"), QString(), this);
    m_sections << toggles;
    for (const SwitchRow& row : kSwitchRows) {
        auto* line = new QWidget(toggles->box());
        auto* rowLayout = new QHBoxLayout(line);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        const QString key = MotionSurfaceSwitches::key(row.surface);
        PreferenceDeclaration declaration{key, true, QString::fromUtf8(row.label)};
        declaration.storage = PreferenceDeclaration::Storage::UserDefaults;
        declaration.defaults = &m_inputs.context().defaults();
        // A stored value that is not a Boolean reads as on.
        declaration.read = [](const QJsonValue& stored) { return stored.isBool() ? stored : QJsonValue(QJsonValue::Undefined); };
        const QString handle = m_preferences->add(declaration);
        auto* label = new QLabel(m_preferences->label(handle), line);
        QCheckBox* box = declaredCheckBox(m_preferences, handle, line, {.objectName = key});
        // The row's label stands on its left.
        box->setText(QString());
        box->setAccessibleName(label->text());
        box->setToolTip(QString::fromUtf8(row.tooltip));
        label->setToolTip(box->toolTip());
        label->setBuddy(box);
        rowLayout->addWidget(label);
        rowLayout->addStretch(1);
        rowLayout->addWidget(box);
        toggles->rows()->addWidget(line);
        m_switches.insert(int(row.surface), box);
    }
    layout->addWidget(toggles);

    // Preview
    auto* preview = new Section(QStringLiteral("Preview"), kPreviewFooter, this);
    m_sections << preview;
    auto* stage = new QWidget(preview->box());
    stage->setObjectName(QStringLiteral("motionPreviewStage"));
    stage->setMinimumHeight(120);
    auto* stageColumn = new QVBoxLayout(stage);
    stageColumn->setContentsMargins(8, 0, 8, 0);
    stageColumn->setSpacing(16);
    // The demos wrap to a second row where the page is narrow, never pushing it sideways.
    auto* demos = new QWidget(stage);
    auto* row = new FlowLayout(24, demos);
    row->setContentsMargins(0, 0, 0, 0);
    stageColumn->addStretch(1);
    stageColumn->addWidget(demos);
    stageColumn->addStretch(1);

    auto addDemo = [&](const QString& title, QWidget* demo) {
        auto* holder = new QWidget(demos);
        auto* column = new QVBoxLayout(holder);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        auto* caption = new QLabel(title, holder);
        caption->setObjectName(QStringLiteral("demoTitle"));
        caption->setFont(fontOfSize(font(), kCaptionPx));
        caption->setAlignment(Qt::AlignCenter);
        m_secondaryLabels << caption;
        column->addWidget(caption, 0, Qt::AlignHCenter);
        column->addWidget(demo, 0, Qt::AlignHCenter);
        row->addWidget(holder);
    };

    m_pulseSymbol = new PulseSymbol(stage);
    m_pulse = new ClaimedPulse(m_pulseSymbol, QColor(), m_inputs);
    addDemo(QStringLiteral("Pulse"), m_pulseSymbol);

    auto* revealSlot = new QWidget(stage);
    revealSlot->setFixedSize(80, 22);
    m_revealBar = new QWidget(revealSlot);
    m_revealBar->setObjectName(QStringLiteral("revealBar"));
    m_revealBar->setGeometry(0, 0, 80, 22);
    m_revealBar->setAttribute(Qt::WA_StyledBackground);
    m_revealBar->hide();
    m_reveal = new StreamingReveal(m_revealBar, StreamingReveal::Edge::Top, m_inputs);
    addDemo(QStringLiteral("Reveal"), revealSlot);

    m_pillLabel = new QLabel(stage);
    m_pillLabel->setObjectName(QStringLiteral("pillSymbol"));
    m_pillLabel->setFixedSize(kTitle2Px + 12, kTitle2Px + 12);
    m_pillLabel->setAlignment(Qt::AlignCenter);
    m_pill = new StatePillTransition(m_pillLabel, m_inputs);
    m_pill->setValue(m_previewActive);
    addDemo(QStringLiteral("Pill"), m_pillLabel);

    m_workFrame = new QWidget(stage);
    m_workFrame->setFixedSize(140, 44);
    auto* workLayout = new QVBoxLayout(m_workFrame);
    workLayout->setContentsMargins(0, 0, 0, 0);
    m_workStack = new QStackedWidget(m_workFrame);
    m_idle = new IdlePlaceholder(m_workStack);
    m_workPanel = new WorkPanel(m_workStack);
    m_workStack->addWidget(m_idle);
    m_workStack->addWidget(m_workPanel);
    workLayout->addWidget(m_workStack);
    addDemo(QStringLiteral("Work"), m_workFrame);

    auto* buttonsHolder = new QWidget(demos);
    auto* buttons = new QVBoxLayout(buttonsHolder);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    m_demoButton = new QPushButton(QStringLiteral("Demo"), buttonsHolder);
    m_workButton = new QPushButton(QStringLiteral("Work demo"), buttonsHolder);
    m_workButton->setFont(fontOfSize(font(), kCaptionPx));
    connect(m_demoButton, &QPushButton::clicked, this, &MotionPrefsPane::togglePreview);
    connect(m_workButton, &QPushButton::clicked, this, &MotionPrefsPane::advanceWorkDemo);
    buttons->addStretch(1);
    buttons->addWidget(m_demoButton, 0, Qt::AlignHCenter);
    buttons->addWidget(m_workButton, 0, Qt::AlignHCenter);
    buttons->addStretch(1);
    row->addWidget(buttonsHolder);
    preview->rows()->addWidget(stage);
    layout->addWidget(preview);
    layout->addStretch(1);

    UserDefaults& defaults = m_inputs.context().defaults();
    connect(&defaults.notifier(), &UserDefaultsNotifier::valueChanged, this, [this](const QString& key) {
        if (key == MotionPreferenceStorage::key || key.startsWith(QLatin1String("kavo_motion_")))
            refreshFromDefaults();
    });
    connect(&m_inputs.context(), &MotionContextProvider::contextChanged, this, [this] { refreshContext(); });
    if (m_environment.themeController)
        connect(m_environment.themeController, &ThemeController::themeChanged, this, [this] { restyle(); });

    restyle();
    refreshFromDefaults();
    refreshContext();
    refreshPreview(MotionFade::instant(), false);
    refreshWorkDemo(MotionFade::instant(), false);
}

void MotionPrefsPane::buildMotionSection(QWidget* sectionWidget)
{
    auto* section = static_cast<Section*>(sectionWidget);
    auto* pickerRow = new QWidget(section->box());
    auto* pickerLayout = new QHBoxLayout(pickerRow);
    pickerLayout->setContentsMargins(0, 0, 0, 0);
    auto* pickerLabel = new QLabel(QStringLiteral("Motion preference"), pickerRow);
    pickerLayout->addWidget(pickerLabel);
    pickerLayout->addStretch(1);
    auto* segments = new QWidget(pickerRow);
    segments->setObjectName(QStringLiteral("motionPreferencePicker"));
    segments->setAccessibleName(pickerLabel->text());
    auto* segmentsLayout = new QHBoxLayout(segments);
    segmentsLayout->setContentsMargins(0, 0, 0, 0);
    segmentsLayout->setSpacing(0);
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    for (MotionPreference preference : allMotionPreferences()) {
        auto* button = new QToolButton(segments);
        button->setText(::title(preference));
        button->setCheckable(true);
        button->setAutoRaise(false);
        button->setMinimumWidth(84);
        button->setObjectName(MotionPreferenceStorage::rawValue(preference));
        // The segments' own style draws no focus.
        KeyboardFocusRing::attach(button, 6);
        group->addButton(button, int(preference));
        segmentsLayout->addWidget(button);
        m_segments.insert(int(preference), button);
        connect(button, &QToolButton::clicked, this, [this, preference] { choosePreference(preference); });
    }
    SegmentedTabStop::keep(group);
    pickerLayout->addWidget(segments);
    section->rows()->addWidget(pickerRow);

    m_summary = new QLabel(section->box());
    m_summary->setObjectName(QStringLiteral("motionSummary"));
    m_summary->setWordWrap(true);
    m_summary->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    m_summary->setFont(fontOfSize(font(), kCaptionPx));
    m_secondaryLabels << m_summary;
    section->rows()->addWidget(m_summary);

    m_notice = new QWidget(section->box());
    m_notice->setObjectName(QStringLiteral("reduceMotionNotice"));
    auto* noticeLayout = new QHBoxLayout(m_notice);
    noticeLayout->setContentsMargins(0, 0, 0, 0);
    noticeLayout->setSpacing(6);
    m_noticeIcon = new QLabel(m_notice);
    m_noticeText = new QLabel(kReduceMotionNotice, m_notice);
    m_noticeText->setWordWrap(true);
    m_noticeText->setFont(fontOfSize(font(), kCaptionPx));
    m_secondaryLabels << m_noticeText;
    noticeLayout->addWidget(m_noticeIcon, 0, Qt::AlignTop);
    noticeLayout->addWidget(m_noticeText, 1);
    section->rows()->addWidget(m_notice);
}

QList<MotionPrefsPane::WorkDemoMessage> MotionPrefsPane::workDemoMessages(int phase)
{
    const QString running = QStringLiteral("Downloading\u2026");
    const WorkDemoMessage read{QStringLiteral("done"), false, 0, QStringLiteral("d1"), QStringLiteral("read_file"),
                               true, QStringLiteral("Read"), QString()};
    switch (phase) {
    case 1:
        return {{QString(), true, 0, QStringLiteral("demo"), QStringLiteral("download_file"), std::nullopt, running,
                 kDemoDownloadDetail}};
    case 2:
        return {{QStringLiteral("Saved file.zip"), false, 0, QStringLiteral("demo"), QStringLiteral("download_file"),
                 true, QStringLiteral("Downloaded"), QStringLiteral("file.zip")}};
    case 3:
        return {read,
                {QString(), true, 1, QStringLiteral("d2"), QStringLiteral("search_web"), std::nullopt,
                 QStringLiteral("Searching\u2026"), kDemoSearchQuery}};
    case 4:
        return {read,
                {QStringLiteral("ok"), false, 1, QStringLiteral("d2"), QStringLiteral("search_web"), true,
                 QStringLiteral("Searched"), kDemoSearchQuery}};
    default:
        return {};
    }
}

MotionContext MotionPrefsPane::context() const
{
    return m_inputs.context().context();
}

KavoTheme MotionPrefsPane::theme() const
{
    if (m_environment.themeController)
        return m_environment.themeController->theme();
    return KavoTheme::standard(palette().color(QPalette::Window).lightnessF() < 0.5 ? KavoAppearance::Dark
                                                                                       : KavoAppearance::Light);
}

MotionPreference MotionPrefsPane::selectedPreference() const
{
    return MotionPreferenceStorage::preferenceFromStoredText(m_inputs.context().rawPreference());
}

void MotionPrefsPane::choosePreference(MotionPreference preference)
{
    m_inputs.context().defaults().setValue(MotionPreferenceStorage::key, MotionPreferenceStorage::rawValue(preference));
    refreshFromDefaults();
}

void MotionPrefsPane::refreshFromDefaults()
{
    const MotionPreference preference = selectedPreference();
    for (auto it = m_segments.cbegin(); it != m_segments.cend(); ++it)
        it.value()->setChecked(it.key() == int(preference));
    m_summary->setText(summary(preference));
    m_preferences->load();
}

void MotionPrefsPane::refreshContext()
{
    m_notice->setVisible(context().reduceMotion);
    m_pulseSymbol->setPulsing(symbolPulsing());
}

bool MotionPrefsPane::symbolPulsing() const
{
    return m_previewActive && !context().reduceMotion;
}

bool MotionPrefsPane::workDemoIdle() const
{
    return m_workStack->currentWidget() == m_idle;
}

void MotionPrefsPane::togglePreview()
{
    const MotionAnimation animation =
        context().isSuppressed() ? MotionFade::instant() : MotionSpring::snappy();
    m_previewActive = !m_previewActive;
    m_lastPreviewAnimation = animation;
    refreshPreview(animation, true);
}

void MotionPrefsPane::advanceWorkDemo()
{
    const MotionAnimation animation =
        context().isSuppressed() ? MotionFade::instant() : MotionSpring::smooth();
    m_workDemoPhase = (m_workDemoPhase + 1) % 5;
    m_lastWorkAnimation = animation;
    refreshWorkDemo(animation, true);
}

void MotionPrefsPane::refreshPreview(const MotionAnimation& animation, bool animate)
{
    m_demoButton->setText(m_previewActive ? QStringLiteral("Reset") : QStringLiteral("Demo"));
    m_pulse->setActive(m_previewActive);
    m_pulseSymbol->setPulsing(symbolPulsing());
    if (animate) {
        if (m_previewActive)
            m_reveal->insert(animation);
        else
            m_reveal->remove(animation);
    }
    // A picture of the demo only: the title above it names it, and its file name is no word for a reader.
    m_pillLabel->setPixmap(SymbolIcon::pixmap(pillSymbolName(), theme().ink.primary, kTitle2Px, devicePixelRatioF()));
    m_pill->setValue(m_previewActive);
}

QString MotionPrefsPane::pillSymbolName() const
{
    return m_previewActive ? QStringLiteral("bolt.fill") : QStringLiteral("bolt");
}

void MotionPrefsPane::refreshWorkDemo(const MotionAnimation& animation, bool animate)
{
    m_workButton->setText(m_workDemoPhase == 0 ? QStringLiteral("Work demo") : QStringLiteral("Work reset"));
    const QList<WorkDemoMessage> messages = workDemoMessages(m_workDemoPhase);
    m_workPanel->messages = messages;
    m_workPanel->update();
    QWidget* shown = messages.isEmpty() ? static_cast<QWidget*>(m_idle) : m_workPanel;
    m_workStack->setCurrentWidget(shown);
    if (!animate)
        return;
    // The new state fades in with the change's animation.
    auto* effect = new RestingOpacityEffect(m_workStack);
    effect->setOpacity(0.0);
    m_workStack->setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", effect);
    animation.apply(fade);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    connect(fade, &QPropertyAnimation::finished, m_workStack, [stack = m_workStack] { stack->setGraphicsEffect(nullptr); });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void MotionPrefsPane::restyle()
{
    const KavoTheme tokens = theme();
    const QColor secondary = tokens.ink.secondary;
    for (Section* section : std::as_const(m_sections)) {
        section->setColors(tokens.surface.raised, tokens.surface.separator);
        setTextColor(section->header(), secondary);
        if (section->footer())
            setTextColor(section->footer(), secondary);
    }
    for (QLabel* label : std::as_const(m_secondaryLabels))
        setTextColor(label, secondary);
    m_noticeIcon->setPixmap(SymbolIcon::pixmap(QStringLiteral("info.circle"), secondary, kCaptionPx + 2,
                                               devicePixelRatioF()));
    const QColor accent = tokens.accent.base;
    m_pulseSymbol->setColor(accent);
    m_pulse->setAccent(accent);
    QColor bar = accent;
    bar.setAlphaF(float(accent.alphaF() * 0.6));
    m_revealBar->setStyleSheet(QStringLiteral("#revealBar { background: %1; border-radius: 6px; }")
                                   .arg(bar.name(QColor::HexArgb)));
    m_idle->secondary = secondary;
    m_idle->update();
    m_workPanel->primary = tokens.ink.primary;
    m_workPanel->secondary = secondary;
    m_workPanel->accent = accent;
    m_workPanel->ok = tokens.status.ok;
    m_workPanel->update();
    m_pillLabel->setPixmap(SymbolIcon::pixmap(pillSymbolName(), tokens.ink.primary, kTitle2Px, devicePixelRatioF()));
    // The picker as one segmented control: joined segments, the chosen one in the accent colour.
    const QString segmentStyle = QStringLiteral(
        "QToolButton { border: 1px solid %1; background: %2; color: %3; padding: 3px 10px; }"
        "QToolButton:checked { background: %4; color: %5; border-color: %4; }");
    const QList<MotionPreference>& levels = allMotionPreferences();
    for (int i = 0; i < levels.size(); ++i) {
        QString style = segmentStyle.arg(tokens.surface.separator.name(QColor::HexArgb),
                                         tokens.surface.panel.name(QColor::HexArgb),
                                         tokens.ink.primary.name(QColor::HexArgb), accent.name(QColor::HexArgb),
                                         tokens.accent.onAccent.name(QColor::HexArgb));
        if (i == 0)
            style += QStringLiteral("QToolButton { border-top-left-radius: 6px; border-bottom-left-radius: 6px; }");
        if (i == levels.size() - 1)
            style += QStringLiteral("QToolButton { border-top-right-radius: 6px; border-bottom-right-radius: 6px; }");
        if (i > 0)
            style += QStringLiteral("QToolButton { border-left: none; }");
        m_segments.value(int(levels.at(i)))->setStyleSheet(style);
    }
}

void MotionPrefsPane::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange && !m_environment.themeController && m_summary)
        restyle();
    QWidget::changeEvent(event);
}
