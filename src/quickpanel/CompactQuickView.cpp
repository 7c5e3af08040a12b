#include "quickpanel/CompactQuickView.h"

#include "app/BackendEndpointCalls.h"
#include "chat/transcript/FinishedReplyAnnouncer.h"
#include "design/AccessibleNameFallback.h"
#include "design/ColorAlpha.h"
#include "design/DisabledControlKeys.h"
#include "design/KavoFonts.h"
#include "design/KeyboardFocusRing.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "platform/AccessibleAnnouncement.h"
#include "quickpanel/CompactQuickViewModel.h"
#include "quickpanel/QuickMessageListView.h"
#include "quickpanel/QuickPanelAttachmentTile.h"
#include "quickpanel/QuickPanelComposerTextView.h"
#include "quickpanel/QuickPanelMesh.h"
#include "quickpanel/QuickPanelSizing.h"
#include "quickpanel/QuickPanelTexts.h"
#include "voice/VoiceInputManager.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

bool quickViewIsDark()
{
    return ThemeLookup::currentAppearance() == KavoAppearance::Dark;
}

// A rounded field behind the message input.
class QuickComposerField : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const bool dark = quickViewIsDark();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 11, 11);
        painter.fillPath(path, dark ? withAlpha(Qt::white, 0.12) : withAlpha(Qt::white, 0.6));
        painter.setPen(QPen(dark ? withAlpha(Qt::white, 0.10) : withAlpha(Qt::black, 0.09), 1));
        painter.drawPath(path);
    }
};

QToolButton* makeQuickSymbolButton(const QString& objectName, QWidget* parent, int iconSize)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setIconSize(QSize(iconSize, iconSize));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 0; }"));
    // Drawn without a frame, so the keyboard's focus needs a mark of its own.
    KeyboardFocusRing::attach(button, 6);
    return button;
}

QIcon quickTintedSymbol(const QString& symbol, const QColor& color, int size)
{
    QPixmap pixmap(size * 2, size * 2);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        SymbolIcon::icon(symbol).paint(&painter, pixmap.rect());
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(pixmap.rect(), color);
    }
    pixmap.setDevicePixelRatio(2);
    return QIcon(pixmap);
}

// Renders the button's tinted symbol only when symbol, colour or size changed: a refresh runs
// with every streamed update, and drawing the symbols each time costs more than the rest of it.
void setQuickTintedIcon(QToolButton* button, const QString& symbol, const QColor& color, int size)
{
    const QString key = symbol + u' ' + color.name(QColor::HexArgb) + u' ' + QString::number(size);
    static const char* const kKeyProperty = "quickTintedIconKey";
    if (button->property(kKeyProperty).toString() == key)
        return;
    button->setProperty(kKeyProperty, key);
    button->setIcon(quickTintedSymbol(symbol, color, size));
}

QColor quickStatusColor(QuickPanelTexts::StatusTone tone, const KavoTheme& theme)
{
    switch (tone) {
    case QuickPanelTexts::StatusTone::yellow:
        return QColor(0xE5, 0xB0, 0x0B);
    case QuickPanelTexts::StatusTone::orange:
        return theme.status.warn;
    case QuickPanelTexts::StatusTone::red:
        return theme.status.block;
    case QuickPanelTexts::StatusTone::secondary:
        break;
    }
    return theme.ink.secondary;
}

QLabel* makeQuickCaptionLabel(const QString& objectName, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(KavoFonts::withPixelSize(label->font(), KavoFonts::kCaption2PixelSize));
    return label;
}

} // namespace

