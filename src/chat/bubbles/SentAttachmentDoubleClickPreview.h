#pragma once

#include <QObject>

#include <functional>

class QWidget;

// Gives a sent attachment chip its double-click preview. When disabled the content is left
// exactly as it is (no filter is installed).
class SentAttachmentDoubleClickPreview : public QObject
{
    Q_OBJECT
public:
    SentAttachmentDoubleClickPreview(QWidget* content, bool isEnabled, std::function<void()> action);

    bool isEnabled() const { return m_isEnabled; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_isEnabled;
    std::function<void()> m_action;
};
