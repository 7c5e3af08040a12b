#pragma once

#include "app/DisplayWindowItem.h"

#include <QStringList>
#include <QUuid>
#include <QWidget>

#include <optional>
#include <utility>

class BackendEndpoint;
class QStackedLayout;
class ResultsRenderModel;

// The viewer of one deliverable, for the Results column and the display window: inline
// Markdown and text, loaded images, text, Markdown and PDF, HTML pages and video embeds in the
// web view (when the application registered one), videos, previews of local files, and the
// unavailable panel. Pages, videos and file previews stay in place while the same item is shown.
class ResultsRenderView : public QWidget
{
    Q_OBJECT
public:
    explicit ResultsRenderView(QWidget* parent = nullptr);

    void setBackend(BackendEndpoint* backend);
    // Shows the item; a new id drops what was loaded for the previous one and loads again.
    void setItem(const DisplayWindowItem& item);
    ResultsRenderModel* model() const { return m_model; }
    // Markdown cut at blank lines outside fenced code into pieces of about `target` characters
    // (a block longer than that stays whole), so a long document shows its start at once and
    // the rest follows piece by piece.
    static QStringList markdownPieces(const QString& markdown, qsizetype target);
    static constexpr qsizetype markdownPieceTarget = 8000;

    // The object name of the view on screen ("ResultsRenderMarkdown", "ResultsRenderError", ...).
    QString shownViewName() const;

private:
    void rebuild();
    // Keeps the page, video or file preview on screen when it still shows this item.
    bool updateLiveView();
    static bool isLiveContentKind(int content);
    QWidget* buildContent();
    QWidget* webView(int kind, const QUrl& url);
    QWidget* scrolled(QWidget* body);
    QWidget* textBody(const QString& text);
    QWidget* markdownBody(const QString& markdown);
    QWidget* messageView(const QString& text, const QString& name);
    QWidget* unavailablePanel();

    ResultsRenderModel* m_model;
    QStackedLayout* m_stack;
    QWidget* m_shown = nullptr;
    // What the live view on screen shows (pages, videos, file previews), else nothing.
    std::optional<std::pair<int, QUuid>> m_liveKey;
};
