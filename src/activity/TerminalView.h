#pragma once

#include <QList>
#include <QPointer>
#include <QSize>
#include <QWidget>

class QBoxLayout;
class QCheckBox;
class QLineEdit;
class QMessageBox;
class QPlainTextEdit;
class QPropertyAnimation;
class QToolButton;
class QLabel;
class TerminalState;

// The agent's terminal output held by a TerminalState: a toolbar (filter, auto-scroll, Copy,
// Export, Clear) over selectable monospaced lines. It neither starts nor stops the stream.
class TerminalView : public QWidget
{
    Q_OBJECT
public:
    explicit TerminalView(TerminalState* state, QWidget* parent = nullptr);

    bool autoScroll() const { return m_autoScroll; }
    void setAutoScroll(bool on);

    // Puts the shown lines on the clipboard as plain text (also when there are none).
    void copyOutput();
    // Asks before copying: the export may hold paths and error output.
    void showExportWarning();
    bool isExportWarningShown() const;
    QMessageBox* exportWarning() const;

    // Whether following new output animates now (streaming animation on, motion allowed).
    bool animatesAutoScroll() const;

    QLineEdit* filterField() const { return m_filter; }
    QCheckBox* autoScrollBox() const { return m_autoScrollBox; }
    QToolButton* copyButton() const { return m_copy; }
    QToolButton* exportButton() const { return m_export; }
    QToolButton* clearButton() const { return m_clear; }
    QPlainTextEdit* output() const { return m_output; }

    QSize minimumSizeHint() const override;

signals:
    // The list followed the newest line (after a change of the row count).
    void scrolledToBottom(bool animated);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void showRows();
    void placeToolbar();
    int leastFilterWidth() const;
    void rebuildRows();
    void scrollToBottomSoon();
    void restyle();

    QPointer<TerminalState> m_state;
    QWidget* m_toolbar = nullptr;
    QBoxLayout* m_toolbarRow = nullptr;
    QWidget* m_head = nullptr;
    QWidget* m_actions = nullptr;
    QLabel* m_title = nullptr;
    QLineEdit* m_filter = nullptr;
    QCheckBox* m_autoScrollBox = nullptr;
    QToolButton* m_copy = nullptr;
    QToolButton* m_export = nullptr;
    QToolButton* m_clear = nullptr;
    QPlainTextEdit* m_output = nullptr;
    QPropertyAnimation* m_scrollAnimation = nullptr;
    QPointer<QMessageBox> m_exportWarning;
    // Ids of the lines in the document, in order: lets a flush that drops old lines and adds new
    // ones edit the document instead of rebuilding it.
    QList<quint64> m_shownIDs;
    bool m_rebuildNeeded = true;
    bool m_autoScroll = true;
};
