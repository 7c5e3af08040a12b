#pragma once

#include "app/PreferencesPane.h"

#include <QMargins>
#include <QString>

#include <optional>

class PreferencesPage;
class QScrollArea;
class QVBoxLayout;
class QWidget;

// How a page lays out its column; the defaults are those of most panes.
struct PreferencesPageOptions
{
    // Between the column's rows; -1: the style's.
    int spacing = 14;
    // Around the column; none: the style's.
    std::optional<QMargins> margins;
    // Around the title and the scroll area; none: the style's.
    std::optional<QMargins> pageMargins;
    // Off for a page that heads its column itself, its title scrolling with its rows
    // (Diagnostics: its title beside its Run button).
    bool showsTitle = true;
    // Lets tests find the scroll area.
    QString scrollObjectName;
};

// A settings pane laid out as a page: its title (unless it heads its column itself), then a
// frameless scroll area taking the rest of its height. The pane fills `column`, parenting its widgets to `content`, and ends it with
// a stretch of its own when its rows should stay at the top.
struct PreferencesPageFrame
{
    QScrollArea* scroll = nullptr;
    QWidget* content = nullptr;
    QVBoxLayout* column = nullptr;
};

// `pane` must not have a layout yet; the page's layout becomes its own.
PreferencesPageFrame makePreferencesPageFrame(QWidget* pane, PreferencesPane page, const PreferencesPageOptions& options = {});
// The page of `page`'s own pane.
PreferencesPageFrame makePreferencesPageFrame(PreferencesPage* page, const PreferencesPageOptions& options = {});