CompactQuickView::CompactQuickView(CompactQuickViewModel* model, BackendEndpoint* backend, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_backend(backend)
    , m_theme(ThemeLookup::currentTheme())
{
    setObjectName(QStringLiteral("CompactQuickView"));
    setAcceptDrops(true);
    setMinimumSize(436, 108);
    setAttribute(Qt::WA_Hover);

    auto* body = new QVBoxLayout(this);
    body->setContentsMargins(14, 12, 14, 12);
    body->setSpacing(10);

    m_transcript = new QuickMessageListView(model, backend, this);
    m_transcript->setVisible(false);
    body->addWidget(m_transcript, 1);

    m_attachmentScroll = new QScrollArea(this);
    m_attachmentScroll->setObjectName(QStringLiteral("QuickAttachmentRow"));
    m_attachmentScroll->setAccessibleName(QStringLiteral("Attachments ready to send or capture"));
    m_attachmentScroll->setFrameShape(QFrame::NoFrame);
    m_attachmentScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_attachmentScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_attachmentScroll->setWidgetResizable(true);
    m_attachmentScroll->setFixedHeight(60);
    m_attachmentScroll->viewport()->setAutoFillBackground(false);
    m_attachments = new QWidget(m_attachmentScroll);
    m_attachments->setAutoFillBackground(false);
    m_attachmentLayout = new QHBoxLayout(m_attachments);
    m_attachmentLayout->setContentsMargins(0, 2, 0, 2);
    m_attachmentLayout->setSpacing(8);
    m_attachmentLayout->addStretch(1);
    m_attachmentScroll->setWidget(m_attachments);
    m_attachments->setAutoFillBackground(false); // setWidget turned it on
    m_attachmentScroll->setVisible(false);
    body->addWidget(m_attachmentScroll);

    body->addWidget(buildComposerRow());

    auto* metadata = new QWidget(this);
    metadata->setObjectName(QStringLiteral("QuickMetadata"));
    metadata->setAccessibleName(QStringLiteral("Quick panel metadata"));
    auto* metaColumn = new QVBoxLayout(metadata);
    metaColumn->setContentsMargins(0, 0, 0, 2);
    metaColumn->setSpacing(4);
    m_notice = makeQuickCaptionLabel(QStringLiteral("QuickCaptureNotice"), metadata);
    m_status = makeQuickCaptionLabel(QStringLiteral("QuickConnectionStatus"), metadata);
    m_status->setAccessibleName(QStringLiteral("Connection status"));
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(8);
    m_hint = makeQuickCaptionLabel(QStringLiteral("QuickHint"), metadata);
    m_thread = makeQuickCaptionLabel(QStringLiteral("QuickThreadLabel"), metadata);
    m_thread->setWordWrap(false);
    m_thread->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bottom->addWidget(m_hint, 1, Qt::AlignTop);
    bottom->addSpacing(8);
    bottom->addWidget(m_thread, 0, Qt::AlignTop | Qt::AlignRight);
    metaColumn->addWidget(m_notice);
    metaColumn->addWidget(m_status);
    metaColumn->addLayout(bottom);
    body->addWidget(metadata);

    m_close = makeQuickSymbolButton(QStringLiteral("QuickCloseButton"), this, 8);
    m_close->setFixedSize(18, 18);
    m_close->setToolTip(QStringLiteral("Close Quick Panel (Esc)"));
    m_close->setAccessibleName(QStringLiteral("Close Quick Panel"));
    m_close->setIcon(quickTintedSymbol(QStringLiteral("xmark"), withAlpha(Qt::white, 0.92), 8));
    m_close->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 9px; background: rgba(0,0,0,107); }"));
    m_close->move(3, 3);
    m_close->raise();
    m_close->setVisible(false);
    connect(m_close, &QToolButton::clicked, this, [this] {
        if (onDismiss)
            onDismiss();
    });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        if (onDismiss)
            onDismiss();
    });
    auto* captureKeys = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(captureKeys, &QShortcut::activated, this, [this] {
        if (m_model && m_model->canCapture())
            m_model->capture();
    });

    if (m_model) {
        connect(m_model, &CompactQuickViewModel::stateChanged, this, &CompactQuickView::scheduleRefresh);
        // Not in the refresh's batch: a key typed before it would bring back the text replaced.
        connect(m_model, &CompactQuickViewModel::textChanged, this, [this] {
            if (!m_writingText)
                m_composer->applyBoundText(m_model->text());
        });
        // Each change at once, not the refresh's batch: a short turn starts and ends in one batch.
        m_replyAnnouncer = new FinishedReplyAnnouncer(m_transcript);
        connect(m_model, &CompactQuickViewModel::stateChanged, m_replyAnnouncer, [this] {
            // A panel put away ends its turn unheard.
            if (!m_model->isOnScreen())
                m_replyAnnouncer->setTurnRunning(false, {});
            else
                m_replyAnnouncer->setTurnRunning(m_model->agentRunActive(), [this] { return m_model->repliesSinceLastUserMessage(); });
        });
        connect(m_model, &CompactQuickViewModel::autoScrollRequested, this, [this] {
            // After the rows of this change are laid out.
            scheduleRefresh();
            QTimer::singleShot(0, m_transcript, &QuickMessageListView::scrollToNewest);
        });
        connect(m_model, &CompactQuickViewModel::composerFocusRequested, this, [this] {
            if (window()->isVisible())
                m_composer->setFocus(Qt::OtherFocusReason);
        });
        connect(m_model, &CompactQuickViewModel::dismissRequested, this, [this] {
            if (onDismiss)
                onDismiss();
        });
    }
    ThemeLookup::bindTheme(this, [this](const KavoTheme& theme) { applyTheme(theme); });
    refresh();
}

