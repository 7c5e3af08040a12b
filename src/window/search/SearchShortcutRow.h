#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>

// A row of the search sheet's saved or recent block: a symbol, a one-line title and, for a saved
// search, a one-line detail below it in the caption-2 font. The whole row is one plain button.
class SearchShortcutRow : public QAbstractButton
{
    Q_OBJECT
public:
    SearchShortcutRow(const QString& symbol, const QString& title, const QString& detail, QWidget* parent = nullptr);

    QString symbol() const { return m_symbol; }
    QString title() const { return m_title; }
    QString detail() const { return m_detail; }
    void setColors(const QColor& primary, const QColor& tertiary);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    QString m_title;
    QString m_detail;
    QColor m_primary;
    QColor m_tertiary;
};
