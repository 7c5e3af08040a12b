#include "window/ConversationNameSheet.h"

#include "design/KavoTheme.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

ConversationNameSheet::ConversationNameSheet(const QString& title, const QString& placeholder,
                                             const QString& confirmTitle, int minimumWidth, bool requireText,
                                             const QString& text, QWidget* parent)
    : QDialog(parent)
    , m_requireText(requireText)
{
    setWindowTitle(title);
    setMinimumWidth(minimumWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    m_headline = new QLabel(title, this);
    m_headline->setTextFormat(Qt::PlainText);
    QFont headlineFont = m_headline->font();
    headlineFont.setBold(true);
    m_headline->setFont(headlineFont);
    m_headline->setAlignment(Qt::AlignHCenter);
    m_field = new QLineEdit(text, this);
    m_field->setPlaceholderText(placeholder);
    auto* buttons = new QHBoxLayout;
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_cancel->setAutoDefault(false);
    m_confirm = new QPushButton(confirmTitle, this);
    m_confirm->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addStretch();
    buttons->addWidget(m_confirm);
    column->addWidget(m_headline);
    column->addWidget(m_field);
    column->addLayout(buttons);

    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& value) {
        updateConfirm();
        emit textEdited(value);
    });
    connect(m_cancel, &QPushButton::clicked, this, &ConversationNameSheet::reject);
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        if (m_confirm->isEnabled())
            emit confirmed();
    });
    ThemeLookup::bindTheme(this, [this](const KavoTheme& theme) {
        // Children take the sheet's palette: field and buttons follow the theme too.
        setPaletteColor(this, QPalette::Window, theme.surface.raised);
        setPaletteColor(this, QPalette::Base, theme.surface.panel);
        setPaletteColor(this, QPalette::Text, theme.ink.primary);
        setPaletteColor(this, QPalette::Button, theme.surface.panel);
        setPaletteColor(this, QPalette::ButtonText, theme.ink.primary);
        setPaletteColor(this, QPalette::PlaceholderText, theme.ink.secondary);
        setTextColor(m_headline, theme.ink.primary);
    });
    updateConfirm();
}

QString ConversationNameSheet::text() const
{
    return m_field->text();
}

void ConversationNameSheet::reject()
{
    emit cancelled();
    QDialog::reject();
}

void ConversationNameSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_field->setFocus(Qt::OtherFocusReason);
    m_field->selectAll();
}

void ConversationNameSheet::updateConfirm()
{
    m_confirm->setEnabled(!m_requireText || !m_field->text().trimmed().isEmpty());
}
