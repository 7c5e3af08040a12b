#include "chat/composer/ChatInputBar.h"

#include "chat/approvals/KavoConsentPendingKey.h"
#include "chat/bubbles/WorkingGlint.h"
#include "chat/composer/ChatAttachmentChipView.h"
#include "chat/composer/ChatTextView.h"
#include "chat/composer/ComposerTemporaryFiles.h"
#include "chat/composer/DropTextView.h"
#include "design/AccessibleNameFallback.h"
#include "design/EffectiveAppearance.h"
#include "design/FocusInView.h"
#include "design/KavoFonts.h"
#include "design/KeyboardFocusRing.h"
#include "design/MotionContextProvider.h"
#include "design/RestingOpacityEffect.h"
#include "design/SymbolIcon.h"
#include "design/TabOrderRun.h"
#include "design/ThemeController.h"
#include "platform/AccessibleFocusHold.h"

#include <QAbstractButton>
#include <QApplication>
#include <QAbstractItemView>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace {

const QString kStop = QStringLiteral("stop");
const QString kSend = QStringLiteral("send");

// A plain, borderless button that draws one symbol in a colour. Tab reaches it and rings it; a
// click takes no focus, so it leaves the focus in the text view.
class SymbolButton : public QAbstractButton
{
public:
    SymbolButton(const QString& objectName, int pointSize, QWidget* parent) : QAbstractButton(parent), m_pointSize(pointSize)
    {
        setObjectName(objectName);
        setFocusPolicy(Qt::TabFocus);
        KeyboardFocusRing::attach(this, 6);
        setCursor(Qt::ArrowCursor);
        const int side = glyphSize() + 4;
        setFixedSize(side, side);
    }

    void setSymbol(const QString& symbol, const QColor& color, qreal opacity = 1.0)
    {
        if (symbol == m_symbol && color == m_color && qFuzzyCompare(opacity, m_opacity))
            return;
        m_symbol = symbol;
        m_color = color;
        m_opacity = opacity;
        setProperty("symbolName", symbol);
        setProperty("symbolColor", color);
        setProperty("symbolOpacity", opacity);
        update();
    }
    void setPulseOpacity(qreal opacity)
    {
        m_pulse = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_symbol.isEmpty())
            return;
        QPainter painter(this);
        painter.setOpacity(m_opacity * m_pulse * (isDown() ? 0.7 : 1.0));
        const int size = glyphSize();
        const QPixmap glyph = SymbolIcon::pixmap(m_symbol, m_color, size, devicePixelRatioF());
        const QRect target((width() - size) / 2, (height() - size) / 2, size, size);
        painter.drawPixmap(target, glyph);
    }

private:
    // A symbol set in an N-point font is about N + 2 pixels tall.
    int glyphSize() const { return m_pointSize + 2; }

    int m_pointSize;
    QString m_symbol;
    QColor m_color;
    qreal m_opacity = 1.0;
    qreal m_pulse = 1.0;
};

SymbolButton* symbolButton(QAbstractButton* button)
{
    return static_cast<SymbolButton*>(button);
}

// The standard file dialog accepts only files in multi-selection; this one also takes the
// folders selected in its view, so any item may be attached.
class AttachmentOpenPanel : public QFileDialog
{
public:
    explicit AttachmentOpenPanel(QWidget* parent) : QFileDialog(parent)
    {
        setOption(QFileDialog::DontUseNativeDialog, true);
        setFileMode(QFileDialog::ExistingFiles);
        setAcceptMode(QFileDialog::AcceptOpen);
        const QList<QAbstractItemView*> views = findChildren<QAbstractItemView*>();
        for (QAbstractItemView* view : views)
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    }

    QList<QUrl> chosen;

