#pragma once

#include <QWidget>

#include <optional>

class QLabel;
class QTextEdit;
class QToolButton;

// Whether a tool call's arguments are a shell command, which shows as its approval shows it.
bool isShellCommandTool(const std::optional<QString>& toolName);

// The small "Arguments" disclosure of a tool call: a chevron button that opens the argument
// summary (monospaced, selectable) on a faint rounded plate. A summary shows at most six lines,
// its controls and direction characters by their code; a shell command shows whole, wrapped, as
// its approval shows it.
class ArgsDisclosure : public QWidget
{
    Q_OBJECT
public:
    enum class Shows { arguments, command };

    explicit ArgsDisclosure(QWidget* parent = nullptr);

    void setArgs(const QString& args, Shows shows = Shows::arguments);
    QString args() const { return m_args; }
    Shows shows() const { return m_shows; }
    // What the open disclosure reads.
    QString shownText() const;
    void setExpanded(bool expanded, bool animated = false);
    bool isExpanded() const { return m_expanded; }

    QToolButton* button() const { return m_button; }
    QLabel* argsLabel() const { return m_text; }
    // The plate a shell command shows on; none until a command was set.
    QTextEdit* commandView() const { return m_command; }

    static constexpr int kMaxLines = 6;

signals:
    void expandedChanged(bool expanded);

private:
    void restyle();
    QWidget* shownPlate() const;
    QTextEdit* commandPlate();

    QString m_args;
    Shows m_shows = Shows::arguments;
    bool m_expanded = false;
    QToolButton* m_button;
    QLabel* m_text;
    QTextEdit* m_command = nullptr;
};
