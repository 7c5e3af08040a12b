#include "window/OnboardingView.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendEndpointRef.h"
#include "app/BackendReply.h"
#include "app/BackendRequest.h"
#include "app/BackendURL.h"
#include "app/KavoNotifications.h"
#include "app/ModalDialogs.h"
#include "app/PythonBackend.h"
#include "design/ColorAlpha.h"
#include "design/KeyboardFocusRing.h"
#include "design/MotionContextProvider.h"
#include "design/RestingOpacityEffect.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "platform/AccessibleAnnouncement.h"
#include "platform/HotkeyManager.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "window/DialogAfterOthers.h"

#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <chrono>

KAVO_LOGGING_CATEGORY(lcOnboarding, "Onboarding")

namespace {

constexpr int kOnboardingWidth = 520;
// A shown window the window manager never puts on screen does not hold the tour back longer.
constexpr std::chrono::seconds kOnboardingExposeWait{3};

// Opens the tour once its window is on screen. A transient dialog mapped while its window is hidden
// or not yet taken on by the window manager is stacked on its own, and the window lands above it.
class OpenOnceWindowExposed : public QObject
{
public:
    OpenOnceWindowExposed(QDialog* dialog, QWidget* window) : QObject(dialog), m_dialog(dialog), m_window(window)
    {
        window->winId();
        window->windowHandle()->installEventFilter(this);
        if (window->isVisible())
            QTimer::singleShot(kOnboardingExposeWait, this, &OpenOnceWindowExposed::openDialog);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed())
            QMetaObject::invokeMethod(this, &OpenOnceWindowExposed::openDialog, Qt::QueuedConnection);
        return QObject::eventFilter(watched, event);
    }

private:
    void openDialog()
    {
        if (m_dialog && !m_opened) {
            m_opened = true;
            openDialogAfterOthers(m_dialog, m_window);
        }
        deleteLater();
    }

    QPointer<QDialog> m_dialog;
    QPointer<QWidget> m_window;
    bool m_opened = false;
};
// The completion request of a tour closed without Get Started: it outlives the tour, which goes
// at once, and goes itself when the request has ended.
class OnboardingDismissalRequest : public QObject
{
public:
    using Send = std::function<QCoro::Task<>(CancelToken)>;
    explicit OnboardingDismissalRequest(Send send)
        : QObject(QCoreApplication::instance())
    {
        m_task.start([this, send = std::move(send)](CancelToken token) -> QCoro::Task<> {
            co_await token.task(send(token));
            deleteLater();
        });
    }

private:
    OwnedTask m_task;
};

constexpr int kOnboardingMinHeight = 420;
constexpr int kOnboardingIconSize = 56;
const QString kOnboardingDefaultShortcut = QStringLiteral("cmd+option+space");

// The first-run progress dots: `total` dots, the `ordinal`-th drawn as current.
class OnboardingProgressDots : public QWidget
{
public:
    explicit OnboardingProgressDots(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName("OnboardingProgressDots");
        setFixedHeight(10);
    }

    void setPosition(int ordinal, int total)
    {
        m_ordinal = ordinal;
        m_total = total;
        setFixedWidth(total * 14);
        setAccessibleName(QStringLiteral("Step %1 of %2").arg(ordinal).arg(total));
        update();
    }

    int ordinal() const { return m_ordinal; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor accent = ThemeLookup::currentTheme().accent.base;
        const QColor idle = withAlpha(palette().color(QPalette::WindowText), 0.25);
        for (int i = 0; i < m_total; ++i) {
            const bool current = i + 1 == m_ordinal;
            painter.setPen(Qt::NoPen);
            painter.setBrush(current ? accent : idle);
            const qreal radius = current ? 4 : 3;
            painter.drawEllipse(QPointF(7 + i * 14, height() / 2.0), radius, radius);
        }
    }

private:
    int m_ordinal = 1;
    int m_total = 1;
};

bool onboardingMotionAllowed()
{
    const MotionContextProvider& motion = MotionContextProvider::shared();
    return !motion.reduceMotion() && motion.rawPreference() != QLatin1String("calm");
}

} // namespace

