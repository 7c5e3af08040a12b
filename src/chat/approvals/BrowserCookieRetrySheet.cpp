#include "chat/approvals/BrowserCookieRetrySheet.h"

#include "design/ThemeLookup.h"


#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

const QList<BrowserCookieRetrySheet::Browser>& BrowserCookieRetrySheet::browsers()
{
    // Only browsers that exist on this platform are offered.
    static const QList<Browser> list{
        {QStringLiteral("Chrome"), QStringLiteral("chrome")},
        {QStringLiteral("Firefox"), QStringLiteral("firefox")},
        {QStringLiteral("Brave"), QStringLiteral("brave")},
    };
    return list;
}

BrowserCookieRetrySheet::BrowserCookieRetrySheet(const QString& title, const QString& message,
                                                 std::function<void(const QString&)> onChoice, QWidget* parent)
    : QDialog(parent), m_onChoice(std::move(onChoice))
{
    setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    setWindowTitle(title);
    setMinimumWidth(360);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);

    auto* titleLabel = new QLabel(title, this);
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setWordWrap(true);
    QFont titleFont = font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    titleFont.setWeight(QFont::DemiBold);
    titleLabel->setFont(titleFont);
    layout->addWidget(titleLabel);

    auto* messageLabel = new QLabel(message, this);
    messageLabel->setTextFormat(Qt::PlainText);
    messageLabel->setWordWrap(true);
    layout->addWidget(messageLabel);

    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(10);
    const QList<Browser>& list = browsers();
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QKeySequence shortcut(QKeyCombination(Qt::ControlModifier, Qt::Key(Qt::Key_1 + int(i))));
        const QString shortcutText = shortcut.toString(QKeySequence::NativeText);
        auto* button = new QPushButton(QStringLiteral("%1 (%2)").arg(list[i].label, shortcutText), this);
        button->setAutoDefault(false);
        button->setMinimumHeight(30);
        button->setAccessibleName(QStringLiteral("%1, shortcut %2").arg(list[i].label, shortcutText));
        const QString choice = list[i].choice;
        connect(button, &QPushButton::clicked, this, [this, choice] { answer(choice); });
        buttons->addWidget(button);
        m_buttons << button;
    }
    layout->addLayout(buttons);

    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, [this] { answer(QStringLiteral("cancel")); });
    layout->addWidget(m_cancel);

    ThemeLookup::bindTheme(this, [messageLabel](const KavoTheme& theme) {
        QPalette palette = messageLabel->palette();
        palette.setColor(QPalette::WindowText, theme.ink.secondary);
        messageLabel->setPalette(palette);
    });
}

void BrowserCookieRetrySheet::keyPressEvent(QKeyEvent* event)
{
    // Ctrl and the browser's position picks it.
    const int position = event->key() - Qt::Key_1;
    if ((event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier && position >= 0 && position < m_buttons.size()) {
        m_buttons.at(position)->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void BrowserCookieRetrySheet::reject()
{
    answer(QStringLiteral("cancel"));
}

void BrowserCookieRetrySheet::answer(const QString& choice)
{
    // One answer per request; the sheet goes once the request is cleared.
    if (m_answered)
        return;
    m_answered = true;
    if (m_onChoice)
        m_onChoice(choice);
}
