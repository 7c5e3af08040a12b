#include "knowledge/WorkspaceChatPanes.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendRequest.h"
#include "app/BackendURL.h"
#include "chat/engine/ChatViewModel.h"
#include "design/ColorAlpha.h"
#include "design/ElidedLabel.h"
#include "design/KavoFonts.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "knowledge/KnowledgeLibraryViewModel.h"

#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The chip's capsule on a faint fill.
class WorkspaceChatChip : public QWidget
{
public:
    using QWidget::QWidget;
    QColor fill;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.drawRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
    }
};

} // namespace

WorkspaceChatPane::WorkspaceChatPane(ChatViewModel* chat, BackendEndpoint* backend, QWidget* parent)
    : QWidget(parent)
    , m_chat(chat)
    , m_backend(backend)
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    auto* headerRow = new QWidget(this);
    headerRow->setObjectName(QStringLiteral("workspaceChatHeader"));
    headerRow->setFixedHeight(32);
    auto* headerLayout = new QHBoxLayout(headerRow);
    headerLayout->setContentsMargins(12, 0, 12, 0);
    auto* chip = new WorkspaceChatChip(headerRow);
    m_chip = chip;
    m_chip->setObjectName(QStringLiteral("workspaceChatChip"));
    auto* chipLayout = new QHBoxLayout(m_chip);
    chipLayout->setContentsMargins(10, 5, 10, 5);
    chipLayout->setSpacing(6);
    m_chipIcon = new QLabel(m_chip);
    // A long note or folder name ends with "…" in a narrow pane rather than clipped mid-letter.
    m_chipLabel = new ElidedLabel(QString(), m_chip);
    m_chipLabel->setObjectName(QStringLiteral("workspaceChatChipLabel"));
    m_chipLabel->setTextFormat(Qt::PlainText);
    m_chipLabel->setFont(KavoFonts::caption(font()));
    chipLayout->addWidget(m_chipIcon);
    chipLayout->addWidget(m_chipLabel, 1);
    headerLayout->addWidget(m_chip, 0);
    headerLayout->addStretch(1);
    stack->addWidget(headerRow);

    m_divider = new QWidget(this);
    m_divider->setFixedHeight(1);
    m_divider->setAutoFillBackground(true);
    stack->addWidget(m_divider);

    m_chatView = new EmbeddedChatView(chat, this);
    stack->addWidget(m_chatView, 1);

    if (m_backend) {
        // A pane shown before the backend was ready binds once it is.
        observeEndpointConnection(m_backend, this, [this] {
            if (!m_boundKey && backendIsReady())
                refresh();
        });
    }
    ThemeLookup::bindTheme(this, [this](const KavoTheme& theme) { applyTheme(theme); });
}

WorkspaceChatPane::~WorkspaceChatPane() = default;

bool WorkspaceChatPane::backendIsReady() const
{
    return m_backend && endpointState(m_backend).isReady();
}

QCoro::Task<std::optional<QString>> WorkspaceChatPane::askingThread(CancelToken token, QString path, QJsonObject body)
{
    const std::optional<BackendConnection> connection = connectionNow(m_backend.data());
    if (!connection || !backendIsReady())
        co_return std::nullopt;
    const std::optional<QUrl> url = backendURL(path, connection->baseURL);
    if (!url)
        co_return std::nullopt;
    BackendRequest request = makeBackendRequest(*connection, *url, "POST");
    request.jsonBody = QJsonDocument(body).toJson(QJsonDocument::Compact);
    request.timeout = std::chrono::seconds(30);
    QCoro::Task<BackendReply> sending = sendBackendRequest(token, sharedLoopbackSession(), request);
    const BackendReply reply = co_await token.task(std::move(sending));
    if (!reply.isSuccess())
        co_return std::nullopt;
    const std::optional<QJsonValue> answer = reply.json();
    if (!answer || !answer->isObject())
        co_return std::nullopt;
    const QJsonValue threadValue = answer->toObject().value(QStringLiteral("thread_id"));
    if (!threadValue.isString() || threadValue.toString().trimmed().isEmpty())
        co_return std::nullopt;
    co_return threadValue.toString().trimmed();
}

