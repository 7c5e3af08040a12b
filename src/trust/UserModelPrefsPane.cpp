#include "trust/UserModelPrefsPane.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendRequest.h"
#include "app/PreferencesViewModel.h"
#include "app/PreferencesPageFrame.h"
#include "app/PythonBackend.h"
#include "design/KavoFonts.h"
#include "design/KeyboardFocusRing.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "platform/JsonMembers.h"
#include "trust/AboutYouWindow.h"
#include "trust/TrustWidgets.h"

#include <QGroupBox>
#include <QJsonObject>
#include <QLabel>
#include <QMargins>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// An integer member; 0 when it is missing or not an integer.
qint64 userModelCount(const QJsonObject& object, const QString& key)
{
    std::optional<qint64> value;
    if (!readOptionalInt64Member(object, key, value))
        return 0;
    return value.value_or(0);
}

} // namespace

UserModelPrefsPane::UserModelPrefsPane(
    PreferencesViewModel* viewModel, const PreferencesEnvironment& environment, QWidget* parent)
    : PreferencesPage(PreferencesPane::You, parent), m_viewModel(viewModel), m_environment(environment)
{
    setObjectName(QStringLiteral("UserModelPrefsPane"));
    const auto [scroll, content, layout] = makePreferencesPageFrame(this, {.margins = QMargins()});

    auto* section = new QGroupBox(tr("About You"), content);
    auto* rows = new QVBoxLayout(section);
    rows->setSpacing(10);
    m_lead = makeTrustLabel(tr("Kavo keeps one document about you \u2014 who you are, what you're working on, what "
                               "matters to you, and the people around you. It writes to it as it learns, and you can "
                               "change or remove anything in it."),
                            KavoFonts::callout(font()), section);
    m_lead->setWordWrap(true);
    m_lead->setContentsMargins(0, 4, 0, 0);
    m_privacy = makeTrustLabel(tr("It's stored as plain text on this computer, and opening it asks for your password."), KavoFonts::callout(font()),
                               section);
    m_privacy->setWordWrap(true);
    m_privacy->setContentsMargins(0, 0, 0, 4);
    m_openButton = new QPushButton(tr("Open About You"), section);
    m_openButton->setAccessibleName(tr("Open About You"));
    m_openButton->setDefault(true);
    // Drawn as the default button, it looks the same with the keys or without them.
    KeyboardFocusRing::attach(m_openButton, 4);
    connect(m_openButton, &QPushButton::clicked, this, [] { showAboutYouWindow(); });
    m_recentLabel = makeTrustLabel(QString(), KavoFonts::caption(font()), section);
    m_excludedLabel = makeTrustLabel(QString(), KavoFonts::caption(font()), section);
    rows->addWidget(m_lead);
    rows->addWidget(m_privacy);
    rows->addWidget(m_openButton, 0, Qt::AlignLeft);
    rows->addWidget(m_recentLabel);
    rows->addWidget(m_excludedLabel);
    layout->addWidget(section);
    m_footer = makeTrustLabel(tr("Nothing here needs your approval. Kavo saves what it learns and shows you what it saved."),
                              KavoFonts::caption(font()), content);
    m_footer->setWordWrap(true);
    layout->addWidget(m_footer);
    layout->addStretch(1);
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) { render(); });
}

QString UserModelPrefsPane::recentText(qint64 count)
{
    return tr("%1 thing%2 added recently.").arg(count).arg(count == 1 ? QString() : QStringLiteral("s"));
}

QString UserModelPrefsPane::excludedText(qint64 count)
{
    return tr("%1 thing%2 you've told Kavo never to record.").arg(count).arg(count == 1 ? QString() : QStringLiteral("s"));
}

BackendEndpoint* UserModelPrefsPane::endpoint() const
{
    if (m_environment.backend)
        return endpointOf(m_environment.backend);
    return m_viewModel ? m_viewModel->backend() : nullptr;
}

void UserModelPrefsPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_statusTask.start([this](CancelToken token) { return loadStatus(token); });
}

void UserModelPrefsPane::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_statusTask.cancel();
}

QCoro::Task<> UserModelPrefsPane::loadStatus(CancelToken token)
{
    struct StatusEnd
    {
        QPointer<UserModelPrefsPane> pane;
        ~StatusEnd()
        {
            if (pane)
                emit pane->statusLoaded();
        }
    } end{this};
    BackendEndpoint* backend = endpoint();
    const std::optional<BackendConnection> connection = connectionNow(backend);
    // The pane neither waits for the backend nor starts it.
    if (!connection || !backend || endpointAuthToken(backend).isEmpty())
        co_return;
    BackendRequest request =
        makeBackendRequest(*connection, appendingPathSegments(connection->baseURL, QStringLiteral("about_you/status")));
    const BackendReply reply = co_await token.task(sendBackendRequest(token, sharedLoopbackSession(), request));
    if (!reply.status || !reply.data)
        co_return;
    const std::optional<QJsonObject> body = jsonObjectOf(*reply.data);
    if (!body)
        co_return;
    m_recentCount = userModelCount(*body, QStringLiteral("recent_count"));
    m_excludedCount = userModelCount(*body, QStringLiteral("excluded_count"));
    render();
}

void UserModelPrefsPane::render()
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    applyTrustPalette(this, theme);
    setTextColor(m_lead, theme.ink.primary);
    for (QLabel* label : {m_privacy, m_footer, m_recentLabel, m_excludedLabel})
        setTextColor(label, theme.ink.secondary);
    m_recentLabel->setVisible(m_recentCount > 0);
    m_recentLabel->setText(recentText(m_recentCount));
    m_excludedLabel->setVisible(m_excludedCount > 0);
    m_excludedLabel->setText(excludedText(m_excludedCount));
}
