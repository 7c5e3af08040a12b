#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class BubbleTextView;
class QTextDocument;
class TextDocumentMirror;

// Holds the selectable text of a message and measures it: the shown document is shared (a
// rendering cache or a streaming renderer may own it); sizes for other widths come from
// private copies kept in step with it, so measuring never disturbs the shown layout and a
// growing reply is measured again only where it grew.
class SelectableTextHost : public QWidget
{
    Q_OBJECT
public:
    explicit SelectableTextHost(QWidget* parent = nullptr);
    ~SelectableTextHost() override;

    BubbleTextView* textView() const { return m_textView; }
    const std::shared_ptr<QTextDocument>& document() const { return m_document; }

    // Shows `document` unless it already shows it (then the selection stays).
    void setDocument(std::shared_ptr<QTextDocument> document);
    void setLinkColor(const QColor& color);

    std::function<void(bool)> onHoverChange;
    std::optional<qreal> measurementWidth;

    // The size the text needs: at `measurementWidth`, else at `proposedWidth`; no width (or
    // an infinite one) means unlimited, a width of 0 or less means 360. Rounded up to whole points.
    QSize sizeThatFits(std::optional<qreal> proposedWidth) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void documentChanged();
    // `layoutWidth` below 0: unlimited.
    QSize measure(qreal layoutWidth) const;
    int measureHeight(qreal layoutWidth) const;
    static QSize measuredSize(QTextDocument& measured, qreal layoutWidth);
    QTextDocument* documentAt(qreal layoutWidth) const;

    BubbleTextView* m_textView;
    std::shared_ptr<QTextDocument> m_document;
    // Declared after the document they copy, so they go first.
    mutable std::vector<std::unique_ptr<TextDocumentMirror>> m_mirrors;
    mutable std::optional<std::pair<qreal, QSize>> m_lastMeasure;
    QMetaObject::Connection m_contentsConnection;
    QMetaObject::Connection m_changeConnection;
    qsizetype m_charactersChanged = 0;
};
