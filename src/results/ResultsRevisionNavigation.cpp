#include "results/ResultsRevisionNavigation.h"

#include "app/BackendEndpointCalls.h"
#include "design/KavoTheme.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "results/ResultsSession.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace {

QString revisionNavText(const char* text)
{
    return QCoreApplication::translate("ResultsRevisionNavigation", text);
}

QToolButton* revisionNavArrow(const QString& symbol, const QString& help, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(SymbolIcon::icon(symbol));
    button->setToolTip(help);
    button->setAccessibleName(help);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

} // namespace

ResultsRevisionNavigation::ResultsRevisionNavigation(ResultsSession* session, BackendEndpoint* backend, QWidget* parent)
    : QWidget(parent), m_session(session), m_backend(backend),
      m_previous(revisionNavArrow(QStringLiteral("chevron.left"), revisionNavText("Previous revision"), this)),
      m_position(new QLabel(this)),
      m_next(revisionNavArrow(QStringLiteral("chevron.right"), revisionNavText("Next revision"), this)),
      m_latest(new QPushButton(revisionNavText("Latest"), this))
{
    setObjectName(QStringLiteral("ResultsRevisionNavigation"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(m_previous);
    m_position->setTextFormat(Qt::PlainText);
    QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    digits.setPointSizeF(font().pointSizeF() * 0.85);
    m_position->setFont(digits);
    row->addWidget(m_position);
    row->addWidget(m_next);
    QFont caption = m_latest->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    caption.setWeight(QFont::Medium);
    m_latest->setFont(caption);
    m_latest->setToolTip(revisionNavText("Follow latest revision"));
    m_latest->setAccessibleName(revisionNavText("Follow latest revision"));
    m_latest->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(m_latest);
    connect(m_previous, &QToolButton::clicked, this, [this] {
        if (m_session)
            m_session->stepRevision(-1, m_backend.data());
    });
    connect(m_next, &QToolButton::clicked, this, [this] {
        if (m_session)
            m_session->stepRevision(1, m_backend.data());
    });
    connect(m_latest, &QPushButton::clicked, this, [this] {
        if (m_session)
            m_session->showLatestRevision(m_backend.data());
    });
    if (m_session)
        connect(m_session, &ResultsSession::sessionChanged, this, &ResultsRevisionNavigation::refresh);
    ThemeLookup::bindTheme(this, [this](const KavoTheme& theme) {
        setPaletteColor(m_position, QPalette::WindowText, theme.ink.secondary);
    });
    refresh();
}

bool ResultsRevisionNavigation::isOffered(const ResultsSession& session)
{
    return session.revisionCount().value_or(0) > 1 && session.current() && session.current()->isCommittedArtifact();
}

QString ResultsRevisionNavigation::positionLabel(qint64 number, qint64 count, bool compact)
{
    if (compact)
        return QString::number(number) + u'/' + QString::number(count);
    return revisionNavText("Revision ") + QString::number(number) + revisionNavText(" of ") + QString::number(count);
}

bool ResultsRevisionNavigation::isAtLatestRevision(const std::optional<qint64>& number,
                                                   const std::optional<qint64>& count)
{
    return !number || !count || *number >= *count;
}

void ResultsRevisionNavigation::setCompact(bool compact)
{
    if (m_compact == compact)
        return;
    m_compact = compact;
    refresh();
}

int ResultsRevisionNavigation::fullWidthHint() const
{
    const int shownText = m_position->fontMetrics().horizontalAdvance(m_position->text());
    int fullText = shownText;
    if (m_session && m_session->revisionNumber() && m_session->revisionCount()) {
        const qint64 number = *m_session->revisionNumber();
        const qint64 count = *m_session->revisionCount();
        fullText = m_position->fontMetrics().horizontalAdvance(positionLabel(number, count, false));
    }
    return sizeHint().width() - shownText + fullText;
}

void ResultsRevisionNavigation::refresh()
{
    if (!m_session)
        return;
    const std::optional<qint64> number = m_session->revisionNumber();
    const std::optional<qint64> count = m_session->revisionCount();
    const bool busy = m_session->commitState() == ResultsCommitState::saving || m_session->projectLoad().isLoadingRevision();
    m_previous->setEnabled(!busy && number.value_or(0) >= 2);
    m_next->setEnabled(!busy && !isAtLatestRevision(number, count));
    const bool hasPosition = number && count;
    m_position->setVisible(hasPosition);
    if (hasPosition) {
        m_position->setText(positionLabel(*number, *count, m_compact));
        m_position->setAccessibleName(positionLabel(*number, *count, false));
    }
    m_latest->setVisible(!m_session->isViewingLatestRevision() && count.value_or(0) >= 2);
}
