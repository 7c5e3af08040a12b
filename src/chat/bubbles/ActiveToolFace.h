#pragma once

#include "chat/bubbles/WorkPanelToolItem.h"

#include <QFont>
#include <QWidget>

#include <functional>
#include <optional>

class ArgsDisclosure;
class QLabel;
class SymbolPulseView;
class VerbSheenText;
class WorkingGlint;

// The symbol of a tool's kind, from substrings of its lower-cased name, first match wins.
QString toolKindSymbol(const std::optional<QString>& toolName);

// The large row of a work panel's featured tool: kind icon (pulsing while it runs), the title
// with the working sheen, the detail line, the arguments while running, and once finished a
// "Show output" row; the whole face toggles the output when the panel gives it a toggle, and is
// then a Tab stop that Space or Return presses.
// A glint moves over the face while the tool runs.
class ActiveToolFace : public QWidget
{
    Q_OBJECT
public:
    explicit ActiveToolFace(QWidget* parent = nullptr);

    // Everything at once, so one update shows one consistent state.
    void setState(const WorkPanelToolItem& item, int handoffBeat, bool detailExpanded,
                  std::function<void()> onToggleDetail);

    const std::optional<WorkPanelToolItem>& item() const { return m_item; }
    QString iconSymbol() const;
    QColor iconColor() const;
    QString titleText() const;
    bool hasToggle() const { return bool(m_onToggleDetail); }
    QString accessibilityHint() const;

    // The detail line: a shell command made safe to read, as its question shows it.
    static QString shownDetail(const ChatMessage& message);
    // A shown command's line cut to `width`: whole marks and each character with its code kept
    // or left out together, so a count is never cut short, and a plain "…" at the end, which a
    // command's own "…" never passes for (that shows with its code).
    static QString shortenedCommandLine(const QString& shown, const QFont& font, int width);
    static QString accessibilityLabel(const WorkPanelToolItem& item);

    SymbolPulseView* icon() const { return m_icon; }
    VerbSheenText* title() const { return m_title; }
    VerbSheenText* detailLine() const { return m_detail; }
    ArgsDisclosure* argsDisclosure() const { return m_args; }
    QWidget* outputRow() const { return m_outputRow; }
    QLabel* outputLabel() const { return m_outputText; }
    WorkingGlint* glint() const { return m_glint; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void restyle();
    void toggleDetail();

    std::optional<WorkPanelToolItem> m_item;
    int m_handoffBeat = 0;
    bool m_detailExpanded = false;
    std::function<void()> m_onToggleDetail;
    bool m_heardAsButton = false;
    QColor m_fill;

    SymbolPulseView* m_icon;
    VerbSheenText* m_title;
    VerbSheenText* m_detail;
    ArgsDisclosure* m_args;
    QWidget* m_outputRow;
    QLabel* m_outputChevron;
    QLabel* m_outputText;
    WorkingGlint* m_glint;
};
