#pragma once

#include <QList>
#include <QPlainTextEdit>
#include <QUrl>

#include <functional>

#include "text/FieldTextCopy.h"

// The quick panel's message field: plain text, Return sends and Shift+Return breaks the line,
// and files or images dropped on it or pasted into it become pending attachments instead of text.
class QuickPanelComposerTextView : public QPlainTextEdit
{
    Q_OBJECT
public:
    static inline const QString pastePrefix = QStringLiteral("kavo_quick_paste");

    explicit QuickPanelComposerTextView(QWidget* parent = nullptr);

    std::function<void()> onEnterSend;
    // Files dropped or pasted; `written` is true for files the field itself wrote (pasted images).
    std::function<void(const QList<QUrl>& urls, bool written)> onAttachFileURLs;

    // Shows `text` unless the field has the focus and `text` only lags behind (or runs ahead of)
    // what was typed at the end, which keeps fast typing from losing characters.
    void applyBoundText(const QString& text);
    // What toPlainText() gives, copied out once per change.
    const QString& text() const { return m_text.of(this); }

    QSize sizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool attachFrom(const QMimeData& source, bool preferText);

    FieldTextCopy m_text;
};
