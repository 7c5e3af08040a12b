#pragma once

#include <QPointer>
#include <QWidget>

class OptionalToolsModel;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The optional tools step of the advanced path: choose tools, then follow their installation
// with Skip and Retry per row. Shows an OptionalToolsModel and forwards the user's actions.
class Screen2OptionalTools : public QWidget
{
    Q_OBJECT
public:
    explicit Screen2OptionalTools(OptionalToolsModel* model, QWidget* parent = nullptr);

    QPushButton* primaryButton() const { return m_primary; }
    QPushButton* skipAllButton() const { return m_skipAll; }
    QLabel* banner() const { return m_banner; }
    // The row of a tool (object name "OptionalToolRow-<id>").
    QWidget* rowFor(const QString& id) const;

private:
    void render();
    // Up and Down among the rows while choosing.
    void moveFocusFrom(QWidget* row, int direction);

    QPointer<OptionalToolsModel> m_model;
    QLabel* m_title;
    QLabel* m_subtitle;
    QLabel* m_banner;
    QWidget* m_rows;
    QVBoxLayout* m_rowsLayout;
    QPushButton* m_skipAll;
    QPushButton* m_primary;
};