QWidget* CompactQuickView::buildComposerRow()
{
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("QuickComposerRow"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);

    m_composerField = new QuickComposerField(row);
    auto* fieldLayout = new QVBoxLayout(m_composerField);
    fieldLayout->setContentsMargins(4, 2, 4, 2);
    m_composer = new QuickPanelComposerTextView(m_composerField);
    fieldLayout->addWidget(m_composer);
    line->addWidget(m_composerField, 1, Qt::AlignVCenter);
    connect(m_composer, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_model)
            return;
        const QScopedValueRollback writing(m_writingText, true);
        m_model->setText(m_composer->text());
    });
    m_composer->onEnterSend = [this] {
        if (!m_model)
            return;
        m_model->setText(m_composer->text());
        m_model->send();
    };
    m_composer->onAttachFileURLs = [this](const QList<QUrl>& urls, bool written) {
        if (!m_model)
            return;
        if (written) {
            for (const QUrl& url : urls)
                m_model->adoptOwnedFile(url);
        }
        m_model->appendAttachments(urls);
    };

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    m_dictation = makeQuickSymbolButton(QStringLiteral("QuickDictationButton"), row, 16);
    m_dictation->setToolTip(QStringLiteral("Dictation \u2014 speaks into the message field (uses Settings \u2192 Audio voice prefs)"));
    m_dictation->setAccessibleName(QStringLiteral("Dictation"));
    connect(m_dictation, &QToolButton::clicked, this, [this] {
        if (m_model)
            m_model->toggleDictation();
    });
    m_record = makeQuickSymbolButton(QStringLiteral("QuickRecordButton"), row, 17);
    connect(m_record, &QToolButton::clicked, this, [this] {
        if (m_model)
            m_model->toggleVoiceNote();
    });
    m_elapsed = makeQuickCaptionLabel(QStringLiteral("QuickRecordingElapsed"), row);
    m_elapsed->setWordWrap(false);
    m_elapsed->setMinimumWidth(36);
    m_capture = makeQuickSymbolButton(QStringLiteral("QuickCaptureButton"), row, 17);
    m_capture->setToolTip(QStringLiteral("Capture to Zodiziz Uziva or selected project (%1)")
                              .arg(QKeySequence(Qt::CTRL | Qt::Key_Return).toString(QKeySequence::NativeText)));
    connect(m_capture, &QToolButton::clicked, this, [this] {
        if (m_model)
            m_model->capture();
    });
    m_destination = makeQuickSymbolButton(QStringLiteral("QuickDestinationMenu"), row, 14);
    m_destination->setPopupMode(QToolButton::InstantPopup);
    m_destination->setToolTip(QStringLiteral("Choose recent capture project"));
    m_destination->setAccessibleName(QStringLiteral("Choose capture destination"));
    m_destination->setMenu(new QMenu(m_destination));
    m_send = makeQuickSymbolButton(QStringLiteral("QuickSendButton"), row, 20);
    connect(m_send, &QToolButton::clicked, this, [this] {
        if (m_model)
            m_model->send();
    });
    for (QWidget* control : {static_cast<QWidget*>(m_dictation), static_cast<QWidget*>(m_record),
                             static_cast<QWidget*>(m_elapsed), static_cast<QWidget*>(m_capture),
                             static_cast<QWidget*>(m_destination), static_cast<QWidget*>(m_send)})
        buttons->addWidget(control, 0, Qt::AlignVCenter);
    line->addLayout(buttons);
    return row;
}