    void accept() override
    {
        QStringList paths;
        const QList<QAbstractItemView*> views = findChildren<QAbstractItemView*>();
        for (QAbstractItemView* view : views) {
            if (!view->isVisible() || !view->selectionModel())
                continue;
            const QModelIndexList rows = view->selectionModel()->selectedRows();
            for (const QModelIndex& row : rows) {
                const QString path = row.data(QFileSystemModel::FilePathRole).toString();
                if (!path.isEmpty() && !paths.contains(path))
                    paths.append(path);
            }
        }
        if (paths.isEmpty()) {
            // Names typed into the line edit.
            QStringList typed = selectedFiles();
            for (const QString& path : std::as_const(typed)) {
                if (QFileInfo::exists(path))
                    paths.append(path);
            }
        }
        if (paths.isEmpty())
            return;
        for (const QString& path : std::as_const(paths))
            chosen.append(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
        QDialog::accept();
    }
};

void presentStandardPanel(QWidget* parent, std::function<void(std::optional<QList<QUrl>>)> done)
{
    auto* panel = new AttachmentOpenPanel(parent);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setWindowModality(Qt::WindowModal);
    QObject::connect(panel, &QDialog::finished, panel, [panel, done = std::move(done)](int result) {
        if (result == QDialog::Accepted)
            done(panel->chosen);
        else
            done(std::nullopt);
    });
    panel->open();
}

ChatInputBar::AttachmentPanelPresenter& panelPresenter()
{
    static ChatInputBar::AttachmentPanelPresenter presenter = presentStandardPanel;
    return presenter;
}

} // namespace

void ChatInputBar::setAttachmentPanelPresenter(AttachmentPanelPresenter presenter)
{
    panelPresenter() = presenter ? std::move(presenter) : AttachmentPanelPresenter(presentStandardPanel);
}

const QSet<QString>& ChatInputBar::blockedImageExtensions()
{
    static const QSet<QString> extensions{QStringLiteral("png"),  QStringLiteral("jpg"),  QStringLiteral("jpeg"),
                                          QStringLiteral("gif"),  QStringLiteral("webp"), QStringLiteral("bmp"),
                                          QStringLiteral("tiff"), QStringLiteral("heic"), QStringLiteral("heics")};
    return extensions;
}

QString ChatInputBar::defaultAttachTooltip()
{
    return QStringLiteral("Attach PDF, Word, Excel, images, and more");
}

