#include "mesh/MeshActivityView.h"

#include "app/BackendEndpointCalls.h"
#include "app/KavoNotifications.h"
#include "app/PythonBackend.h"
#include "design/ThemeLookup.h"
#include "platform/Notifications.h"
#include "platform/UserDefaults.h"
#include "design/KavoTheme.h"
#include "design/MotionContextProvider.h"
#include "design/WidgetPalette.h"
#include "mesh/MeshActivityViewModel.h"
#include "mesh/MeshAuditRowCard.h"
#include "mesh/MeshSectionBox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kMeshTailPinDistance = 48;
constexpr int kMeshArrivalFlashMs = 1200;

} // namespace

MeshActivityView::MeshActivityView(QWidget* parent)
    : QWidget(parent)
    , m_viewModel(new MeshActivityViewModel(this))
    , m_errorLabel(makeMeshLabel(QString(), MeshTextStyle::Caption, MeshTextTone::Secondary, this))
    , m_stack(new QStackedLayout)
    , m_emptyLabel(makeMeshLabel(QStringLiteral("No mesh activity yet."), MeshTextStyle::Body, MeshTextTone::Secondary, this))
    , m_scroll(new QScrollArea(this))
    , m_list(nullptr)
    , m_tailTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("MeshActivityView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 12, 12, 0);
    QLabel* title = makeMeshLabel(QStringLiteral("Mesh Activity"), MeshTextStyle::Headline, MeshTextTone::Primary, this);
    title->setWordWrap(false);
    header->addWidget(title);
    header->addStretch(1);
    auto* send = new QPushButton(QStringLiteral("Send files\u2026"), this);
    send->setToolTip(QStringLiteral("Encrypted file transfer to a connected peer (/mesh-send)"));
    auto* clear = new QPushButton(QStringLiteral("Clear"), this);
    auto* refresh = new QPushButton(QStringLiteral("Refresh"), this);
    header->addWidget(send);
    header->addWidget(clear);
    header->addWidget(refresh);
    column->addLayout(header);
    connect(send, &QPushButton::clicked, this,
            [] { Notifications::post(KavoNotification::openMeshFileSend, {}); });
    connect(clear, &QPushButton::clicked, this, [this] { m_viewModel->clearLog(m_endpoint); });
    connect(refresh, &QPushButton::clicked, this, [this] { m_viewModel->refresh(m_endpoint); });

    m_errorLabel->setObjectName(QStringLiteral("MeshActivityError"));
    m_errorLabel->setContentsMargins(12, 0, 12, 0);
    m_errorLabel->hide();
    column->addWidget(m_errorLabel);

    m_emptyLabel->setAlignment(Qt::AlignCenter);
    m_emptyLabel->setObjectName(QStringLiteral("MeshActivityEmpty"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget(m_scroll);
    page->setObjectName(QStringLiteral("MeshActivityList"));
    m_list = new QVBoxLayout(page);
    m_list->setContentsMargins(8, 4, 8, 12);
    m_list->setSpacing(6);
    m_list->addStretch(1);
    m_scroll->setWidget(page);
    m_stack->addWidget(m_emptyLabel);
    m_stack->addWidget(m_scroll);
    column->addLayout(m_stack, 1);

    m_tailTimer->setSingleShot(true);
    m_tailTimer->setInterval(150);
    connect(m_tailTimer, &QTimer::timeout, this, [this] {
        m_scroll->verticalScrollBar()->setValue(m_scroll->verticalScrollBar()->maximum());
        m_isChasingTail = false;
        m_followLiveTail = true;
    });
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &MeshActivityView::handleScroll);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, &MeshActivityView::handleScroll);

    connect(m_viewModel, &MeshActivityViewModel::rowsChanged, this, &MeshActivityView::rebuildCards);
    connect(m_viewModel, &MeshActivityViewModel::lastErrorChanged, this, [this] {
        m_errorLabel->setText(m_viewModel->lastError());
        m_errorLabel->setVisible(!m_viewModel->lastError().isEmpty());
    });
    setAutoFillBackground(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->widget()->setAutoFillBackground(false);
    ThemeLookup::bindTheme(this, [this](const KavoTheme& theme) {
        setPaletteColor(this, QPalette::Window, theme.surface.panel);
    });
    rebuildCards();
}

PythonBackend* MeshActivityView::backend() const
{
    return m_backend;
}

void MeshActivityView::setBackend(PythonBackend* backend)
{
    m_backend = backend;
    setEndpoint(backend ? endpointOf(backend) : nullptr);
}

void MeshActivityView::setEndpoint(BackendEndpoint* endpoint)
{
    m_endpoint = endpoint;
    if (isVisible() && m_endpoint)
        m_viewModel->startPolling(m_endpoint);
}

QList<std::pair<QString, QJsonObject>> MeshActivityView::auditRowSnapshots(const QList<QJsonObject>& rows)
{
    QList<std::pair<QString, QJsonObject>> snapshots;
    snapshots.reserve(rows.size());
    QHash<QString, int> repeats;
    for (const QJsonObject& row : rows) {
        const QString signature = MeshActivityViewModel::meshAuditRowSignature(row);
        int& seen = repeats[signature];
        snapshots.append({seen == 0 ? signature : signature + u'#' + QString::number(seen), row});
        ++seen;
    }
    return snapshots;
}

QList<MeshAuditRowCard*> MeshActivityView::cards() const
{
    QList<MeshAuditRowCard*> ordered;
    for (int i = 0; i < m_list->count(); ++i) {
        if (auto* card = qobject_cast<MeshAuditRowCard*>(m_list->itemAt(i)->widget()))
            ordered.append(card);
    }
    return ordered;
}

void MeshActivityView::rebuildCards()
{
    const QList<std::pair<QString, QJsonObject>> snapshots = auditRowSnapshots(m_viewModel->rows());
    const bool wasEmpty = m_cards.isEmpty();
    QHash<QString, MeshAuditRowCard*> kept;
    QList<QString> ids;
    ids.reserve(snapshots.size());
    for (const auto& [id, row] : snapshots) {
        ids.append(id);
        MeshAuditRowCard* card = m_cards.take(id);
        if (!card) {
            card = new MeshAuditRowCard(id, row, m_expandedIDs.contains(id), m_scroll->widget());
            connect(card, &MeshAuditRowCard::toggleRequested, this, &MeshActivityView::toggleExpanded);
        }
        kept.insert(id, card);
    }
    for (MeshAuditRowCard* gone : std::as_const(m_cards))
        gone->deleteLater();
    m_cards = kept;
    // Re-lay the cards in the rows' order, above the closing stretch.
    while (m_list->count() > 0) {
        QLayoutItem* item = m_list->takeAt(0);
        delete item;
    }
    for (const QString& id : std::as_const(ids))
        m_list->addWidget(m_cards.value(id));
    m_list->addStretch(1);
    m_stack->setCurrentWidget(ids.isEmpty() ? static_cast<QWidget*>(m_emptyLabel) : m_scroll);
    if (ids.isEmpty())
        return;
    if (wasEmpty) {
        // The log (re)appears: what is there now is not news.
        m_seenIDsForFlash = QSet<QString>(ids.begin(), ids.end());
        m_followLiveTail = true;
        scrollToBottom();
        return;
    }
    noteArrivals(ids);
    if (m_followLiveTail)
        scrollToBottom();
}

void MeshActivityView::noteArrivals(const QList<QString>& ids)
{
    const QSet<QString> current(ids.begin(), ids.end());
    if (m_seenIDsForFlash.isEmpty()) {
        m_seenIDsForFlash = current;
        return;
    }
    QSet<QString> fresh = current - m_seenIDsForFlash;
    m_seenIDsForFlash = current;
    if (fresh.isEmpty())
        return;
    const bool highlightOn = UserDefaults::standard().boolValue(QStringLiteral("kavo_motion_arrival_highlight"), true);
    const MotionContextProvider& motion = MotionContextProvider::shared();
    if (!highlightOn || motion.reduceMotion() || motion.rawPreference() == QLatin1String("calm"))
        return;
    if (fresh.size() >= 2 && fresh.contains(ids.last()))
        fresh = {ids.last()};
    m_recentlyFlashedIDs.unite(fresh);
    for (const QString& id : std::as_const(fresh)) {
        if (MeshAuditRowCard* card = m_cards.value(id))
            card->setHighlighted(true);
    }
    QPointer<MeshActivityView> self = this;
    QTimer::singleShot(kMeshArrivalFlashMs, this, [self, fresh] {
        if (!self)
            return;
        self->m_recentlyFlashedIDs.subtract(fresh);
        for (const QString& id : fresh) {
            if (MeshAuditRowCard* card = self->m_cards.value(id))
                card->setHighlighted(false);
        }
    });
}

void MeshActivityView::toggleExpanded(const QString& id)
{
    const bool expand = !m_expandedIDs.contains(id);
    if (expand)
        m_expandedIDs.insert(id);
    else
        m_expandedIDs.remove(id);
    if (MeshAuditRowCard* card = m_cards.value(id))
        card->setExpanded(expand);
    const QList<MeshAuditRowCard*> ordered = cards();
    if (expand && m_followLiveTail && !ordered.isEmpty() && ordered.last()->id() == id)
        scrollToBottom();
}

void MeshActivityView::scrollToBottom()
{
    if (m_viewModel->rows().isEmpty())
        return;
    m_isChasingTail = true;
    QPointer<MeshActivityView> self = this;
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        self->m_scroll->verticalScrollBar()->setValue(self->m_scroll->verticalScrollBar()->maximum());
        self->m_tailTimer->start();
    });
}

void MeshActivityView::handleScroll()
{
    const QScrollBar* bar = m_scroll->verticalScrollBar();
    const bool pinned = bar->maximum() - bar->value() <= kMeshTailPinDistance;
    const int contentHeight = m_scroll->widget()->height();
    const bool grew = contentHeight > m_lastContentHeight;
    m_lastContentHeight = contentHeight;
    if (pinned) {
        m_followLiveTail = true;
        m_isChasingTail = false;
    } else if (grew && m_followLiveTail) {
        scrollToBottom();
    } else if (!m_isChasingTail) {
        m_followLiveTail = false;
    }
}

void MeshActivityView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_endpoint)
        m_viewModel->startPolling(m_endpoint);
    if (!m_viewModel->rows().isEmpty()) {
        m_seenIDsForFlash.clear();
        for (const auto& snapshot : auditRowSnapshots(m_viewModel->rows()))
            m_seenIDsForFlash.insert(snapshot.first);
        m_followLiveTail = true;
        scrollToBottom();
    }
}

void MeshActivityView::hideEvent(QHideEvent* event)
{
    m_viewModel->stopPolling();
    QWidget::hideEvent(event);
}
