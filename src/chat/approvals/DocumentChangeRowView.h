#pragma once

#include "chat/approvals/DocumentChangeRow.h"

#include <QList>
#include <QUrl>
#include <QWidget>

#include <functional>

// One document a request would rewrite: its name, the number of edits, an excerpt of old → new
// text and a "Preview" button for the staged version.
class DocumentChangeRowView : public QWidget
{
    Q_OBJECT
public:
    using PreviewHandler = std::function<void(const QList<QUrl>&)>;

    // `preview` shows files in the quick-look panel; without it the button is not offered.
    explicit DocumentChangeRowView(const DocumentChangeRow& row, PreviewHandler preview = {}, QWidget* parent = nullptr);

    const DocumentChangeRow& row() const { return m_row; }

    // "1 change", "N changes", or empty below 1.
    static QString editCountText(qint64 count);
    // Whether a staged path lies inside the application's home data folder (~/.kavo).
    static bool isPreviewablePath(const QString& stagedPath);

    // The "Preview" action: checks the path again and hands its file URL to the handler.
    void preview();

private:
    DocumentChangeRow m_row;
    PreviewHandler m_preview;
};