ChatInputBar::ChatInputBar(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Attachment row.
    m_attachmentScroll = new QScrollArea(this);
    m_attachmentScroll->setObjectName(QStringLiteral("attachmentRow"));
    m_attachmentScroll->setFrameShape(QFrame::NoFrame);
    m_attachmentScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_attachmentScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_attachmentScroll->setWidgetResizable(false);
    m_attachmentScroll->viewport()->setAutoFillBackground(false);
    m_attachmentScroll->setAutoFillBackground(false);
    // Tab goes through the chips' own buttons, brought into view; the row is no stop of its own.
    m_attachmentScroll->setFocusPolicy(Qt::NoFocus);
    keepFocusInView(m_attachmentScroll, 2);
    m_chipStrip = new QWidget;
    m_chipStrip->setAutoFillBackground(false);
    m_chipLayout = new QHBoxLayout(m_chipStrip);
    m_chipLayout->setContentsMargins(12, 6, 12, 6);
    m_chipLayout->setSpacing(6);
    m_chipLayout->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    m_chipLayout->setSizeConstraint(QLayout::SetFixedSize);
    m_attachmentScroll->setWidget(m_chipStrip);
    m_attachmentScroll->hide();
    root->addWidget(m_attachmentScroll);

    // Editing banner.
    m_editingBanner = new QWidget(this);
    m_editingBanner->setObjectName(QStringLiteral("editingBanner"));
    auto* banner = new QHBoxLayout(m_editingBanner);
    banner->setContentsMargins(16, 4, 16, 4);
    banner->setSpacing(6);
    m_editingIcon = new QLabel(m_editingBanner);
    m_editingLabel = new QLabel(QStringLiteral("Editing message"), m_editingBanner);
    m_editingLabel->setTextFormat(Qt::PlainText);
    m_editingLabel->setFont(KavoFonts::caption(font()));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), m_editingBanner);
    cancel->setObjectName(QStringLiteral("cancelEditButton"));
    cancel->setFlat(true);
    cancel->setFocusPolicy(Qt::NoFocus);
    cancel->setFont(KavoFonts::caption(font()));
    cancel->setCursor(Qt::ArrowCursor);
    m_cancelEditButton = cancel;
    banner->addWidget(m_editingIcon, 0, Qt::AlignVCenter);
    banner->addWidget(m_editingLabel, 0, Qt::AlignVCenter);
    banner->addStretch(1);
    banner->addWidget(cancel, 0, Qt::AlignVCenter);
    m_editingBanner->hide();
    root->addWidget(m_editingBanner);

    // Input row, padded 28 at the sides, 6 above and 10 below.
    auto* rowOuter = new QHBoxLayout;
    rowOuter->setContentsMargins(kRowSideInset, 6, kRowSideInset, 10);
    m_inputRow = new QWidget(this);
    m_inputRow->setObjectName(QStringLiteral("inputRow"));
    m_inputRow->setMinimumHeight(28);
    m_inputRowLayout = new QHBoxLayout(m_inputRow);
    m_inputRowLayout->setContentsMargins(10, 2, 10, 2);
    m_inputRowLayout->setSpacing(8);

    m_attachButton = new SymbolButton(QStringLiteral("attachButton"), 16, m_inputRow);
    m_inputRowLayout->addWidget(m_attachButton, 0, Qt::AlignVCenter);

    auto* trailing = new QHBoxLayout;
    trailing->setSpacing(8);
    m_interruptButton = new SymbolButton(QStringLiteral("interruptButton"), 14, m_inputRow);
    m_interruptButton->setToolTip(QStringLiteral("Interrupt agent (%1)")
                                      .arg(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I)
                                               .toString(QKeySequence::NativeText)));
    m_interruptButton->setAccessibleName(QStringLiteral("Interrupt agent voice"));
    m_muteButton = new SymbolButton(QStringLiteral("muteButton"), 14, m_inputRow);
    m_micButton = new SymbolButton(QStringLiteral("micButton"), 16, m_inputRow);
    m_micButton->setToolTip(QStringLiteral("Click for hands-free voice, hold to talk"));
    m_stopButton = new SymbolButton(QStringLiteral("stopButton"), 22, m_inputRow);
    m_stopButton->setToolTip(QStringLiteral("Stop"));
    m_sendButton = new SymbolButton(QStringLiteral("sendButton"), 22, m_inputRow);
    m_sendButton->setToolTip(QStringLiteral("Send"));
    for (QAbstractButton* button : {m_interruptButton, m_muteButton, m_micButton, m_stopButton, m_sendButton})
        trailing->addWidget(button, 0, Qt::AlignVCenter);
    m_inputRowLayout->addLayout(trailing);
    rowOuter->addWidget(m_inputRow);
    root->addLayout(rowOuter);

    WorkingGlint::Style glintStyle;
    glintStyle.cornerRadius = kCornerRadius;
    glintStyle.activeStrokeOpacity = 0.32;
    glintStyle.calmStrokeOpacity = 0.45;
    glintStyle.strokeWidth = 1;
    glintStyle.calmStrokeWidth = 1.5;
    glintStyle.facePeakOpacity = 0.34;
    glintStyle.faceMidOpacity = 0.1;
    m_glint = new WorkingGlint(glintStyle, m_inputRow);
    m_glint->hide();

    buildTextView();

    // Actions read the inputs at the moment of the click.
    connect(m_attachButton, &QAbstractButton::clicked, this, &ChatInputBar::presentAttachmentPanel);
    connect(m_interruptButton, &QAbstractButton::clicked, this, [this] {
        if (m_inputs.onDuplexInterrupt)
            m_inputs.onDuplexInterrupt();
    });
    connect(m_muteButton, &QAbstractButton::clicked, this, [this] {
        if (m_inputs.onDuplexMuteToggle)
            m_inputs.onDuplexMuteToggle();
    });
    connect(m_stopButton, &QAbstractButton::clicked, this, [this] {
        if (m_inputs.onStop)
            m_inputs.onStop();
    });
    connect(m_sendButton, &QAbstractButton::clicked, this, &ChatInputBar::scheduleSubmit);
    connect(m_cancelEditButton, &QAbstractButton::clicked, this, [this] {
        if (m_inputs.onCancelEdit)
            m_inputs.onCancelEdit();
    });
    // The pointer drives the microphone through press and release (hold to talk); a click
    // that arrives any other way (keyboard, accessibility) is the default action.
    m_micButton->installEventFilter(this);
    connect(m_micButton, &QAbstractButton::clicked, this, [this] {
        if (m_inputs.onDuplexToggle)
            m_inputs.onDuplexToggle();
    });

    m_focusAnimation = new QVariantAnimation(this);
    connect(m_focusAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_focusProgress = value.toReal();
        update();
    });
    m_pulseAnimation = new QVariantAnimation(this);
    m_pulseAnimation->setStartValue(1.0);
    m_pulseAnimation->setKeyValueAt(0.5, 0.35);
    m_pulseAnimation->setEndValue(1.0);
    m_pulseAnimation->setDuration(1200);
    m_pulseAnimation->setEasingCurve(QEasingCurve::InOutSine);
    m_pulseAnimation->setLoopCount(-1);
    connect(m_pulseAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        symbolButton(m_micButton)->setPulseOpacity(value.toReal());
    });

    MotionContextProvider& motion = MotionContextProvider::shared();
    connect(&motion, &MotionContextProvider::contextChanged, this, [this] { refreshMicPulse(); });
    connect(&motion, &MotionContextProvider::surfaceSwitchChanged, this, [this] { refreshMicPulse(); });

    m_layout = KavoLayoutEnvironment::layout(this);
    ThemeController::bindTheme(this, [this](const KavoTheme& theme) {
        const ThemeController* controller = ThemeController::current();
        applyTheme(theme, controller ? controller->appearance() : EffectiveAppearance::shared().appearance());
    });
    refreshConsentPending();
    refreshControls();
}

