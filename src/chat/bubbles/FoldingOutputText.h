#pragma once

#include <QStringList>
#include <QWidget>

class QLabel;
class QToolButton;

// Tool output that folds: more than six lines or more than 480 characters count as long and
// show the first six lines (at most six display lines) with "Show more (N lines)" until opened.
// The open state belongs to the preview that shows it.
class FoldingOutputText : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxLines = 6;
    static constexpr int kMaxCharacters = 480;

    explicit FoldingOutputText(QWidget* parent = nullptr);

    void setText(const QString& text);
    void setExpanded(bool expanded);
    bool isExpanded() const { return m_expanded; }

    // Lines split at "\n", empty ones kept.
    static QStringList lines(const QString& text);
    static bool isLong(const QString& text);
    static QString shownText(const QString& text, bool expanded);
    static QString buttonTitle(const QString& text, bool expanded);

    QLabel* textLabel() const { return m_label; }
    QToolButton* button() const { return m_button; }

signals:
    void toggleRequested();

private:
    void refresh();

    QString m_text;
    bool m_expanded = false;
    QLabel* m_label;
    QToolButton* m_button;
};
