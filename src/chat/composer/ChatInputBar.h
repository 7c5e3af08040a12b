#pragma once

#include "design/KavoLayout.h"
#include "design/KavoTheme.h"
#include "design/MotionAnimation.h"
#include "design/MotionPreference.h"
#include "platform/AppClock.h"

#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class ChatAttachmentChipView;
class ChatTextView;
class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QVariantAnimation;
class WorkingGlint;

// The composer row at the foot of a chat surface. It owns no conversation state: the builder
// passes the text, the attachments, the send-button state and every action with apply(), and
// hears about edits of the text and the attachment list through textChanged and
// attachmentsChanged (the two-way bindings). The bar keeps only presentation flags: the text
// view's measured height and focus, the text view's identity, and the microphone press.
class ChatInputBar : public QWidget
{
    Q_OBJECT
public:
    struct Inputs
    {
        QString text;
        QList<QUrl> attachments;
        // "stop" while the agent replies; any other value shows Send.
        QString sendButtonState = QStringLiteral("send");
        bool isEditing = false;
        QString placeholder = QStringLiteral("Type a message...");
        bool allowEmptySendWhenEditingPreservedAttachments = false;
        bool disableEditCancel = false;
        std::function<void()> onCancelEdit;
        bool isVoiceActive = false;
        bool isDuplexActive = false;
        int focusTrigger = 0;
        std::function<void()> onSend;
        std::function<void()> onStop;
        std::function<void()> onDuplexToggle;
        // Kept for builders that pass it; no control calls it.
        std::function<void()> onVoiceToggle;
        std::function<void(bool)> onVoicePressChanged;
        std::function<void()> onDuplexInterrupt;
        bool isDuplexMuted = false;
        std::function<void()> onDuplexMuteToggle;
        // Kept for builders that pass it; no control reads it.
        bool voicePushToTalkEnabled = false;
        std::function<void(const QUrl&)> onHTTPURLCapture;
        // When set, image files are left out of added attachments and this replaces the
        // attach button's tooltip.
        std::optional<QString> imageAttachmentsBlockedReason;
    };

    // Shows an open panel for the attach button and calls `done` with the chosen files and
    // folders, or with nothing when the user cancels. Replaceable for tests.
    using AttachmentPanelPresenter =
        std::function<void(QWidget* parent, std::function<void(std::optional<QList<QUrl>>)> done)>;
    static void setAttachmentPanelPresenter(AttachmentPanelPresenter presenter);

    static constexpr int kHoldToTalkMs = 220;
    static constexpr qreal kMinimumTextHeight = 44;
    static constexpr qreal kCornerRadius = 16;
    static constexpr double kConsentPendingOpacity = 0.55;
    // The clear padding at each side of the input row.
    static constexpr int kRowSideInset = 28;
    // The neutral grey of idle icons, the same in both appearances.
    static QColor neutralGrey() { return QColor(142, 142, 147); }
    static const QSet<QString>& blockedImageExtensions();
    static QString defaultAttachTooltip();

    explicit ChatInputBar(QWidget* parent = nullptr);
    ~ChatInputBar() override;

    // Whether a control outside the chat holds the keys (the host's rule): the field made anew
    // at a reply's end then leaves them there.
    std::function<bool()> keysHeldOutside;

    // Applies the builder's values; the bar rebuilds what they change.
    void apply(const Inputs& inputs);
    const Inputs& inputs() const { return m_inputs; }

    // Text trimmed of white space is not empty, or there are attachments, or the edit keeps
    // the edited message's attachments.
    bool canSend() const;
    static bool canSend(const QString& text, const QList<QUrl>& attachments, bool allowEmptySend);
    // `urls` without images when images are refused, in their order.
    static QList<QUrl> filteredAttachments(const QList<QUrl>& urls, bool imagesBlocked);

    // Return in the text view and the Send button: checks canSend on the next turn of the event
    // loop against the values of that moment, then calls onSend.
    void scheduleSubmit();
    // Appends dropped, pasted or chosen files (without images while they are refused).
    void addAttachments(const QList<QUrl>& urls);
    void presentAttachmentPanel();

    // Presentation state.
    ChatTextView* textView() const;
    int inputIdentity() const { return m_inputIdentity; }
    int focusRestoreNonce() const { return m_focusRestoreNonce; }
    bool isInputFocused() const { return m_isInputFocused; }
    qreal textViewContentHeight() const { return m_textViewContentHeight; }
    bool micPressActive() const { return m_micPressActive; }
    bool micHoldBecamePTT() const { return m_micHoldBecamePTT; }
    // The clock a press is held on before it becomes push-to-talk; tests step their own.
    void setClock(AppClock& clock) { m_clock = &clock; }
    bool consentPending() const { return m_consentPending; }
    bool micPulseActive() const;
    // The working glint of the modern layout lies over the row while the agent replies.
    bool glintActive() const;
    QList<ChatAttachmentChipView*> chips() const { return m_chips; }