ChatInputBar::~ChatInputBar()
{
    // The children outlive this part of the object; their events must not reach it.
    m_micButton->removeEventFilter(this);
    m_micHold.reset();
    // Leaving the screen ends a push-to-talk hold.
    if (m_micPressActive)
        finishMicPress(true);
}

void ChatInputBar::buildTextView(bool keysElsewhere)
{
    QPointer<ChatTextView> replaced = m_textView;
    m_textView = new ChatTextView(m_inputRow);
    m_textView->setObjectName(QStringLiteral("input-%1").arg(m_inputIdentity));
    m_inputRowLayout->insertWidget(1, m_textView, 1);
    // Made after the row's buttons (and, once a reply has ended, after the whole window), the
    // field goes back to its place in the row's Tab order.
    placeInTabOrderAfter(m_attachButton, m_textView);
    m_textViewContentHeight = m_textView->contentHeight();

    QPointer<ChatInputBar> self(this);
    m_textView->onEnterSend = [self] {
        if (self)
            self->scheduleSubmit();
    };
    m_textView->onFileDrop = [self](const QList<QUrl>& files) {
        if (self)
            self->addAttachments(files);
    };
    m_textView->onHTTPURLCapture = [self](const QUrl& link) {
        if (self && self->m_inputs.onHTTPURLCapture)
            self->m_inputs.onHTTPURLCapture(link);
    };
    m_textView->onFocusChange = [self](bool focused) {
        if (self)
            self->setInputFocused(focused);
    };
    if (keysElsewhere)
        m_textView->leaveKeysElsewhere(textViewFocusTrigger());
    connect(m_textView, &ChatTextView::textEdited, this, [this](const QString& text) {
        if (text == m_inputs.text)
            return;
        m_inputs.text = text;
        refreshControls();
        emit textChanged(text);
    });
    connect(m_textView, &ChatTextView::contentHeightChanged, this,
            [this](qreal height) { m_textViewContentHeight = height; });
    applyToTextView();
    applyTextColor();
    if (isVisible())
        m_textView->show();
    m_glint->raise();
    if (replaced) {
        // The keys go straight from the old field to the new one: hidden with the focus, the
        // old one would pass it to the next control first, and a screen reader would say so.
        m_inputRowLayout->removeWidget(replaced);
        if (replaced->hasFocus() && isVisible())
            m_textView->setFocus(Qt::OtherFocusReason);
        replaced->hide();
        replaced->deleteLater();
    }
}

ChatTextView* ChatInputBar::textView() const
{
    return m_textView;
}

void ChatInputBar::applyTextColor()
{
    if (!m_textView || !m_textView->textView())
        return;
    QPalette pal = m_textView->textView()->palette();
    pal.setColor(QPalette::Text, m_theme.ink.primary);
    pal.setColor(QPalette::PlaceholderText, m_theme.ink.secondary);
    m_textView->textView()->setPalette(pal);
}

void ChatInputBar::applyToTextView()
{
    if (!m_textView)
        return;
    ChatTextView::Inputs inputs;
    inputs.text = m_inputs.text;
    inputs.placeholder = m_inputs.placeholder;
    inputs.focusTrigger = textViewFocusTrigger();
    inputs.imageAttachmentsBlocked = m_inputs.imageAttachmentsBlockedReason.has_value();
    m_textView->apply(inputs);
}

int ChatInputBar::textViewFocusTrigger() const
{
    return m_inputs.focusTrigger + m_focusRestoreNonce;
}

