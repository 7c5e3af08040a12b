#pragma once

#include "design/KavoTheme.h"

#include <QWidget>

class QLabel;
class QPushButton;

// The full-size cover over the chat shown when the preference probe found no usable model:
// a symbol, "No AI model configured", where to configure one and a button to the settings.
// Beside a pane floating over the chat's right part the stack centres in the part left free.
class NoModelConfiguredOverlay : public QWidget
{
    Q_OBJECT
public:
    explicit NoModelConfiguredOverlay(QWidget* parent = nullptr);

    // Shown exactly when the probe answered false; true or no answer show nothing.
    static bool isShownFor(std::optional<bool> llmConfigured);

    QLabel* titleLabel() const { return m_title; }
    QLabel* bodyLabel() const { return m_body; }
    QPushButton* settingsButton() const { return m_settings; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void restyle(const KavoTheme& theme);
    void keepClearOfInspector();

    QColor m_background;
    QLabel* m_symbol = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_body = nullptr;
    QPushButton* m_settings = nullptr;
};
