#pragma once

#include <QList>
#include <QString>
#include <QTextEdit>
#include <QUrl>

#include <functional>

struct ComposerPasteboardAction;
class QMimeData;

// The composer's editable plain-text field. Besides typing it takes dropped and pasted files,
// images and links: files and images leave through onFileDrop, a web link turned into a link
// prompt leaves through onHTTPURLCapture. Other views ask isInsideComposer() to learn whether
// the composer holds keyboard focus.
class DropTextView : public QTextEdit
{
    Q_OBJECT
    // The field draws its own placeholder; under Qt's name of the property, the accessible name
    // falls back to it (design/AccessibleNameFallback.h).
    Q_PROPERTY(QString placeholderText READ placeholderString WRITE setPlaceholderString)
public:
    explicit DropTextView(QWidget* parent = nullptr);

    std::function<void(const QList<QUrl>&)> onFileDrop;
    std::function<void(const QUrl&)> onHTTPURLCapture;
    std::function<void(bool)> onFocusChange;
    bool imageAttachmentsBlocked = false;

    QString placeholderString() const { return m_placeholderString; }
    void setPlaceholderString(const QString& placeholder);
    // The field's width at which its placeholder shows whole.
    int widthShowingPlaceholder() const;

    // Captures the link into a blank composer, otherwise inserts it (without credentials) at the selection.
    void insertOrCaptureLink(const QUrl& link);
    // Tells the owner, then replaces the whole text by the link prompt (once).
    void captureLink(const QUrl& link);

    // Whether the Paste command applies now: editable, focused, and the clipboard holds something to take.
    bool canPasteNow() const;
    // True when the placeholder is drawn (the text is blank).
    bool showsPlaceholder() const;

    // True when `widget` is a DropTextView or lies inside one.
    static bool isInsideComposer(const QWidget* widget);
    // The composer's text inset: 4 horizontally, 13 vertically, around a 4-point line padding.
    static constexpr int kInsetHorizontal = 4;
    static constexpr int kInsetVertical = 13;
    static constexpr int kLinePadding = 4;
    // Wrapping at word boundaries costs, for each wrapped line, a scan to the end of a run that
    // offers no boundary: a text holding a run longer than this wraps anywhere instead, which is
    // where such a run breaks anyway.
    static constexpr int kLongestWordWrappedRun = 4096;
    // A paragraph up to this long keeps its shaped text between layouts: the cursor drawn at each
    // paint (and each blink) would otherwise analyse the whole paragraph again. Past it, the
    // memory that takes (some 40 bytes a character) outweighs the time.
    static constexpr int kLongestShapedParagraphKept = 256 * 1024;
    // Nor does any paragraph a change touches while the whole text is longer than this: a paste
    // of 5,000,000 characters would keep some 200 MB, and only the few paragraphs on screen are
    // drawn again.
    static constexpr int kLongestTextShapedKept = 1024 * 1024;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // Chooses the wrap mode before the changed text is laid out.
    void chooseWrapMode(int position, int added);
    // Has the paragraphs a change touched keep their shaped text, or let it go, by their length.
    void keepShapedParagraphs(int position, int added);
    void insertOrdinary(const QMimeData* source);
    void insertLinkAtSelection(const QUrl& link);
    void handFiles(const QList<QUrl>& files);
    void applyLinkOrFiles(const ComposerPasteboardAction& action);

    QString m_placeholderString = QStringLiteral("Type a message...");
    bool m_inOrdinaryDrop = false;
};