void ChatInputBar::apply(const Inputs& inputs)
{
    const QString previousState = m_inputs.sendButtonState;
    const bool attachmentsChanged = inputs.attachments != m_inputs.attachments;
    m_inputs = inputs;
    if (attachmentsChanged)
        rebuildChips();
    applyToTextView();
    handleSendStateChange(previousState, m_inputs.sendButtonState);
    refreshControls();
}

bool ChatInputBar::canSend(const QString& text, const QList<QUrl>& attachments, bool allowEmptySend)
{
    if (!QStringView(text).trimmed().isEmpty())
        return true;
    if (!attachments.isEmpty())
        return true;
    return allowEmptySend;
}

bool ChatInputBar::canSend() const
{
    return canSend(m_inputs.text, m_inputs.attachments, m_inputs.allowEmptySendWhenEditingPreservedAttachments);
}

void ChatInputBar::scheduleSubmit()
{
    QTimer::singleShot(0, this, &ChatInputBar::submitIfAllowed);
}

void ChatInputBar::submitIfAllowed()
{
    // Under a question nothing sends; the text waits in the field.
    if (!canSend() || m_consentPending)
        return;
    if (m_inputs.onSend)
        m_inputs.onSend();
}

QList<QUrl> ChatInputBar::filteredAttachments(const QList<QUrl>& urls, bool imagesBlocked)
{
    if (!imagesBlocked)
        return urls;
    QList<QUrl> kept;
    for (const QUrl& url : urls) {
        const QString extension = QFileInfo(url.path()).suffix().toLower();
        if (!blockedImageExtensions().contains(extension))
            kept.append(url);
    }
    return kept;
}

void ChatInputBar::addAttachments(const QList<QUrl>& urls)
{
    const QList<QUrl> kept = filteredAttachments(urls, m_inputs.imageAttachmentsBlockedReason.has_value());
    if (kept.isEmpty())
        return;
    QList<QUrl> next = m_inputs.attachments;
    next.append(kept);
    setAttachments(next);
}

void ChatInputBar::setAttachments(const QList<QUrl>& attachments)
{
    if (attachments == m_inputs.attachments)
        return;
    m_inputs.attachments = attachments;
    rebuildChips();
    refreshControls();
    emit attachmentsChanged(attachments);
}

void ChatInputBar::removeAttachment(int position, const QUrl& url)
{
    QList<QUrl> next = m_inputs.attachments;
    // The list may have changed since the chip was built: remove this URL only.
    if (position >= 0 && position < next.size() && next.at(position) == url)
        next.removeAt(position);
    else if (const qsizetype index = next.indexOf(url); index >= 0)
        next.removeAt(index);
    else
        return;
    // The same file may be attached twice; its temporary file goes with the last chip.
    if (!next.contains(url))
        ComposerTemporaryFiles::shared().release(url);
    setAttachments(next);
}

void ChatInputBar::presentAttachmentPanel()
{
    QPointer<ChatInputBar> self(this);
    auto done = [self](std::optional<QList<QUrl>> chosen) {
        if (self && chosen)
            self->addAttachments(*chosen);
    };
    panelPresenter()(this, done);
}

void ChatInputBar::rebuildChips()
{
    for (ChatAttachmentChipView* chip : std::as_const(m_chips)) {
        m_chipLayout->removeWidget(chip);
        chip->hide();
        chip->deleteLater();
    }
    m_chips.clear();
    for (int position = 0; position < m_inputs.attachments.size(); ++position) {
        const QUrl url = m_inputs.attachments.at(position);
        QPointer<ChatInputBar> self(this);
        auto onRemove = [self, position, url] {
            if (self)
                self->removeAttachment(position, url);
        };
        auto* chip = new ChatAttachmentChipView(url.fileName(), ChatAttachmentChipView::Mode::composer(url, onRemove),
                                                {}, m_chipStrip);
        chip->applyTheme(m_theme, m_appearance);
        m_chipLayout->addWidget(chip, 0, Qt::AlignVCenter);
        m_chips.append(chip);
    }
    m_chipStrip->adjustSize();
    const bool show = !m_inputs.attachments.isEmpty();
    if (show)
        m_attachmentScroll->setFixedHeight(m_chipStrip->sizeHint().height());
    m_attachmentScroll->setVisible(show);
}

