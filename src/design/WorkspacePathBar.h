#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;
class UserDefaults;

// A thin bar over the chat showing the chosen workspace folder, with a menu to choose another,
// show it in the file manager, copy its path or clear it. Bound to "kavo_workspace_path_v1";
// shown only while a path is stored.
class WorkspacePathBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr const char* pathKey = "kavo_workspace_path_v1";
    static constexpr const char* bookmarkKey = "kavo_workspace_bookmark_v1";

    explicit WorkspacePathBar(UserDefaults& defaults, QWidget* parent = nullptr);

    // The shown form: the home folder as "~", and from four "/"-separated parts on, "…/" and
    // the last two parts.
    static QString abbreviatedPath(const QString& path, const QString& homePath);

    QString workspacePath() const;

    void revealInFinder();
    void chooseWorkspace();
    void copyPath();
    void clearWorkspace();

    // Replaces the folder panel (tests): returns the chosen folder, empty when cancelled.
    void setFolderChooser(std::function<QString(QWidget*)> chooser) { m_chooseFolder = std::move(chooser); }

    QToolButton* pathButton() const { return m_pathButton; }
    QToolButton* menuButton() const { return m_menuButton; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void applyLook();

    UserDefaults& m_defaults;
    QLabel* m_glyph;
    QToolButton* m_pathButton;
    QToolButton* m_menuButton;
    std::function<QString(QWidget*)> m_chooseFolder;
    bool m_lookApplied = false;
};
