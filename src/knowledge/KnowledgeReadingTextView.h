#pragma once

#include "knowledge/KnowledgeReadingBuildResult.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTextEdit>
#include <QTimer>

#include <functional>
#include <optional>

// The reader's text view: read-only and selectable; Ctrl+F, Ctrl+G and Ctrl+Shift+G go on to the
// window's find actions instead of being taken here.
class KnowledgeReaderTextView : public QTextEdit
{
    Q_OBJECT
public:
    explicit KnowledgeReaderTextView(QWidget* parent = nullptr);

    static bool isPassedThroughKey(const QKeyEvent* event);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// What the reader shows: the built text, a target to bring into view and a saved position to
// restore. Equal values cause no update; the fraction and the callbacks take no part in that.
struct KnowledgeReadingTextView
{
    KnowledgeAttributedText attributedString;
    std::optional<KnowledgeCharacterRange> scrollToRange; // of the styled text
    bool animateScroll = false;
    qint64 scrollRestoreNonce = 0;
    double scrollRestoreFraction = 0;
    std::function<void(double)> onScrollPositionChange;
    std::function<void()> onScrollTargetApplied;

    bool operator==(const KnowledgeReadingTextView& other) const
    {
        return attributedString == other.attributedString && scrollToRange == other.scrollToRange
            && animateScroll == other.animateScroll && scrollRestoreNonce == other.scrollRestoreNonce;
    }

    // The styled-text range of a block for an outline jump: clamped to the table's end, at least
    // one unit long; nothing for a block that starts outside the table or ends at 0.
    static std::optional<KnowledgeCharacterRange> attributedRange(const KnowledgeReadingBlock& block,
                                                                  const QList<qsizetype>& visibleToAttributed);
};

// Keeps a reader text view in step with successive values: the text is replaced only when its
// fingerprint changes, a target is scrolled to once per content, a restore nonce is applied once,
// and scroll positions are reported at most every 0.25 s with the last one on the trailing edge.
class KnowledgeReadingTextViewCoordinator : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kScrollReportIntervalMs = 250;

    explicit KnowledgeReadingTextViewCoordinator(QObject* parent = nullptr);

    // The text view, made once; the caller places and owns it (parented to `parent`).
    KnowledgeReaderTextView* makeView(const KnowledgeReadingTextView& value, QWidget* parent);
    void update(const KnowledgeReadingTextView& value);

    KnowledgeReaderTextView* textView() const { return m_textView; }
    // Covers the text, its length and the fonts, spacing and colours at the start and middle.
    static size_t contentFingerprint(const KnowledgeAttributedText& text);
    // Covers every find highlight; new highlights are redrawn without a new layout.
    static size_t highlightFingerprint(const KnowledgeAttributedText& text);
    int contentApplyCount() const { return m_contentApplyCount; }
    double lastReportedFraction() const { return m_lastReportedFraction; }
    double currentFraction() const;

private:
    bool applyContent(const KnowledgeAttributedText& text);
    // Adds what follows the shown text's last paragraph when the rest is unchanged.
    bool appendContent(const KnowledgeAttributedText& text);
    void insertContent(const KnowledgeAttributedText& text, qsizetype from);
    static bool sameStylesBefore(const KnowledgeAttributedText& shown, const KnowledgeAttributedText& text,
                                 qsizetype keep);
    void applyHighlights(const KnowledgeAttributedText& text);
    void scrollToTarget(const KnowledgeCharacterRange& range);
    void reportScrollPosition();
    void restoreScrollFraction(double fraction);

    QPointer<KnowledgeReaderTextView> m_textView;
    std::function<void(double)> m_onScrollPositionChange;
    double m_lastReportedFraction = 0;
    qint64 m_lastAppliedRestoreNonce = -1;
    bool m_isApplyingContent = false;
    std::optional<KnowledgeCharacterRange> m_lastScrolledRange;
    size_t m_lastContentFingerprint = 0;
    KnowledgeAttributedText m_appliedContent;
    bool m_hasContent = false;
    size_t m_lastHighlightFingerprint = 0;
    bool m_hasHighlights = false;
    QElapsedTimer m_sinceLastReport;
    QTimer m_trailingReport;
    int m_contentApplyCount = 0;
};