void ChatInputBar::handleSendStateChange(const QString& previous, const QString& current)
{
    if (previous != kStop || current != kSend)
        return;
    ++m_inputIdentity;
    // The user moved the keys out of the chat while the reply ran: they stay there. Keys on the
    // bar's own buttons are in the composer.
    const QWidget* focus = QApplication::focusWidget();
    if (focus && !isAncestorOf(focus) && keysHeldOutside && keysHeldOutside()) {
        buildTextView(true);
        emit textViewReplaced(m_textView);
        return;
    }
    // The fresh field takes the keys from the old one, and is then told to take them again: a
    // screen reader hears the new field once.
    AccessibleFocusHold::untilSettled();
    buildTextView();
    // Where the keys are as the fresh field comes: the claim below takes them from there only,
    // not from where the user has moved them by the time it runs (a Tab, a sheet opened). It is
    // the field's one claim: its own first showing claims nothing more.
    const QPointer<QWidget> keysAtTheEnd = QApplication::focusWidget();
    m_textView->leaveKeysElsewhere(textViewFocusTrigger());
    emit textViewReplaced(m_textView);
    QPointer<ChatInputBar> self(this);
    QTimer::singleShot(0, this, [self, keysAtTheEnd] {
        if (!self)
            return;
        ++self->m_focusRestoreNonce;
        if (ChatTextView::keysMovedFrom(keysAtTheEnd) && self->m_textView)
            self->m_textView->leaveKeysElsewhere(self->textViewFocusTrigger());
        self->applyToTextView();
    });
}

void ChatInputBar::setInputFocused(bool focused)
{
    if (focused == m_isInputFocused)
        return;
    m_isInputFocused = focused;
    const MotionContextProvider& motion = MotionContextProvider::shared();
    const MotionAnimation animation = focusAnimation(motion.reduceMotion(), motion.preference());
    m_focusAnimation->stop();
    animation.apply(m_focusAnimation);
    m_focusAnimation->setStartValue(m_focusProgress);
    m_focusAnimation->setEndValue(focused ? 1.0 : 0.0);
    m_focusAnimation->start();
}

MotionAnimation ChatInputBar::focusAnimation(bool reduceMotion, MotionPreference preference)
{
    if (reduceMotion || preference == MotionPreference::Calm)
        return reducedMotionFallbackAnimation();
    return MotionAnimation::spring(0.22, 0.8);
}

ChatInputBar::MicLook ChatInputBar::micLook() const
{
    if (m_micHoldBecamePTT)
        return {QStringLiteral("mic.fill"), KavoSystemColors::red(m_appearance), QStringLiteral("Push to talk active")};
    if (m_inputs.isDuplexActive)
        return {QStringLiteral("waveform.circle.fill"), KavoSystemColors::green(m_appearance),
                QStringLiteral("Hands-free voice on, click to stop")};
    if (m_inputs.isVoiceActive)
        return {QStringLiteral("mic.fill"), KavoSystemColors::red(m_appearance), QStringLiteral("Listening")};
    return {QStringLiteral("mic"), neutralGrey(), QStringLiteral("Voice: click for hands-free, hold to talk")};
}

bool ChatInputBar::micPulseActive() const
{
    const MotionContextProvider& motion = MotionContextProvider::shared();
    if (!motion.isSurfaceOn(MotionSurfaceSwitch::VoicePulse) || motion.reduceMotion())
        return false;
    // The calm level stills the hands-free pulse, never the dictation one.
    const bool calm = MotionPreferenceStorage::preferenceFromStoredText(motion.rawPreference()) == MotionPreference::Calm;
    if (m_inputs.isDuplexActive)
        return !calm;
    return m_inputs.isVoiceActive;
}

bool ChatInputBar::glintActive() const
{
    return m_layout == KavoLayout::Modern && m_inputs.sendButtonState == kStop;
}

QColor ChatInputBar::fieldFill() const
{
    if (m_theme.usesSurfaceTokens)
        return m_theme.surface.raised;
    return m_appearance == KavoAppearance::Dark ? QColor::fromRgbF(0.2f, 0.2f, 0.2f) : QColor::fromRgbF(0.94f, 0.94f, 0.94f);
}

QColor ChatInputBar::restingBorderColor() const
{
    if (m_theme.usesSurfaceTokens)
        return m_theme.surface.separator;
    QColor color = m_appearance == KavoAppearance::Dark ? QColor(Qt::white) : QColor(Qt::black);
    color.setAlphaF(0.08f);
    return color;
}