void CompactQuickView::applyTheme(const KavoTheme& theme)
{
    m_theme = theme;
    setTextColor(m_notice, theme.ink.secondary);
    setTextColor(m_hint, theme.ink.secondary);
    setTextColor(m_thread, theme.ink.secondary);
    setTextColor(m_elapsed, theme.ink.secondary);
    setTextColor(m_composer, theme.ink.primary);
    m_shownAttachments.clear();
    refresh();
    update();
}

void CompactQuickView::scheduleRefresh()
{
    if (m_refreshScheduled)
        return;
    m_refreshScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_refreshScheduled = false;
        refresh();
    });
}

void CompactQuickView::refreshNow()
{
    m_refreshScheduled = false;
    refresh();
}

void CompactQuickView::refresh()
{
    if (!m_model)
        return;
    CompactQuickViewModel& model = *m_model;
    m_composer->applyBoundText(model.text());
    // The estimate of the text's lines, or the lines it really wraps to in a narrow panel.
    const int wrapped = int(m_composer->document()->size().height()) * m_composer->fontMetrics().lineSpacing() + 8;
    const int fieldHeight = std::max(QuickPanelSizing::composerFieldHeight(model.text()), std::min(wrapped, 56));
    m_composer->setFixedHeight(fieldHeight);
    if (m_composer->document()->size().height() <= 3)
        m_composer->verticalScrollBar()->setValue(0);

    const bool showsTranscript = model.showsTranscript();
    m_transcript->setVisible(showsTranscript);
    if (showsTranscript)
        m_transcript->refresh();
    rebuildAttachments();

    const bool backend = model.hasBackendURL();
    const QColor grey = m_theme.ink.secondary; // a fixed mid grey did not show on the light panel
    const QColor secondary = withAlpha(m_theme.ink.secondary, 0.55);
    const VoiceInputManager::VoiceState dictation = model.voiceManager()->state();
    const bool listening = dictation == VoiceInputManager::VoiceState::listening;
    setQuickTintedIcon(m_dictation, listening ? QStringLiteral("mic.fill") : QStringLiteral("mic"),
                       listening ? m_theme.status.block : grey, 16);
    DisabledControlKeys::setEnabled(m_dictation, backend && !model.isSending(), m_composer);
    m_dictation->setAccessibleName(listening ? QStringLiteral("Dictation listening") : QStringLiteral("Dictation"));
    const bool recording = model.isRecordingAudio();
    setQuickTintedIcon(m_record, recording ? QStringLiteral("stop.circle.fill") : QStringLiteral("record.circle"),
                       recording ? m_theme.status.block : grey, 17);
    DisabledControlKeys::setEnabled(
        m_record, backend && !model.isSending() && dictation != VoiceInputManager::VoiceState::processing, m_composer);
    m_record->setAccessibleName(recording ? QStringLiteral("Stop recording") : QStringLiteral("Record audio attachment"));
    m_record->setToolTip(recording ? QStringLiteral("Stop and attach recording") : QStringLiteral("Record audio to attach"));
    m_elapsed->setText(model.recordingElapsedText());
    m_elapsed->setVisible(recording && !model.recordingElapsedText().isEmpty());

    const bool canCapture = model.canCapture();
    setQuickTintedIcon(m_capture, model.isCapturing() ? QStringLiteral("hourglass.circle") : QStringLiteral("tray.and.arrow.down"),
                       canCapture ? m_theme.accent.base : secondary, 17);
    DisabledControlKeys::setEnabled(m_capture, canCapture, m_composer);
    m_capture->setAccessibleName(model.isCapturing() ? QStringLiteral("Saving capture") : QStringLiteral("Capture to selected destination"));
    setQuickTintedIcon(m_destination, QStringLiteral("chevron.down.circle"), m_theme.ink.secondary, 14);
    rebuildDestinationMenu();

    const bool canSend = model.canSend();
    const int attachments = int(model.attachmentURLs().size());
    setQuickTintedIcon(m_send, model.isSending() ? QStringLiteral("hourglass.circle.fill") : QStringLiteral("arrow.up.circle.fill"),
                       canSend ? m_theme.accent.base : secondary, 20);
    DisabledControlKeys::setEnabled(m_send, canSend, m_composer);
    m_send->setAccessibleName(QuickPanelMesh::sendButtonAccessibilityLabel(model.isSending(), model.text(), attachments));
    m_send->setToolTip(QuickPanelMesh::sendButtonHelp(canSend, model.text(), attachments));

    m_notice->setText(model.captureNotice());
    m_notice->setVisible(!model.captureNotice().isEmpty());
    const QString status = model.connectionStatusDisplay();
    m_status->setText(status);
    setAccessibleDescriptionOnChange(m_status, status);
    m_status->setVisible(!status.isEmpty());
    tellNewStatusLines(status);
    setTextColor(m_status, quickStatusColor(QuickPanelTexts::connectionStatusTone(model.connectionStatus()), m_theme));
    const QString hint = QuickPanelTexts::composerHintText(!model.captureNotice().isEmpty(), !status.isEmpty(), attachments,
                                                           !QStringView(model.text()).trimmed().isEmpty());
    m_hint->setText(hint);
    m_thread->setText(QStringLiteral("Thread ") + model.currentQuickThreadID().left(8));

    m_textCounts.keepOnly(model.messages());
    const QuickPanelSizing::Inputs inputs = sizingInputs();
    const QString signature = QuickPanelSizing::layoutSignature(inputs);
    if (showsTranscript != m_lastShowsTranscript) {
        m_lastShowsTranscript = showsTranscript;
        m_lastSignature = signature;
        reportPreferredSize(true);
    } else if (signature != m_lastSignature) {
        m_lastSignature = signature;
        reportPreferredSize(false);
    }
}

