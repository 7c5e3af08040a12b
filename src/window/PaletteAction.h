#pragma once

#include "app/Conversation.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <variant>

// One action of the command palette. Only the title and the keywords are searched.
struct PaletteAction
{
    QString id;
    QString title;
    std::optional<QString> subtitle;
    QString symbolName;
    QStringList keywords;
    std::optional<QString> shortcutHint; // display text only
    std::function<void()> run;
};

// One candidate row of the palette: an action or a conversation.
struct PaletteItem
{
    std::variant<PaletteAction, Conversation> payload;

    bool isAction() const { return std::holds_alternative<PaletteAction>(payload); }
    const PaletteAction* action() const { return std::get_if<PaletteAction>(&payload); }
    const Conversation* conversation() const { return std::get_if<Conversation>(&payload); }

    // "action:<id>" or "convo:<thread id>".
    QString id() const;
    // What the row shows. A conversation's subtitle is its creation date as the conversation
    // list words it at `now` (the stored text when it is not a date).
    QString title() const;
    std::optional<QString> subtitle(const QDateTime& now = QDateTime::currentDateTime()) const;
    QString symbolName() const;
    QString badge() const;
    std::optional<QString> shortcutHint() const;
};