    // Restyles the bar and its chips (the theme binding calls it on every theme change).
    void applyTheme(const KavoTheme& theme, KavoAppearance appearance);
    KavoAppearance appearance() const { return m_appearance; }

    // What the microphone shows now: symbol, colour and accessibility label.
    struct MicLook
    {
        QString symbol;
        QColor color;
        QString accessibilityLabel;
    };
    MicLook micLook() const;

    // The field's colours in the current theme, appearance and layout.
    QColor fieldFill() const;
    QColor restingBorderColor() const;
    QColor focusColor() const;
    // How changes of the focus ring animate.
    static MotionAnimation focusAnimation(bool reduceMotion, MotionPreference preference);
    // The focus ring's current blend: 0 resting, 1 focused.
    qreal focusProgress() const { return m_focusProgress; }

    QAbstractButton* attachButton() const { return m_attachButton; }
    QAbstractButton* interruptButton() const { return m_interruptButton; }
    QAbstractButton* muteButton() const { return m_muteButton; }
    QAbstractButton* micButton() const { return m_micButton; }
    QAbstractButton* stopButton() const { return m_stopButton; }
    QAbstractButton* sendButton() const { return m_sendButton; }
    QAbstractButton* cancelEditButton() const { return m_cancelEditButton; }
    QWidget* attachmentRow() const { return m_attachmentScroll; }
    QWidget* editingBanner() const { return m_editingBanner; }
    QWidget* inputRow() const { return m_inputRow; }
    WorkingGlint* glint() const { return m_glint; }

    // Microphone gestures: pointer down, pointer up, and the button leaving the screen.
    void beginMicPress();
    void endMicPress();
    void cancelMicPress();

signals:
    // The two-way bindings: the bar changed the text or the attachment list.
    void textChanged(const QString& text);
    void attachmentsChanged(const QList<QUrl>& attachments);
    // A fresh text view replaced the previous one (a reply ended); keys watched on the old
    // field are to be watched on the new one.
    void textViewReplaced(ChatTextView* textView);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildTextView(bool keysElsewhere = false);
    void applyToTextView();
    int textViewFocusTrigger() const;
    void applyTextColor();
    void rebuildChips();
    void removeAttachment(int position, const QUrl& url);
    void setAttachments(const QList<QUrl>& attachments);
    void submitIfAllowed();
    void handleSendStateChange(const QString& previous, const QString& current);
    void setInputFocused(bool focused);
    void refreshControls();
    void refreshConsentPending();
    void refreshMicPulse();
    void finishMicPress(bool isCancel);

    Inputs m_inputs;
    KavoTheme m_theme;
    KavoAppearance m_appearance = KavoAppearance::Light;
    KavoLayout m_layout = KavoLayout::Classic;

    qreal m_textViewContentHeight = kMinimumTextHeight;
    bool m_isInputFocused = false;
    int m_inputIdentity = 0;
    int m_focusRestoreNonce = 0;
    bool m_micPressActive = false;
    bool m_micHoldBecamePTT = false;
    bool m_consentPending = false;
    qreal m_focusProgress = 0;
    qreal m_micPulseOpacity = 1;

    QScrollArea* m_attachmentScroll = nullptr;
    QWidget* m_chipStrip = nullptr;
    QHBoxLayout* m_chipLayout = nullptr;
    QList<ChatAttachmentChipView*> m_chips;
    QWidget* m_editingBanner = nullptr;
    QLabel* m_editingIcon = nullptr;
    QLabel* m_editingLabel = nullptr;
    QAbstractButton* m_cancelEditButton = nullptr;
    QWidget* m_inputRow = nullptr;
    QHBoxLayout* m_inputRowLayout = nullptr;
    QPointer<ChatTextView> m_textView;
    QAbstractButton* m_attachButton = nullptr;
    QAbstractButton* m_interruptButton = nullptr;
    QAbstractButton* m_muteButton = nullptr;
    QAbstractButton* m_micButton = nullptr;
    QAbstractButton* m_stopButton = nullptr;
    QAbstractButton* m_sendButton = nullptr;
    WorkingGlint* m_glint = nullptr;
    QVariantAnimation* m_focusAnimation = nullptr;
    QVariantAnimation* m_pulseAnimation = nullptr;
    // The pending hold of the current microphone press, one at a time: resetting it cancels it.
    AppClock* m_clock = &AppClock::system();
    std::unique_ptr<QObject> m_micHold;
};
