#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

// The small "Arguments" disclosure of a tool call: a chevron button that opens the argument
// summary (monospaced, selectable, at most six lines) on a faint rounded plate.
class ArgsDisclosure : public QWidget
{
    Q_OBJECT
public:
    explicit ArgsDisclosure(QWidget* parent = nullptr);

    void setArgs(const QString& args);
    QString args() const { return m_args; }
    void setExpanded(bool expanded, bool animated = false);
    bool isExpanded() const { return m_expanded; }

    QToolButton* button() const { return m_button; }
    QLabel* argsLabel() const { return m_text; }

    static constexpr int kMaxLines = 6;

signals:
    void expandedChanged(bool expanded);

private:
    void restyle();

    QString m_args;
    bool m_expanded = false;
    QToolButton* m_button;
    QLabel* m_text;
};
