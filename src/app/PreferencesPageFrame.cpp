#include "app/PreferencesPageFrame.h"

#include "app/PreferencesPage.h"
#include "app/PrefsPaneHeader.h"

#include <QFrame>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

PreferencesPageFrame makePreferencesPageFrame(QWidget* pane, PreferencesPane page, const PreferencesPageOptions& options)
{
    auto* outer = new QVBoxLayout(pane);
    if (options.pageMargins)
        outer->setContentsMargins(*options.pageMargins);
    if (options.showsTitle)
        outer->addWidget(new PrefsPaneHeader(page.title(), pane));
    PreferencesPageFrame frame;
    frame.scroll = new QScrollArea(pane);
    frame.scroll->setObjectName(options.scrollObjectName);
    frame.scroll->setFrameShape(QFrame::NoFrame);
    frame.scroll->setWidgetResizable(true);
    // The page only scrolls: it draws no focus, so Tab goes straight to its controls, which the
    // scroll area brings into view as they take the focus.
    frame.scroll->setFocusPolicy(Qt::NoFocus);
    frame.content = new QWidget;
    // The column exists before the content goes into the scroll area, which sizes it by it.
    frame.column = new QVBoxLayout(frame.content);
    frame.column->setSpacing(options.spacing);
    if (options.margins)
        frame.column->setContentsMargins(*options.margins);
    frame.scroll->setWidget(frame.content);
    outer->addWidget(frame.scroll, 1);
    return frame;
}

PreferencesPageFrame makePreferencesPageFrame(PreferencesPage* page, const PreferencesPageOptions& options)
{
    return makePreferencesPageFrame(page, page->pane(), options);
}
