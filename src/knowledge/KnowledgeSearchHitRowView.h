#pragma once

#include "knowledge/KnowledgeUnifiedSearchHitRow.h"

#include "design/KavoTheme.h"

#include <QString>
#include <QStyledItemDelegate>
#include <QWidget>

#include <optional>

class ElidedLabel;
class QLabel;

namespace KnowledgeSearchHitRowRules {
// "p. N" for a page of 1 or more; nothing otherwise.
std::optional<QString> pageText(const KnowledgeUnifiedSearchHitRow& hit);
// "Result in <place>, <title>[, page N][: <snippet>]".
QString accessibilityLabel(const KnowledgeUnifiedSearchHitRow& hit);
} // namespace KnowledgeSearchHitRowRules

// One row of the library's search results: the document's title, its folder (only while the
// whole library is searched), up to two lines of the passage found, and the page it is on.
class KnowledgeSearchHitRowView : public QWidget
{
    Q_OBJECT
public:
    KnowledgeSearchHitRowView(const KnowledgeUnifiedSearchHitRow& hit, bool showsFolder, QWidget* parent = nullptr);

    const KnowledgeUnifiedSearchHitRow& hit() const { return m_hit; }
    QLabel* snippetLabel() const { return m_snippet; }
    QLabel* pageLabel() const { return m_page; }
    QLabel* folderLabel() const { return m_folder; }
    void setTheme(const KavoTheme& theme);
    // The row's height: its lines at their fonts, whatever the width.
    int rowHeight() const;

    static constexpr int kSnippetLines = 2;

private:
    KnowledgeUnifiedSearchHitRow m_hit;
    ElidedLabel* m_title = nullptr;
    QLabel* m_folder = nullptr;
    QLabel* m_snippet = nullptr;
    QLabel* m_page = nullptr;
};

// The list cells under the rows: the chosen hit lightly filled with the accent (the rows' own
// texts stay readable on it), and the hit the keys stand on ringed in the ink, as a keyboard
// focus ring is (none while the list's focus came by a click). The style's own focus frame is
// too faint to find in the dark look.
class KnowledgeSearchHitRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void setTheme(const KavoTheme& theme) { m_theme = theme; }
    void setFocusByKeys(bool byKeys) { m_focusByKeys = byKeys; }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    KavoTheme m_theme = KavoTheme::standard();
    bool m_focusByKeys = true;
};