OnboardingView::OnboardingView(BackendEndpoint* backend, std::function<void()> onComplete, QWidget* parent)
    : QDialog(parent)
    , m_backend(backend)
    , m_onComplete(std::move(onComplete))
{
    setObjectName("OnboardingView");
    setWindowTitle(QStringLiteral("Welcome to Kavo"));
    setFixedWidth(kOnboardingWidth);
    setMinimumHeight(kOnboardingMinHeight);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus); // the buttons are the stops; the page scrolls to them
    outer->addWidget(scroll);

    auto* body = new QWidget(scroll);
    body->setObjectName("OnboardingBody");
    scroll->setWidget(body);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);
    column->addSpacing(16);

    m_stepContent = new QWidget(body);
    m_stepContent->setObjectName("OnboardingStep");
    auto* step = new QVBoxLayout(m_stepContent);
    step->setContentsMargins(40, 0, 40, 0);
    step->setSpacing(24);
    m_icon = new QLabel(m_stepContent);
    m_icon->setObjectName("OnboardingIcon");
    m_icon->setAlignment(Qt::AlignCenter);
    m_icon->setContentsMargins(0, 0, 0, 8);
    m_title = new QLabel(m_stepContent);
    m_title->setObjectName("OnboardingTitle");
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignCenter);
    QFont titleFont = font();
    titleFont.setPointSizeF(font().pointSizeF() * 2.1);
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    m_detail = new QLabel(m_stepContent);
    m_detail->setObjectName("OnboardingDetail");
    m_detail->setTextFormat(Qt::PlainText);
    m_detail->setAlignment(Qt::AlignCenter);
    m_detail->setWordWrap(true);
    m_detail->setMaximumWidth(440);
    m_settingsButtons = new QWidget(m_stepContent);
    auto* settingsRow = new QHBoxLayout(m_settingsButtons);
    settingsRow->setContentsMargins(0, 8, 0, 0);
    settingsRow->setSpacing(12);
    auto* openSettings = new QPushButton(
        QCoreApplication::translate("OnboardingView", "Open Settings…", "Onboarding opens app preferences"), m_settingsButtons);
    openSettings->setObjectName("OnboardingOpenSettings");
    openSettings->setAutoDefault(true);
    auto* openModels = new QPushButton(
        QCoreApplication::translate("OnboardingView", "Configure Models…", "Onboarding opens LLMs preferences"), m_settingsButtons);
    openModels->setObjectName("OnboardingConfigureModels");
    openModels->setAutoDefault(true);
    settingsRow->addStretch(1);
    settingsRow->addWidget(openSettings);
    settingsRow->addWidget(openModels);
    settingsRow->addStretch(1);
    step->addWidget(m_icon);
    step->addWidget(m_title);
    step->addWidget(m_detail);
    step->addWidget(m_settingsButtons);
    column->addWidget(m_stepContent);
    column->addStretch(1);
    column->addSpacing(12);

    auto* navigation = new QHBoxLayout;
    navigation->setContentsMargins(40, 0, 40, 24);
    m_back = new QPushButton(tr("Back"), body);
    m_back->setObjectName("OnboardingBack");
    // A focused button takes Return for itself; otherwise Return presses Next.
    m_back->setAutoDefault(true);
    auto* dots = new OnboardingProgressDots(body);
    m_dots = dots;
    m_next = new QPushButton(tr("Next"), body);
    m_next->setObjectName("OnboardingNext");
    m_next->setDefault(true);
    KeyboardFocusRing::attach(m_next, 6);
    navigation->addWidget(m_back);
    navigation->addStretch(1);
    navigation->addWidget(dots);
    navigation->addStretch(1);
    navigation->addWidget(m_next);
    column->addLayout(navigation);
    m_stepAnnouncement = new AccessibleAnnouncement(body);

    connect(m_back, &QPushButton::clicked, this, &OnboardingView::goBack);
    connect(m_next, &QPushButton::clicked, this, [this] {
        if (m_step < steps().size() - 1)
            goNext();
        else
            getStarted();
    });
    connect(openSettings, &QPushButton::clicked, this, [] { presentSettingsWindow(); });
    connect(openModels, &QPushButton::clicked, this, [] { openSettingsPane(KavoNotification::openLLMSettings); });
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) { restyle(); });
    showStep(false);
}

OnboardingView::~OnboardingView() = default;