void CompactQuickView::tellNewStatusLines(const QString& status)
{
    // Each line comes without the focus, which stays in the composer: heard as it shows, once.
    const quint64 notice = m_model->captureNoticeGeneration();
    const bool newNotice = notice != m_toldNoticeGeneration && !m_model->captureNotice().isEmpty();
    m_toldNoticeGeneration = notice;
    const bool newStatus = status != m_toldStatus && !status.isEmpty();
    m_toldStatus = status;
    if (!isVisible())
        return;
    if (newNotice) {
        if (!m_noticeAnnouncement)
            m_noticeAnnouncement = new AccessibleAnnouncement(this);
        m_noticeAnnouncement->announce(m_model->captureNotice());
    }
    if (newStatus) {
        if (!m_statusAnnouncement)
            m_statusAnnouncement = new AccessibleAnnouncement(this);
        m_statusAnnouncement->announce(status);
    }
}

void CompactQuickView::reportPreferredSize(bool force)
{
    if (!m_model)
        return;
    const QuickPanelSizing::Inputs inputs = sizingInputs();
    const double height = QuickPanelSizing::preferredPanelHeight(inputs);
    const double progress = QuickPanelSizing::preferredWidthProgress(inputs.messages, inputs.counts);
    if (!force && std::abs(height - m_lastHeight) < 16 && std::abs(progress - m_lastProgress) < 0.03)
        return;
    m_lastHeight = height;
    m_lastProgress = progress;
    if (onPreferredSizeChange)
        onPreferredSizeChange(height, progress);
}

