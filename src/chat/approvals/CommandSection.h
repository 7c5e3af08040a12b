#pragma once

#include "chat/approvals/ShownCommand.h"

#include <QString>
#include <QWidget>

class CommandLinesView;
class QLabel;
class QPushButton;

// A command under its heading in an approval: how long it is and how many lines it has, a
// button that brings its end into view, and its lines (CommandLinesView).
class CommandSection : public QWidget
{
    Q_OBJECT
public:
    CommandSection(const QString& heading, const QString& command, const QList<CommandSecret>& secrets,
                   QWidget* parent = nullptr);

    CommandLinesView* lines() const { return m_lines; }
    QLabel* sizeLabel() const { return m_size; }
    QPushButton* showEndButton() const { return m_showEnd; }

signals:
    // The command's end was brought into view (a scroll area holding the section follows it).
    void endShown(QWidget* end);

private:
    CommandLinesView* m_lines = nullptr;
    QLabel* m_size = nullptr;
    QPushButton* m_showEnd = nullptr;
};
