#include "knowledge/KnowledgePageChrome.h"

#include "design/KavoFonts.h"
#include "design/SymbolIcon.h"
#include "design/WidgetPalette.h"
#include "knowledge/KnowledgeOriginalViewRules.h"

#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QShortcut>
#include <QToolButton>

KnowledgePageChrome::KnowledgePageChrome(QWidget* parent)
    : QWidget(parent)
    , m_previous(new QToolButton(this))
    , m_field(new QLineEdit(this))
    , m_text(new QLabel(this))
    , m_next(new QToolButton(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(8);
    m_previous->setIcon(SymbolIcon::icon(QStringLiteral("chevron.left")));
    m_previous->setToolTip(tr("Previous page"));
    m_previous->setAutoRaise(true);
    m_next->setIcon(SymbolIcon::icon(QStringLiteral("chevron.right")));
    m_next->setToolTip(tr("Next page"));
    m_next->setAutoRaise(true);
    m_field->setFixedWidth(44);
    m_field->setAlignment(Qt::AlignCenter);
    m_field->setValidator(new QIntValidator(1, 1000000, m_field));
    m_field->setAccessibleName(tr("Page number"));
    m_text->setFont(KavoFonts::caption(font()));
    m_text->setTextFormat(Qt::PlainText);
    row->addWidget(m_previous);
    row->addWidget(m_field);
    row->addWidget(m_text);
    row->addWidget(m_next);
    row->addStretch(1);

    connect(m_previous, &QToolButton::clicked, this, [this] { emit pageChangeRequested(m_page - 1); });
    connect(m_next, &QToolButton::clicked, this, [this] { emit pageChangeRequested(m_page + 1); });
    connect(m_field, &QLineEdit::editingFinished, this, [this] {
        bool ok = false;
        const qint64 page = QLocale().toLongLong(m_field->text(), &ok);
        if (ok && page != m_page)
            emit pageChangeRequested(page);
        else
            m_field->setText(QLocale().toString(m_page));
    });
    // The arrow keys turn pages while the bar's pane has focus, unless the field edits.
    auto* left = new QShortcut(QKeySequence(Qt::Key_Left), parent ? parent : this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    auto* right = new QShortcut(QKeySequence(Qt::Key_Right), parent ? parent : this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(left, &QShortcut::activated, this, [this] {
        if (m_previous->isEnabled() && !m_field->hasFocus())
            m_previous->click();
    });
    connect(right, &QShortcut::activated, this, [this] {
        if (m_next->isEnabled() && !m_field->hasFocus())
            m_next->click();
    });
    setPage(1, 0);
}

void KnowledgePageChrome::setPage(qint64 currentPage, qint64 pageCount)
{
    m_page = currentPage;
    m_count = pageCount;
    m_previous->setEnabled(currentPage >= 2);
    m_next->setEnabled(!(pageCount > 0 && currentPage >= pageCount));
    if (!m_field->hasFocus())
        m_field->setText(QLocale().toString(currentPage));
    m_text->setText(KnowledgeOriginalViewRules::pageText(currentPage, pageCount));
}

QString KnowledgePageChrome::pageText() const
{
    return m_text->text();
}

void KnowledgePageChrome::setTheme(const KavoTheme& theme)
{
    setTextColor(m_text, theme.ink.secondary);
}
