#include "window/search/SearchSaveSheet.h"

#include "design/KavoFonts.h"
#include "design/WidgetPalette.h"
#include "window/search/SearchAllPresentation.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel* saveSheetLabel(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

} // namespace

SearchSaveSheet::SearchSaveSheet(QWidget* parent) : QWidget(parent)
{
    setMinimumWidth(320);
    const QFont body = font();
    QFont headline = body;
    headline.setWeight(QFont::DemiBold);
    const QFont caption = KavoFonts::caption(body);
    QFont monospacedCaption = KavoFonts::monospaced();
    monospacedCaption.setPointSizeF(caption.pointSizeF() > 0 ? caption.pointSizeF() : 10);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(12);
    stack->addWidget(saveSheetLabel(QStringLiteral("Save Search"), headline, this));
    QLabel* explanation =
        saveSheetLabel(QStringLiteral("Save the current query and role filter for quick reuse."), caption, this);
    explanation->setWordWrap(true);
    m_secondaryLabels << explanation;
    stack->addWidget(explanation);

    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("savedSearchName"));
    m_name->setPlaceholderText(QStringLiteral("Name"));
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) {
        updateSaveEnabled();
        emit nameEdited(text);
    });
    stack->addWidget(m_name);

    auto* queryRow = new QHBoxLayout;
    queryRow->setSpacing(6);
    QLabel* queryTitle = saveSheetLabel(QStringLiteral("Query:"), caption, this);
    m_secondaryLabels << queryTitle;
    queryRow->addWidget(queryTitle);
    m_query = saveSheetLabel(QString(), monospacedCaption, this);
    m_query->setObjectName(QStringLiteral("savedSearchQuery"));
    // One line: a long query is cut at the sheet's edge rather than widening it.
    m_query->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    queryRow->addWidget(m_query, 1);
    stack->addLayout(queryRow);

    auto* roleRow = new QHBoxLayout;
    roleRow->setSpacing(6);
    QLabel* roleTitle = saveSheetLabel(QStringLiteral("Role:"), caption, this);
    m_secondaryLabels << roleTitle;
    roleRow->addWidget(roleTitle);
    m_role = saveSheetLabel(QString(), caption, this);
    m_role->setObjectName(QStringLiteral("savedSearchRole"));
    roleRow->addWidget(m_role, 1);
    stack->addLayout(roleRow);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &SearchSaveSheet::cancelled);
    buttons->addWidget(m_cancel);
    m_save = new QPushButton(QStringLiteral("Save"), this);
    m_save->setDefault(true);
    connect(m_save, &QPushButton::clicked, this, &SearchSaveSheet::saveRequested);
    buttons->addWidget(m_save);
    stack->addLayout(buttons);
    updateSaveEnabled();
}

void SearchSaveSheet::setSheetContent(const QString& name, const QString& query, SearchRoleFilter role)
{
    if (m_name->text() != name)
        m_name->setText(name);
    m_queryText = query;
    m_query->setText(query);
    m_query->setToolTip(query);
    m_role->setText(SearchAllPresentation::label(role));
    updateSaveEnabled();
}

QString SearchSaveSheet::queryText() const
{
    return m_queryText;
}

QString SearchSaveSheet::roleText() const
{
    return m_role->text();
}

void SearchSaveSheet::setColors(const QColor& primary, const QColor& secondary)
{
    for (QLabel* label : std::as_const(m_secondaryLabels))
        setTextColor(label, secondary);
    setTextColor(m_query, primary);
    setTextColor(m_role, primary);
}

void SearchSaveSheet::updateSaveEnabled()
{
    m_save->setEnabled(!m_name->text().trimmed().isEmpty());
}
