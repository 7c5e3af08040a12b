#pragma once

#include <QString>

#include <optional>

// The plain text a dragged sidebar row carries: "kavo-thread:" + thread id or "kavo-folder:" +
// folder id, the id unescaped and unterminated.
struct SidebarDragPayload
{
    enum class Kind { thread, folder };

    static constexpr char kThreadPrefix[] = "kavo-thread:";
    static constexpr char kFolderPrefix[] = "kavo-folder:";

    Kind kind = Kind::thread;
    QString id;

    static QString threadText(const QString& threadID);
    static QString folderText(const QString& folderID);

    // The kind comes from the exact, case-sensitive prefix of the untrimmed text; the id is the
    // rest trimmed of white space and line breaks. Nothing for another text or an empty id.
    static std::optional<SidebarDragPayload> parse(const QString& text);

    bool operator==(const SidebarDragPayload&) const = default;
};
