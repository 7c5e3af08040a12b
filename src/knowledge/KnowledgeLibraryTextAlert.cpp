#include "knowledge/KnowledgeLibraryTextAlert.h"

#include "app/ModalDialogs.h"
#include "design/KavoTheme.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

KnowledgeLibraryTextAlert::KnowledgeLibraryTextAlert(const QString& title, const QString& message,
                                                     const QList<Button>& buttons, QWidget* parent)
    : QDialog(parent)
    , m_title(new QLabel(title, this))
    , m_message(new QLabel(message, this))
    , m_layout(new QVBoxLayout(this))
{
    setWindowTitle(title);
    makeDialogModalOver(this, parent ? parent->window() : nullptr);
    setMinimumWidth(340);
    m_layout->setSpacing(10);
    m_layout->setContentsMargins(20, 18, 20, 16);
    QFont titleFont = font();
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    for (QLabel* label : {m_title, m_message}) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        m_layout->addWidget(label);
    }
    m_message->setVisible(!message.isEmpty());
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    for (const Button& entry : buttons) {
        auto* button = new QPushButton(entry.title, this);
        button->setAutoDefault(false);
        if (entry.role == Role::destructive)
            setTextColor(button, KavoSystemColors::red(ThemeLookup::currentAppearance()));
        if (entry.role == Role::normal && m_buttons.isEmpty())
            button->setDefault(true);
        connect(button, &QPushButton::clicked, this, [this, title = entry.title, role = entry.role] {
            emit chosen(title);
            if (role == Role::cancel)
                reject();
            else
                accept();
        });
        row->addWidget(button);
        m_buttons.append(button);
    }
    m_layout->addLayout(row);
}

QLineEdit* KnowledgeLibraryTextAlert::addTextField(const QString& placeholder, const QString& text)
{
    if (!m_field) {
        m_field = new QLineEdit(text, this);
        m_field->setPlaceholderText(placeholder);
        m_layout->insertWidget(m_layout->count() - 1, m_field);
    }
    return m_field;
}

void KnowledgeLibraryTextAlert::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_field)
        return;
    m_field->setFocus(Qt::OtherFocusReason);
    m_field->selectAll();
}

QPushButton* KnowledgeLibraryTextAlert::button(const QString& title) const
{
    for (QPushButton* button : m_buttons) {
        if (button->text() == title)
            return button;
    }
    return nullptr;
}

QString KnowledgeLibraryTextAlert::titleText() const
{
    return m_title->text();
}

QString KnowledgeLibraryTextAlert::messageText() const
{
    return m_message->text();
}
