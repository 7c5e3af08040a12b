#pragma once

#include "vault/VaultNoteAttachmentInfo.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QMenu;
class QToolButton;
class QVBoxLayout;

// Words of a note body: maximal runs of characters that are neither white space nor line breaks.
qsizetype vaultBodyWordCount(const QString& text);

// The attachments the "Files" strip lists: not images, and not referenced by the body, in the
// note's order.
QList<VaultNoteAttachmentInfo> vaultStripAttachments(const QList<VaultNoteAttachmentInfo>& attachments,
                                                     const QString& body);

// The name a chip shows: the file name, else the first 8 characters of the id.
QString vaultAttachmentDisplayName(const VaultNoteAttachmentInfo& attachment);

// One attachment of the strip: icon, name, short id and a remove button. A click selects it;
// Space on the selected chip and its "Preview" menu item preview it.
class VaultAttachmentChip : public QWidget
{
    Q_OBJECT
public:
    struct Actions
    {
        std::function<void(const VaultNoteAttachmentInfo&)> onSelect;
        std::function<void(const VaultNoteAttachmentInfo&)> onPreview;
        std::function<void(const VaultNoteAttachmentInfo&)> onRemove;
    };

    VaultAttachmentChip(const VaultNoteAttachmentInfo& attachment, Actions actions, QWidget* parent = nullptr);

    const VaultNoteAttachmentInfo& attachment() const { return m_attachment; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    void setPreviewAvailable(bool available) { m_previewAvailable = available; }
    QString iconSymbol() const;
    QLabel* nameLabel() const { return m_name; }
    QLabel* shortIDLabel() const { return m_shortID; }
    QToolButton* removeButton() const { return m_remove; }
    // The context menu's items (for the right click and for tests).
    void fillContextMenu(QMenu* menu);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void applyTheme();

    VaultNoteAttachmentInfo m_attachment;
    Actions m_actions;
    bool m_selected = false;
    bool m_previewAvailable = true;
    QLabel* m_icon = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_shortID = nullptr;
    QToolButton* m_remove = nullptr;
};

// Under the note text: the "Files" strip of attachments the body does not show, and the footer
// with the drop hint, "Add from File Manager…", backlinks, word and character counts and the
// note's project. It keeps no state; the editor column hands in what to show.
class VaultAttachmentArea : public QWidget
{
    Q_OBJECT
public:
    struct Inputs
    {
        QList<VaultNoteAttachmentInfo> attachments;
        QString body;
        QStringList backlinks;
        QString projectName;
        std::optional<QString> selectedAttachmentID;
        bool hasBaseURL = false;
    };
    struct Actions
    {
        VaultAttachmentChip::Actions chip;
        std::function<void()> onAddFiles;
    };

    // How long body edits wait before the counts follow (counting a long note is not free).
    static constexpr int kStatsDelayMs = 150;

    explicit VaultAttachmentArea(Actions actions, QWidget* parent = nullptr);

    void setInputs(const Inputs& inputs);
    const Inputs& inputs() const { return m_inputs; }

    QWidget* strip() const { return m_strip; }
    const QList<VaultAttachmentChip*>& chips() const { return m_chips; }
    QToolButton* addMenuButton() const { return m_add; }
    QLabel* backlinksLabel() const { return m_backlinks; }
    QLabel* hintLabel() const { return m_hint; }
    // The paste hint has a line of its own above the counts (a narrow footer).
    bool hintStacked() const;
    QLabel* statsLabel() const { return m_stats; }
    QLabel* projectLabel() const { return m_project; }
    // Counts the body now instead of after the delay.
    void flushStats();
    // The strip's fill, chosen by the column for its layout and theme; none by default.
    void setStripBackground(const QColor& color);
    const QColor& stripBackground() const { return m_stripBackground; }

protected:
    bool event(QEvent* event) override;

private:
    void keepFooterClearOfInspector();
    void placeHint();
    void rebuildStrip();
    void updateFooter();
    void applyTheme();

    Actions m_actions;
    Inputs m_inputs;
    QList<VaultNoteAttachmentInfo> m_listed;
    QVBoxLayout* m_stripLayout = nullptr;
    QWidget* m_strip = nullptr;
    QLabel* m_stripTitle = nullptr;
    QList<VaultAttachmentChip*> m_chips;
    QWidget* m_footer = nullptr;
    QVBoxLayout* m_footerLines = nullptr;
    QHBoxLayout* m_footerRow = nullptr;
    QLabel* m_hint = nullptr;
    QToolButton* m_add = nullptr;
    QWidget* m_backlinksRow = nullptr;
    QLabel* m_backlinksIcon = nullptr;
    QLabel* m_backlinks = nullptr;
    QLabel* m_stats = nullptr;
    QWidget* m_projectRow = nullptr;
    QLabel* m_projectIcon = nullptr;
    QLabel* m_project = nullptr;
    QTimer m_statsTimer;
    QString m_countedBody;
    bool m_counted = false;
    QColor m_stripBackground;
};