QColor ChatInputBar::focusColor() const
{
    QColor color = m_layout == KavoLayout::Modern ? m_theme.accent.base : KavoSystemColors::blue(m_appearance);
    color.setAlphaF(m_appearance == KavoAppearance::Dark ? 0.55f : 0.42f);
    return color;
}

void ChatInputBar::applyTheme(const KavoTheme& theme, KavoAppearance appearance)
{
    m_theme = theme;
    m_appearance = appearance;
    QPalette pal = m_editingLabel->palette();
    pal.setColor(QPalette::WindowText, theme.ink.secondary);
    m_editingLabel->setPalette(pal);
    QPalette cancelPal = m_cancelEditButton->palette();
    cancelPal.setColor(QPalette::ButtonText, KavoSystemColors::blue(m_appearance));
    m_cancelEditButton->setPalette(cancelPal);
    m_editingIcon->setPixmap(SymbolIcon::pixmap(QStringLiteral("pencil.circle.fill"), KavoSystemColors::blue(m_appearance),
                                                14, devicePixelRatioF()));
    for (ChatAttachmentChipView* chip : std::as_const(m_chips))
        chip->applyTheme(theme, m_appearance);
    applyTextColor();
    WorkingGlint::Style glintStyle = m_glint->style();
    glintStyle.strokeColor = theme.accent.base;
    m_glint->setStyle(glintStyle);
    refreshControls();
    update();
}

void ChatInputBar::refreshControls()
{
    const bool stop = m_inputs.sendButtonState == kStop;
    const bool sendable = canSend();

    m_attachButton->setToolTip(m_inputs.imageAttachmentsBlockedReason.value_or(defaultAttachTooltip()));
    symbolButton(m_attachButton)->setSymbol(QStringLiteral("paperclip"), neutralGrey());

    m_interruptButton->setVisible(m_inputs.isDuplexActive);
    symbolButton(m_interruptButton)->setSymbol(QStringLiteral("hand.raised.fill"), KavoSystemColors::orange(m_appearance));
    m_muteButton->setVisible(m_inputs.isDuplexActive);
    const QString muteText = m_inputs.isDuplexMuted ? QStringLiteral("Unmute agent voice") : QStringLiteral("Mute agent voice");
    m_muteButton->setToolTip(muteText);
    setAccessibleNameOnChange(m_muteButton, muteText);
    if (m_inputs.isDuplexMuted)
        symbolButton(m_muteButton)->setSymbol(QStringLiteral("speaker.slash.fill"), m_theme.ink.secondary);
    else
        symbolButton(m_muteButton)->setSymbol(QStringLiteral("speaker.wave.2.fill"), neutralGrey());

    const MicLook mic = micLook();
    symbolButton(m_micButton)->setSymbol(mic.symbol, mic.color);
    setAccessibleNameOnChange(m_micButton, mic.accessibilityLabel);

    m_stopButton->setVisible(stop);
    symbolButton(m_stopButton)->setSymbol(QStringLiteral("stop.circle.fill"), KavoSystemColors::red(m_appearance));
    m_sendButton->setVisible(!stop);
    m_sendButton->setEnabled(sendable && !m_consentPending);
    if (sendable)
        symbolButton(m_sendButton)->setSymbol(QStringLiteral("arrow.up.circle.fill"), KavoSystemColors::blue(m_appearance));
    else
        symbolButton(m_sendButton)->setSymbol(QStringLiteral("arrow.up.circle.fill"), neutralGrey(), 0.4);

    m_editingBanner->setVisible(m_inputs.isEditing);
    m_cancelEditButton->setEnabled(!m_inputs.disableEditCancel && !m_consentPending);

    // The modern layout lays the working glint over the row while the agent replies.
    m_glint->setVisible(m_layout == KavoLayout::Modern);
    m_glint->setActive(glintActive());

    refreshMicPulse();
    update();
}

void ChatInputBar::refreshMicPulse()
{
    const bool active = micPulseActive();
    if (active && m_pulseAnimation->state() != QAbstractAnimation::Running) {
        m_pulseAnimation->start();
    } else if (!active && m_pulseAnimation->state() == QAbstractAnimation::Running) {
        m_pulseAnimation->stop();
        symbolButton(m_micButton)->setPulseOpacity(1.0);
    }
}

