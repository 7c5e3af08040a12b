#pragma once

#include "knowledge/KnowledgeReadingBuildResult.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTextEdit>
#include <QTimer>

#include <functional>
#include <limits>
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

// Keeps the end of a reader text out of layout and lays it in a few paragraphs per event-loop
// turn, so a long chunk appended below the view costs its turn only what comes into sight.
// Waiting paragraphs are hidden blocks: the text, its positions and selections are all there.
class KnowledgeReaderPendingLayout : public QObject
{
    Q_OBJECT
public:
    // Characters laid in per later turn, about a millisecond and a half of shaping.
    static constexpr qsizetype kStepCharacters = 4000;

    explicit KnowledgeReaderPendingLayout(QTextEdit* view, QObject* parent = nullptr);

    // Hides the paragraphs from `position` to the end; call inside the edit block that inserts
    // them, so the layout never sees them. The rest follows on later turns.
    void deferFrom(qsizetype position);
    // Lays in what the viewport shows now, and what it will show after a scroll.
    void layInSight();
    // Lays in every paragraph up to the one holding `position`.
    void layInThrough(qsizetype position);
    void layInAll() { layInThrough(std::numeric_limits<qsizetype>::max()); }
    // Forgets the waiting paragraphs of a text that is replaced as a whole.
    void reset();
    // Where the waiting paragraphs start, or nothing when all are laid out.
    std::optional<qsizetype> pendingFrom() const;
    qsizetype pendingLength() const;

signals:
    // Some paragraphs were laid in on a later turn.
    void laidIn();

private:
    void layInStep();
    // Shows the waiting paragraphs that start before `end` and lays them out in one change.
    void showBefore(qsizetype end);
    double laidHeight() const;

    QPointer<QTextEdit> m_view;
    qsizetype m_pendingFrom = -1;
    QTimer m_step;
};

// What the reader shows: the built text, the find matches to mark, a target to bring into view
// and a saved position to restore. Equal values cause no update; the fraction and the
// callbacks take no part in that.
struct KnowledgeReadingTextView
{
    KnowledgeAttributedText attributedString;
    // When set, names `attributedString`: values with equal stamps hold equal texts, and a text
    // that grew under the same identity is laid out only past the settled part.
    std::optional<KnowledgeStyledTextStamp> contentStamp;
    // Find matches as styled-text ranges in text order, and the active one. Highlights inside
    // `attributedString` are marked too.
    QList<KnowledgeCharacterRange> findMarks;
    std::optional<qsizetype> activeFindMark;
    std::optional<KnowledgeCharacterRange> scrollToRange; // of the styled text
    bool animateScroll = false;
    qint64 scrollRestoreNonce = 0;
    double scrollRestoreFraction = 0;
    std::function<void(double)> onScrollPositionChange;
    std::function<void()> onScrollTargetApplied;

    bool operator==(const KnowledgeReadingTextView& other) const
    {
        const bool sameText = contentStamp && other.contentStamp ? *contentStamp == *other.contentStamp
                                                                 : !contentStamp && !other.contentStamp
                                                                       && attributedString == other.attributedString;
        return sameText && findMarks == other.findMarks && activeFindMark == other.activeFindMark
            && scrollToRange == other.scrollToRange && animateScroll == other.animateScroll
            && scrollRestoreNonce == other.scrollRestoreNonce;
    }

    // The styled-text range of a block for an outline jump: clamped to the table's end, at least
    // one unit long; nothing for a block that starts outside the table or ends at 0.
    static std::optional<KnowledgeCharacterRange> attributedRange(const KnowledgeReadingBlock& block,
                                                                  const QList<qsizetype>& visibleToAttributed);
};

// Keeps a reader text view in step with successive values: the text is replaced only when its
// stamp or fingerprint changes, find marks are drawn only for the matches in and near sight, a
// target is scrolled to once per content, a restore nonce is applied once, and scroll positions
// are reported at most every 0.25 s with the last one on the trailing edge.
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
    int contentApplyCount() const { return m_contentApplyCount; }
    // The characters the last content change laid into the view: a text that grew under its
    // stamp lays in only what follows its settled part.
    qsizetype lastLaidInLength() const { return m_lastLaidInLength; }
    // The find matches marked, of which those in and near sight are drawn as selections.
    qsizetype findMarkCount() const { return m_marks.size(); }
    double lastReportedFraction() const { return m_lastReportedFraction; }
    // The characters at the text's end not laid out yet; they follow over later turns.
    qsizetype pendingLayoutLength() const { return m_pendingLayout ? m_pendingLayout->pendingLength() : 0; }
    double currentFraction() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool applyValueContent(const KnowledgeReadingTextView& value);
    bool applyContent(const KnowledgeAttributedText& text);
    bool applyStampedContent(const KnowledgeAttributedText& text, const KnowledgeStyledTextStamp& stamp);
    // Lays in again what follows the settled part of the shown text.
    bool appendAfterSettled(const KnowledgeAttributedText& text, qsizetype settled);
    // Adds what follows the shown text's last paragraph when the rest is unchanged.
    bool appendContent(const KnowledgeAttributedText& text);
    // Lays out what is in sight after a change; a grown text is shown at the reader's `place`.
    void layInSightKeepingPlace(bool grown, int place);
    // With `deferLayout`, what falls below the view is laid out over later turns.
    void insertContent(const KnowledgeAttributedText& text, qsizetype from, bool deferLayout);
    static bool sameStylesBefore(const KnowledgeAttributedText& shown, const KnowledgeAttributedText& text,
                                 qsizetype keep);
    // Takes the value's marks; draws them again when they or the text changed.
    void setMarks(const KnowledgeReadingTextView& value, bool contentChanged);
    // Sets the selections of the marks in and near sight; `force` after the marks or text change.
    void markVisibleMatches(bool force);
    void scrollToTarget(const KnowledgeCharacterRange& range);
    void reportScrollPosition();
    void restoreScrollFraction(double fraction);

    QPointer<KnowledgeReaderTextView> m_textView;
    KnowledgeReaderPendingLayout* m_pendingLayout = nullptr;
    std::function<void(double)> m_onScrollPositionChange;
    double m_lastReportedFraction = 0;
    qint64 m_lastAppliedRestoreNonce = -1;
    bool m_isApplyingContent = false;
    // The last update replaced the text as a whole, rather than growing or keeping it.
    bool m_replacedWhole = false;
    std::optional<KnowledgeCharacterRange> m_lastScrolledRange;
    size_t m_lastContentFingerprint = 0;
    KnowledgeAttributedText m_appliedContent;
    std::optional<KnowledgeStyledTextStamp> m_appliedStamp;
    bool m_hasContent = false;
    QList<KnowledgeCharacterRange> m_marks;
    std::optional<qsizetype> m_activeMark;
    // The marks drawn as selections: [first, end) of m_marks.
    qsizetype m_markedFirst = 0;
    qsizetype m_markedEnd = 0;
    QElapsedTimer m_sinceLastReport;
    QTimer m_trailingReport;
    int m_contentApplyCount = 0;
    qsizetype m_lastLaidInLength = 0;
};
