#pragma once

#include "design/KavoTheme.h"

#include <QDateTime>
#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;
class QResizeEvent;

// The empty conversation's centre: a greeting for the time of day, a fixed subtitle, the
// composer the host passes in, and a row of suggestion chips that hand their text back.
class HeroComposerLayout : public QWidget
{
    Q_OBJECT
public:
    // `composer` is reparented into the layout.
    HeroComposerLayout(const QString& greeting, const QStringList& suggestions,
                       std::function<void(const QString&)> onSuggestion, QWidget* composer,
                       QWidget* parent = nullptr);

    // "Good morning" 5–11, "Good afternoon" 12–16, "Good evening" 17–21, "Still up?" 22–4.
    static QString heroGreeting(const QDateTime& date);
    static QString heroGreeting(int hour);

    QLabel* greetingLabel() const { return m_greeting; }
    QLabel* subtitleLabel() const { return m_subtitle; }
    QWidget* composer() const { return m_composer; }
    const QList<QAbstractButton*>& suggestionChips() const { return m_chips; }
    QWidget* suggestionRow() const { return m_suggestionRow; }

    void applyTheme(const KavoTheme& theme);
    // The width of the hero's right part a pane floating over it covers: the greeting, the
    // composer and the chips centre in the part left free.
    int coveredRight() const;
    void setCoveredRight(int width);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The prompt rows wrap: the row asks for the height its chips need at the hero's width.
    void fitSuggestionRow();

    QLabel* m_greeting = nullptr;
    QLabel* m_subtitle = nullptr;
    QWidget* m_heading = nullptr;
    QWidget* m_composer = nullptr;
    QWidget* m_suggestionRow = nullptr;
    QList<QAbstractButton*> m_chips;
};