void ChatInputBar::refreshConsentPending()
{
    const bool pending = kavoConsentPending(this);
    m_consentPending = pending;
    // The field stays writable, so what is typed under a question is kept; no control acts
    // (nothing sends, speaks or attaches) until the question is answered.
    for (QAbstractButton* button : findChildren<QAbstractButton*>())
        button->setEnabled(!pending);
    if (pending)
        cancelMicPress();
    refreshControls();
    if (pending) {
        if (!qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect())) {
            auto* effect = new RestingOpacityEffect(this);
            effect->setOpacity(kConsentPendingOpacity);
            setGraphicsEffect(effect);
        }
    } else if (graphicsEffect()) {
        setGraphicsEffect(nullptr);
    }
}

void ChatInputBar::beginMicPress()
{
    if (m_micPressActive || !isEnabled() || m_consentPending)
        return;
    m_micPressActive = true;
    m_micHoldBecamePTT = false;
    m_micHold = std::make_unique<QObject>();
    m_clock->schedule(kHoldToTalkMs, m_micHold.get(), [this] {
        if (!m_micPressActive)
            return;
        m_micHoldBecamePTT = true;
        refreshControls();
        if (m_inputs.onVoicePressChanged)
            m_inputs.onVoicePressChanged(true);
    });
}

void ChatInputBar::endMicPress()
{
    if (!m_micPressActive)
        return;
    finishMicPress(false);
}

void ChatInputBar::cancelMicPress()
{
    if (!m_micPressActive)
        return;
    finishMicPress(true);
}

void ChatInputBar::finishMicPress(bool isCancel)
{
    m_micHold.reset();
    const bool wasPTT = m_micHoldBecamePTT;
    m_micPressActive = false;
    m_micHoldBecamePTT = false;
    const Inputs& inputs = m_inputs;
    if (wasPTT) {
        if (inputs.onVoicePressChanged)
            inputs.onVoicePressChanged(false);
    } else if (!isCancel && inputs.onDuplexToggle) {
        inputs.onDuplexToggle();
    }
    if (!isCancel)
        refreshControls();
}

bool ChatInputBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_micButton) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                beginMicPress();
            return true;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                endMicPress();
            return true;
        case QEvent::Hide:
            cancelMicPress();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool ChatInputBar::event(QEvent* event)
{
    if (event->type() == KavoConsentPendingKey::changeEventType() || event->type() == QEvent::ParentChange) {
        refreshConsentPending();
    } else if (event->type() == KavoLayoutEnvironment::changeEventType()) {
        m_layout = KavoLayoutEnvironment::layout(this);
        refreshControls();
    } else if (event->type() == QEvent::Show && m_layout != KavoLayoutEnvironment::layout(this)) {
        // Built before it joined its window, it heard of no change of the window's layout.
        m_layout = KavoLayoutEnvironment::layout(this);
        refreshControls();
    }
    return QWidget::event(event);
}

void ChatInputBar::hideEvent(QHideEvent* event)
{
    cancelMicPress();
    QWidget::hideEvent(event);
}

void ChatInputBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    if (m_editingBanner->isVisible()) {
        QColor tint = KavoSystemColors::blue(m_appearance);
        tint.setAlphaF(0.08f);
        painter.fillRect(m_editingBanner->geometry(), tint);
    }

    // The input row: field fill in a rounded rectangle, the border drawn inside its edge.
    const QRectF row = QRectF(m_inputRow->geometry());
    QPainterPath shape;
    shape.addRoundedRect(row, kCornerRadius, kCornerRadius);
    painter.fillPath(shape, fieldFill());

    const qreal width = 1.0 + 0.5 * m_focusProgress;
    const QColor resting = restingBorderColor();
    const QColor focus = focusColor();
    const qreal t = m_focusProgress;
    const QColor stroke = QColor::fromRgbF(float(resting.redF() + (focus.redF() - resting.redF()) * t),
                                           float(resting.greenF() + (focus.greenF() - resting.greenF()) * t),
                                           float(resting.blueF() + (focus.blueF() - resting.blueF()) * t),
                                           float(resting.alphaF() + (focus.alphaF() - resting.alphaF()) * t));
    const QRectF inner = row.adjusted(width / 2, width / 2, -width / 2, -width / 2);
    painter.setPen(QPen(stroke, width));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(inner, kCornerRadius - width / 2, kCornerRadius - width / 2);
}
