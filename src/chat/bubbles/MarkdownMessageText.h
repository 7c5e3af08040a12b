#pragma once

#include "design/KavoTheme.h"
#include "text/MarkdownRenderer.h"
#include "text/MarkdownTypeScale.h"

#include <QColor>
#include <QString>
#include <QTextDocumentFragment>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class MarkdownRenderCache;
class SelectableTextHost;

// The text of a chat message inside its bubble: the message's pre-rendered content recoloured
// for the bubble, or its Markdown rendered (through a cache when one is given), scaled to the
// reader's type scale and shown as selectable text.
class MarkdownMessageText : public QWidget
{
    Q_OBJECT
public:
    struct Content
    {
        QString markdown;
        QColor textColor;
        bool isStreaming = false; // what is shown does not depend on it
        std::optional<qreal> maxWidth;
        std::optional<QTextDocumentFragment> renderedContent;
        QColor linkColor;
        MarkdownTypeScale typeScale;
        // With a cache, renderings are kept per message (the id) and a streaming message
        // re-renders only its changed tail.
        MarkdownRenderCache* cache = nullptr;
        QUuid messageID;
    };

    explicit MarkdownMessageText(QWidget* parent = nullptr);

    void setContent(const Content& content);
    const Content& content() const { return m_content; }
    SelectableTextHost* host() const { return m_host; }

    std::function<void()> onEditRequested;
    std::function<bool(const QUrl&)> onLinkTap;
    std::function<void(bool)> onHoverChange;

    // The text shown for `content`.
    static std::shared_ptr<QTextDocument> displayText(const Content& content);
    // Whether that is the pre-rendered content rather than the Markdown.
    static bool showsRenderedContent(const Content& content);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void apply();
    void scheduleCatchUp();

    Content m_content;
    SelectableTextHost* m_host;
    bool m_catchUpScheduled = false;
    bool m_catchUpWaits = false; // for the window to show
};

// Gives rendered text the colours of the bubble that shows it, in place: links take
// `linkColor`, code keeps its background as `code` with `text` as its colour, other runs take
// `text` keeping the dimming (alpha between 0 and 0.99) they had; struck runs get `text` as
// strikethrough colour with their old alpha (0.3 when they had none).
void recolorRenderedText(QTextDocument& document, const QColor& text, const QColor& linkColor, const QColor& code);