QString OnboardingView::quickPanelShortcut()
{
    const QString stored = UserDefaults::standard().stringValue(QStringLiteral("global_hotkey")).trimmed();
    return stored.isEmpty() ? kOnboardingDefaultShortcut : stored;
}

QList<OnboardingStep> OnboardingView::steps()
{
    return {
        {"bubble.left.and.bubble.right", "Welcome to Kavo",
         "Kavo is your personal AI assistant. It can help with research, coding, writing, and more."},
        {"magnifyingglass", "Research",
         "Just ask. Kavo searches the web when a question needs it, and for anything that needs real digging it offers to "
         "research in the background and report back."},
        {"terminal", "Tool Use",
         "Kavo can run commands, read files, and interact with your system. You'll be asked to confirm shell commands."},
        {"arrow.triangle.branch", "Threads & sidebar",
         "Use tabs for multiple threads in one window, branch from a message to try a different path, and organize chats "
         "with folders in the sidebar. Start a new conversation from the File menu when you need a fresh topic."},
        {"sidebar.left", "Chat & Vault",
         "Use the left rail to switch between Chat and Vault. Chat keeps your conversations and inspector tools; Vault "
         "gives notes and projects the main workspace."},
        {"bolt.horizontal.circle", "Quick Panel",
         QStringLiteral("Open a compact chat from anywhere\u2014press ") + HotkeyManager::shortcutDisplayString(quickPanelShortcut())
             + QStringLiteral(", or change the shortcut in Settings \u2192 General \u2192 Quick prompt panel. It works from any "
                              "app, no extra permissions needed. If a shortcut does nothing, another app likely uses it\u2014just "
                              "pick a different one.")},
        {"doc.text.magnifyingglass", "Search & Edit menu",
         QStringLiteral("Press ") + QKeySequence(Qt::CTRL | Qt::Key_F).toString(QKeySequence::NativeText)
             + QStringLiteral(" to find text in the current conversation, or use Edit \u2192 Search All Conversations to search "
                              "across your history. The Edit menu also offers copy last reply, regenerate, edit your last "
                              "message, and summarize.")},
        {"gearshape.2", "Settings",
         QStringLiteral("Models and backends (LLMs), plugins, MCP, permissions, network, and other options live in Settings. "
                        "If something isn\u2019t working, open Settings \u2192 Diagnostics to run a health check.")},
        {"hand.wave", "Let's Get Started",
         "Send your first message to begin. Kavo will learn your preferences as you chat."},
    };
}

std::optional<int> OnboardingView::settingsStepIndex()
{
    const QList<OnboardingStep> all = steps();
    for (int i = 0; i < all.size(); ++i) {
        if (all[i].title == QLatin1String("Settings"))
            return i;
    }
    return std::nullopt;
}

void OnboardingView::goBack()
{
    if (m_step <= 0)
        return;
    --m_step;
    showStep(true);
}

void OnboardingView::goNext()
{
    if (m_step >= steps().size() - 1)
        return;
    ++m_step;
    showStep(true);
}

