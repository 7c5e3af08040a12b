#pragma once

#include "activity/CaptureProject.h"
#include "activity/ProactiveInboxItem.h"
#include "vault/MarkdownFormatCommand.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class AccessibleAnnouncement;
class QToolButton;
class VaultReaderTypographyControls;

// The block at the top of the note editor column: the row with the Markdown source switch,
// typography, Discuss and Move and the two status texts, and below it, while a note is open
// outside Recently Deleted, the format bar that hands formatting commands to the editor.
class QBoxLayout;
class QResizeEvent;

class VaultEditorToolbar : public QWidget
{
    Q_OBJECT
public:
    using NoteAction = std::function<void(const ProactiveInboxItem&)>;

    // Rebuilt from these on every change, as the column and the session stand.
    struct Values
    {
        bool sourceLayout = false;
        bool showingRecentlyDeleted = false;
        std::optional<QString> uploadStatus;
        QString saveStatus;
        // The save status tells of a failed save (its reason, when known, in the upload status).
        bool saveFailed = false;
        std::optional<ProactiveInboxItem> openNote;
        QList<CaptureProject> projects;
        QString sourceSwitchHelp;
        std::function<void(bool source)> onLayoutChange;
        // The column's vaultFormatCommand, replaced by each new command.
        std::function<void(const MarkdownFormatCommand&)> onFormatCommand;
        NoteAction onDiscuss;
        std::function<void()> onOpenChat;
        std::function<void(const ProactiveInboxItem&, const CaptureProject&, const QString& folderPath)> onMove;
        NoteAction onUnfile;
        // Writes the session's selectedProjectID and selectedVaultFolderPath.
        std::function<void(const QString& projectID, const QString& folderPath)> onSelectProjectFolder;
    };

    explicit VaultEditorToolbar(QWidget* parent = nullptr);

    void setValues(Values values);
    const Values& values() const { return m_values; }

    // Hands one command with a fresh id to the editor.
    void sendFormatCommand(const MarkdownFormatAction& action);
    // The format bar's fill, chosen by the column for its layout and theme; none by default.
    void setFormatBarBackground(const QColor& color);
    const QColor& formatBarBackground() const { return m_formatBarBackground; }

    QCheckBox* sourceSwitch() const { return m_sourceSwitch; }
    VaultReaderTypographyControls* typographyControls() const { return m_typography; }
    QPushButton* discussButton() const { return m_discuss; }
    QToolButton* moveButton() const { return m_move; }
    QLabel* uploadStatusLabel() const { return m_uploadStatus; }
    QLabel* saveStatusLabel() const { return m_saveStatus; }
    QWidget* formatBar() const { return m_formatBar; }
    QToolButton* formatButton(MarkdownFormatAction::Kind kind) const;
    QToolButton* headingMenuButton() const { return m_heading; }

    // Whether the actions sit on a line of their own below the view switches, as they do when
    // one line would cut them.
    bool wrapsActions() const;
    // The status has a line of its own under Discuss and Move (a still narrower editor).
    bool stacksStatuses() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildFormatBar();
    void placeActionGroups();
    void fitSourceSwitch();
    void refresh();
    void restyle();
    void fillMoveMenu(QMenu* menu, const ProactiveInboxItem& note);
    // A failed save is heard once, as it fails; one that goes through lets the next be heard.
    void announceSaveFailure();

    Values m_values;
    QCheckBox* m_sourceSwitch = nullptr;
    VaultReaderTypographyControls* m_typography = nullptr;
    QPushButton* m_discuss = nullptr;
    QToolButton* m_move = nullptr;
    QLabel* m_uploadStatus = nullptr;
    QLabel* m_saveStatus = nullptr;
    QFrame* m_divider = nullptr;
    QBoxLayout* m_topRow = nullptr;
    QWidget* m_viewGroup = nullptr;
    QWidget* m_actionGroup = nullptr;
    QBoxLayout* m_actionRow = nullptr;
    QWidget* m_formatBar = nullptr;
    QList<std::pair<MarkdownFormatAction::Kind, QToolButton*>> m_formatButtons;
    QToolButton* m_heading = nullptr;
    QColor m_formatBarBackground;
    AccessibleAnnouncement* m_failureAnnouncement = nullptr;
    bool m_saveFailureHeard = false;
};
