#pragma once

#include <QColor>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QTextDocument;
class QWidget;
class SelectableTextHost;

// What a selectable message text shows and how it reacts: applied to a SelectableTextHost
// when it is made and again on every update.
struct SelectableNSTextView
{
    std::shared_ptr<QTextDocument> attributedString;
    QColor linkColor;
    std::function<void()> onEditRequested;            // adds "Edit" to the context menu
    std::function<bool(const QUrl&)> onLinkTap;        // true: the click was handled
    std::function<void(bool)> onHoverChange;           // pointer entered (true) or left (false)
    std::optional<qreal> measurementWidth;

    SelectableTextHost* create(QWidget* parent = nullptr) const;
    // Replaces the text only when it is another document, so a selection survives updates.
    void apply(SelectableTextHost& host) const;
};