void WorkspaceChatPane::refresh()
{
    const WorkspaceChatHeader header = currentHeader();
    if (header != m_header) {
        m_header = header;
        applyHeader();
    }
    m_chatView->setFocusDictionaries(currentFocus());
    const QString key = currentThreadKey();
    if (m_boundKey == key)
        return;
    // Not ready: nothing is bound; the next key change, or readiness, tries again.
    if (!backendIsReady())
        return;
    m_boundKey = key;
    ++m_bindingRuns;
    // What is sent now belongs to the conversation being bound, not to the one still shown.
    m_chatView->setSendsHeld(true);
    m_bindingTask.start([this](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<> binding = bindThread(token);
        co_await token.task(std::move(binding));
        m_chatView->setSendsHeld(false);
    });
}

void WorkspaceChatPane::applyHeader()
{
    m_chipLabel->setText(m_header.label);
    m_chip->setToolTip(m_header.tooltip);
    const int iconSize = QFontMetrics(m_chipLabel->font()).height();
    m_chipIcon->setPixmap(SymbolIcon::pixmap(m_header.symbol, m_iconColor, iconSize, devicePixelRatioF()));
    m_chatView->setPlaceholder(m_header.placeholder);
    m_chatView->setEmptyPrompt(m_header.emptyPrompt);
}

void WorkspaceChatPane::applyTheme(const KavoTheme& theme)
{
    setAutoFillBackground(true);
    setPaletteColor(this, QPalette::Window, theme.surface.canvas);
    setPaletteColor(this, QPalette::WindowText, theme.ink.primary);
    static_cast<WorkspaceChatChip*>(m_chip)->fill = withAlpha(theme.ink.primary, 0.08);
    setTextColor(m_chipLabel, theme.ink.primary);
    m_iconColor = theme.ink.secondary;
    applyHeader();
    setPaletteColor(m_divider, QPalette::Window, theme.surface.separator);
    m_chip->update();
}

// MARK: knowledge

KnowledgeChatPane::KnowledgeChatPane(KnowledgeLibraryViewModel* library, ChatViewModel* chat, BackendEndpoint* backend,
                                     QWidget* parent)
    : WorkspaceChatPane(chat, backend, parent)
    , m_library(library)
{
    setObjectName(QStringLiteral("KnowledgeChatPane"));
    if (m_library) {
        connect(m_library, &KnowledgeLibraryViewModel::selectionChanged, this, &KnowledgeChatPane::refresh);
        connect(m_library, &KnowledgeLibraryViewModel::catalogChanged, this, &KnowledgeChatPane::refresh);
        connect(m_library, &KnowledgeLibraryViewModel::libraryChanged, this, &KnowledgeChatPane::refresh);
    }
    refresh();
}

WorkspaceChatHeader KnowledgeChatPane::currentHeader() const
{
    return m_library ? KnowledgeChatContext::from(*m_library).header() : KnowledgeChatContext().header();
}

EmbeddedChatView::Focus KnowledgeChatPane::currentFocus() const
{
    EmbeddedChatView::Focus focus;
    if (m_library)
        focus.knowledge = KnowledgeChatPaneRules::focus(m_library->selectedSlug(), m_library->selectedSourceID());
    return focus;
}

QString KnowledgeChatPane::currentThreadKey() const
{
    return KnowledgeChatPaneRules::threadKey(m_library ? m_library->selectedSlug() : std::nullopt);
}

QCoro::Task<> KnowledgeChatPane::bindThread(CancelToken token)
{
    QPointer<KnowledgeLibraryViewModel> library = m_library;
    if (!library || !backendIsReady())
        co_return;
    const std::optional<QString> slug = library->selectedSlug();
    QCoro::Task<std::optional<QString>> opening = library->openFolderConversation(token, slug);
    const std::optional<QString> threadID = co_await token.task(std::move(opening));
    if (threadID && !threadID->isEmpty() && m_chat)
        m_chat->connect(m_backend.data(), *threadID);
}