QuickPanelSizing::Inputs CompactQuickView::sizingInputs()
{
    QuickPanelSizing::Inputs inputs;
    inputs.messages = m_model->messages();
    inputs.text = m_model->text();
    inputs.attachmentURLs = m_model->attachmentURLs();
    inputs.captureNotice = m_model->captureNotice();
    inputs.connectionStatusDisplay = m_model->connectionStatusDisplay();
    inputs.activityStatus = m_model->activityStatus();
    inputs.agentRunActive = m_model->agentRunActive();
    inputs.showsTranscript = m_model->showsTranscript();
    inputs.counts = &m_textCounts;
    return inputs;
}

void CompactQuickView::rebuildAttachments()
{
    const QList<QUrl> urls = m_model->attachmentURLs();
    m_attachmentScroll->setVisible(!urls.isEmpty());
    if (urls == m_shownAttachments)
        return;
    m_shownAttachments = urls;
    while (m_attachmentLayout->count() > 1) {
        QLayoutItem* item = m_attachmentLayout->takeAt(0);
        delete item->widget();
        delete item;
    }
    const QColor border = quickViewIsDark() ? withAlpha(Qt::white, 0.10) : withAlpha(Qt::black, 0.09);
    int position = 0;
    for (const QUrl& url : urls) {
        const QPointer<CompactQuickViewModel> model = m_model;
        auto* tile = new QuickPanelAttachmentTile(url, border, [model, url] {
            if (model)
                model->removeAttachment(url);
        }, m_attachments);
        m_attachmentLayout->insertWidget(position++, tile);
    }
}

void CompactQuickView::rebuildDestinationMenu()
{
    // Only the project list goes into the menu: a refresh without a new list leaves it alone.
    const QList<CaptureProject>& projects = m_model->captureProjects();
    if (m_destinationMenuBuilt && projects == m_destinationMenuProjects)
        return;
    m_destinationMenuBuilt = true;
    m_destinationMenuProjects = projects;
    QMenu* menu = m_destination->menu();
    menu->clear();
    const QPointer<CompactQuickViewModel> model = m_model;
    menu->addAction(QStringLiteral("Inbox"), this, [model] {
        if (model)
            model->setSelectedCaptureProjectID(QString());
    });
    if (projects.isEmpty())
        return;
    menu->addSeparator();
    for (qsizetype i = 0; i < projects.size() && i < 8; ++i) {
        const QString id = projects.at(i).id;
        menu->addAction(projects.at(i).name, this, [model, id] {
            if (model)
                model->setSelectedCaptureProjectID(id);
        });
    }
}

void CompactQuickView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    painter.setPen(QPen(quickViewIsDark() ? withAlpha(Qt::white, 0.08) : withAlpha(Qt::black, 0.08), 1));
    painter.drawPath(path);
}

void CompactQuickView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_model && !m_model->isOnScreen()) {
        m_model->appear();
        refresh();
        reportPreferredSize(true);
    }
}

void CompactQuickView::setHovering(bool hovering)
{
    m_hovering = hovering;
    m_close->setVisible(hovering);
    m_close->raise();
}

void CompactQuickView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    setHovering(true);
}

void CompactQuickView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    setHovering(false);
}

void CompactQuickView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_close->raise();
}

void CompactQuickView::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData() && event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void CompactQuickView::dropEvent(QDropEvent* event)
{
    event->acceptProposedAction();
    if (m_model && event->mimeData())
        m_model->handleDroppedURLs(event->mimeData()->urls());
}
