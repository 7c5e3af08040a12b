#pragma once

#include "results/DisplayWindowItem.h"

#include <QWidget>

class BackendEndpoint;
class QStackedLayout;
class ResultsRenderModel;

// The viewer of one deliverable, for the Results column and the display window: inline
// Markdown and text, loaded images, text, Markdown and PDF, and the unavailable panel. Pages,
// embeds and videos show their source as text until their own views take the place.
class ResultsRenderView : public QWidget
{
    Q_OBJECT
public:
    explicit ResultsRenderView(QWidget* parent = nullptr);

    void setBackend(BackendEndpoint* backend);
    // Shows the item; a new id drops what was loaded for the previous one and loads again.
    void setItem(const DisplayWindowItem& item);
    ResultsRenderModel* model() const { return m_model; }
    // The object name of the view on screen ("ResultsRenderMarkdown", "ResultsRenderError", ...).
    QString shownViewName() const;

private:
    void rebuild();
    QWidget* buildContent();
    QWidget* scrolled(QWidget* body);
    QWidget* textBody(const QString& text);
    QWidget* markdownBody(const QString& markdown);
    QWidget* messageView(const QString& text, const QString& name);
    QWidget* unavailablePanel();

    ResultsRenderModel* m_model;
    QStackedLayout* m_stack;
    QWidget* m_shown = nullptr;
};
