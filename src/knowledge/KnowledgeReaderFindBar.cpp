#include "knowledge/KnowledgeReaderFindBar.h"

#include "design/KavoFonts.h"
#include "design/SymbolIcon.h"
#include "design/WidgetPalette.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>

KnowledgeReaderFindBar::KnowledgeReaderFindBar(QWidget* parent)
    : QWidget(parent)
    , m_field(new QLineEdit(this))
    , m_status(new QLabel(this))
    , m_previous(new QToolButton(this))
    , m_next(new QToolButton(this))
    , m_done(new QPushButton(tr("Done"), this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 4, 12, 4);
    row->setSpacing(8);
    m_field->setPlaceholderText(tr("Find"));
    m_field->setMaximumWidth(220);
    m_status->setFont(KavoFonts::caption(font()));
    m_status->setTextFormat(Qt::PlainText);
    const QString previousShortcut = QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_G).toString(QKeySequence::NativeText);
    const QString nextShortcut = QKeySequence(Qt::CTRL | Qt::Key_G).toString(QKeySequence::NativeText);
    m_previous->setIcon(SymbolIcon::icon(QStringLiteral("chevron.up")));
    m_previous->setToolTip(tr("Previous match (%1)").arg(previousShortcut));
    m_previous->setAccessibleName(tr("Previous match"));
    m_previous->setAutoRaise(true);
    m_next->setIcon(SymbolIcon::icon(QStringLiteral("chevron.down")));
    m_next->setToolTip(tr("Next match (%1)").arg(nextShortcut));
    m_next->setAccessibleName(tr("Next match"));
    m_next->setAutoRaise(true);
    m_done->setFlat(true);
    row->addWidget(m_field);
    row->addWidget(m_status);
    row->addStretch(1);
    row->addWidget(m_previous);
    row->addWidget(m_next);
    row->addWidget(m_done);

    connect(m_field, &QLineEdit::textEdited, this, &KnowledgeReaderFindBar::queryEdited);
    connect(m_field, &QLineEdit::returnPressed, this, [this] { emit stepRequested(true); });
    connect(m_previous, &QToolButton::clicked, this, [this] { emit stepRequested(false); });
    connect(m_next, &QToolButton::clicked, this, [this] { emit stepRequested(true); });
    connect(m_done, &QPushButton::clicked, this, &KnowledgeReaderFindBar::closeRequested);
    const auto addShortcut = [this](const QKeySequence& keys, auto action) {
        auto* shortcut = new QShortcut(keys, this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_G), [this] {
        if (m_next->isEnabled())
            emit stepRequested(true);
    });
    addShortcut(QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_G), [this] {
        if (m_previous->isEnabled())
            emit stepRequested(false);
    });
    addShortcut(QKeySequence(Qt::Key_Escape), [this] { emit closeRequested(); });
    setState(QString(), 0, std::nullopt, false);
}

QString KnowledgeReaderFindBar::statusText(const QString& typedQuery, qsizetype matchCount,
                                           std::optional<qsizetype> activeIndex, bool moreToLoad)
{
    if (matchCount > 0) {
        QString text = QString::number(activeIndex.value_or(0) + 1) + QStringLiteral(" of ") + QString::number(matchCount);
        if (moreToLoad)
            text += QStringLiteral(" in loaded text");
        return text;
    }
    if (typedQuery.size() < 2)
        return QString();
    return moreToLoad ? tr("No matches in loaded text") : tr("No matches");
}

void KnowledgeReaderFindBar::setState(const QString& query, qsizetype matchCount, std::optional<qsizetype> activeIndex,
                                      bool moreToLoad)
{
    if (m_field->text() != query)
        m_field->setText(query);
    m_status->setText(statusText(query, matchCount, activeIndex, moreToLoad));
    // The count never gives way to the field or the stretch.
    m_status->setMinimumWidth(m_status->sizeHint().width());
    m_previous->setEnabled(matchCount > 0);
    m_next->setEnabled(matchCount > 0);
}

void KnowledgeReaderFindBar::focusField()
{
    m_field->setFocus(Qt::ShortcutFocusReason);
    m_field->selectAll();
}

QString KnowledgeReaderFindBar::status() const
{
    return m_status->text();
}

void KnowledgeReaderFindBar::setTheme(const KavoTheme& theme)
{
    setTextColor(m_status, theme.ink.secondary);
    m_previous->setIcon(SymbolIcon::tinted(QStringLiteral("chevron.up"), theme.ink.primary));
    m_next->setIcon(SymbolIcon::tinted(QStringLiteral("chevron.down"), theme.ink.primary));
}
