#include "knowledge/KnowledgeLibraryStateView.h"

#include "chat/bubbles/InlineSpinner.h"
#include "design/CanvasInspectorCover.h"
#include "design/KavoFonts.h"
#include "design/SymbolIcon.h"
#include "design/WidgetPalette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

KnowledgeLibraryStateView::KnowledgeLibraryStateView(const Content& content, QWidget* parent)
    : QWidget(parent)
    , m_content(content)
    , m_label(new QLabel(content.label, this))
    , m_description(new QLabel(content.description, this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    layout->addStretch(1);
    if (!content.symbol.isEmpty()) {
        m_symbol = new QLabel(this);
        m_symbol->setAlignment(Qt::AlignCenter);
        layout->addWidget(m_symbol, 0, Qt::AlignHCenter);
    }
    if (content.spinner) {
        m_spinner = new InlineSpinner(this);
        layout->addWidget(m_spinner, 0, Qt::AlignHCenter);
    }
    for (QLabel* label : {m_label, m_description}) {
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        label->setMaximumWidth(460);
        layout->addLayout(centredTextRow(label));
    }
    QFont labelFont = font();
    if (content.spinner) {
        labelFont = KavoFonts::callout(font());
    } else {
        labelFont.setPointSizeF(labelFont.pointSizeF() * 1.35);
        labelFont.setBold(true);
    }
    m_label->setFont(labelFont);
    m_label->setVisible(!content.label.isEmpty());
    m_description->setVisible(!content.description.isEmpty());
    if (!content.buttonTitle.isEmpty()) {
        m_button = new QPushButton(content.buttonTitle, this);
        connect(m_button, &QPushButton::clicked, this, &KnowledgeLibraryStateView::buttonClicked);
        layout->addWidget(m_button, 0, Qt::AlignHCenter);
    }
    layout->addStretch(1);
    setTheme(KavoTheme::standard());
}

QHBoxLayout* KnowledgeLibraryStateView::centredTextRow(QWidget* text)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // A wrapping label keeps its height for its width: else a narrow column cuts its lines.
    policy.setHeightForWidth(text->sizePolicy().hasHeightForWidth());
    text->setSizePolicy(policy);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(text, 100);
    row->addStretch(1);
    return row;
}

QSize KnowledgeLibraryStateView::minimumSizeHint() const
{
    // Else the window would lay its columns out again for a pane that floats over this one.
    return layout()->minimumSize();
}

bool KnowledgeLibraryStateView::event(QEvent* event)
{
    if (event->type() == CanvasInspectorCover::changeEventType() || event->type() == QEvent::Resize) {
        const int covered = CanvasInspectorCover::coveredRight(this);
        if (contentsMargins().right() != covered)
            setContentsMargins(0, 0, covered, 0);
    }
    return QWidget::event(event);
}

void KnowledgeLibraryStateView::setLabel(const QString& label)
{
    m_label->setText(label);
    m_label->setVisible(!label.isEmpty());
}

void KnowledgeLibraryStateView::setDescription(const QString& description)
{
    m_description->setText(description);
    m_description->setVisible(!description.isEmpty());
}

QString KnowledgeLibraryStateView::labelText() const
{
    return m_label->text();
}

QString KnowledgeLibraryStateView::descriptionText() const
{
    return m_description->text();
}

void KnowledgeLibraryStateView::setTheme(const KavoTheme& theme)
{
    if (m_symbol)
        m_symbol->setPixmap(SymbolIcon::pixmap(m_content.symbol, theme.ink.secondary, 40, devicePixelRatioF()));
    if (m_spinner)
        m_spinner->setColor(theme.ink.secondary);
    setTextColor(m_label, m_content.spinner ? theme.ink.secondary : theme.ink.primary);
    setTextColor(m_description, theme.ink.secondary);
}