void OnboardingView::showStep(bool animated)
{
    const QList<OnboardingStep> all = steps();
    const OnboardingStep& current = all.at(m_step);
    m_icon->setPixmap(SymbolIcon::pixmap(current.icon, ThemeLookup::currentTheme().accent.base, kOnboardingIconSize,
                                         devicePixelRatioF()));
    m_title->setText(current.title);
    m_detail->setText(current.detail);
    m_settingsButtons->setVisible(settingsStepIndex() == m_step);
    const bool backHadFocus = m_back->hasFocus();
    m_back->setVisible(m_step >= 1);
    // Back goes on the first step: the keyboard stays in the tour, on Next.
    if (backHadFocus && m_back->isHidden())
        m_next->setFocus(Qt::TabFocusReason);
    const bool last = m_step == all.size() - 1;
    m_next->setText(last ? tr("Get Started") : tr("Next"));
    static_cast<OnboardingProgressDots*>(m_dots)->setPosition(m_step + 1, int(all.size()));
    if (animated) {
        // Next keeps the focus, so the new step's place is read out.
        const QString announcement = QStringLiteral("Welcome, step %1 of %2").arg(m_step + 1).arg(all.size());
        m_announcements << announcement;
        m_stepAnnouncement->announce(announcement);
        qCDebug(lcOnboarding) << "announce:" << announcement;
    }
    // Then what it says: the buttons that keep the focus carry the step's title and text, read
    // as they change under the focus and again at each return to them.
    const QString said = current.title + QLatin1Char('\n') + current.detail;
    for (QPushButton* navigation : {m_back, m_next})
        if (navigation->accessibleDescription() != said)
            navigation->setAccessibleDescription(said);
    if (!animated)
        return;
    // The new step fades in (from the trailing edge when motion is allowed).
    auto* fade = new RestingOpacityEffect(m_stepContent);
    m_stepContent->setGraphicsEffect(fade);
    auto* animation = new QPropertyAnimation(fade, "opacity", fade);
    const bool motion = onboardingMotionAllowed();
    animation->setDuration(motion ? 340 : 80);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setEasingCurve(motion ? QEasingCurve::OutCubic : QEasingCurve::Linear);
    connect(animation, &QPropertyAnimation::finished, m_stepContent, [content = m_stepContent] { content->setGraphicsEffect(nullptr); });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void OnboardingView::restyle()
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    setPaletteColor(this, QPalette::Window, theme.surface.canvas);
    setPaletteColor(this, QPalette::WindowText, theme.ink.primary);
    setPaletteColor(this, QPalette::Base, theme.surface.canvas);
    setPaletteColor(this, QPalette::Button, theme.surface.raised);
    setPaletteColor(this, QPalette::ButtonText, theme.ink.primary);
    setTextColor(m_title, theme.ink.primary);
    setTextColor(m_detail, theme.ink.secondary);
    m_next->setStyleSheet(QStringLiteral("QPushButton#OnboardingNext { background: %1; color: %2; border: none; border-radius: 6px;"
                                         " padding: 5px 16px; }")
                              .arg(theme.accent.base.name(QColor::HexArgb), theme.accent.onAccent.name(QColor::HexArgb)));
    if (m_icon && !m_title->text().isEmpty())
        m_icon->setPixmap(SymbolIcon::pixmap(steps().at(m_step).icon, theme.accent.base, kOnboardingIconSize, devicePixelRatioF()));
    m_dots->update();
}

void OnboardingView::reject()
{
    if (!m_dismissed) {
        m_dismissed = true;
        new OnboardingDismissalRequest(
            [backend = m_backend](CancelToken token) { return markComplete(std::move(token), backend); });
    }
    QDialog::reject();
}

void OnboardingView::getStarted()
{
    m_completions.remove_if([](const OwnedTask& task) { return !task.isRunning(); });
    m_completions.emplace_back();
    m_completions.back().start([this](CancelToken token) -> QCoro::Task<> {
        co_await token.task(markComplete(token, m_backend));
        if (m_onComplete)
            m_onComplete();
    });
}

QCoro::Task<> OnboardingView::markComplete(CancelToken token, BackendEndpointRef backend)
{
    if (!backend)
        co_return;
    const std::optional<BackendConnection> connection = connectionNow(backend);
    if (!connection)
        co_return;
    BackendRequest request
        = makeBackendRequest(*connection, appendingPathSegments(connection->baseURL, QStringLiteral("onboarding/complete")), "POST");
    request.timeout = std::chrono::seconds(30);
    const BackendReply ignored = co_await token.task(sendBackendRequest(token, sharedLoopbackSession(), request));
    Q_UNUSED(ignored);
}

OnboardingView* OnboardingView::present(QWidget* window, PythonBackend* backend, std::function<void()> onComplete)
{
    auto* view = new OnboardingView(backend ? endpointOf(backend) : nullptr, {}, window);
    view->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<OnboardingView> guard = view;
    view->m_onComplete = [guard, onComplete = std::move(onComplete)] {
        if (onComplete)
            onComplete();
        if (guard)
            guard->close();
    };
    makeDialogModalOver(view, window);
    QWidget* top = window ? window->window() : nullptr;
    if (top && !(top->isVisible() && top->windowHandle() && top->windowHandle()->isExposed()))
        new OpenOnceWindowExposed(view, top);
    else
        openDialogAfterOthers(view, window);
    return view;
}
