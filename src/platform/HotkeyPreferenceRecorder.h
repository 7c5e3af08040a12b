#pragma once

#include <QString>
#include <QWidget>

#include <functional>

// A field that records a global shortcut by being clicked and then pressed: the next key press
// with Ctrl, Alt or Meta that the hot-key grammar reads becomes the field's value and is handed to
// `onShortcutCommitted`; other presses are swallowed while armed. Escape disarms it without change.
class HotkeyPreferenceRecorder : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString shortcutString READ shortcutString WRITE setShortcutString NOTIFY shortcutStringChanged)
public:
    explicit HotkeyPreferenceRecorder(QWidget* parent = nullptr);

    QString shortcutString() const { return m_shortcutString; }
    // The value as its owner holds it; the label follows it.
    void setShortcutString(const QString& shortcut);

    std::function<void(const QString&)> onShortcutCommitted;

    bool isArmed() const { return m_isArmed; }
    QString displayLabel() const { return m_displayLabel; }
    // What the field shows now.
    QString shownText() const;

    QSize sizeHint() const override;

signals:
    void shortcutStringChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void arm();
    void showTextToReaders();

    QString m_shortcutString;
    QString m_displayLabel;
    bool m_isArmed = false;
};
