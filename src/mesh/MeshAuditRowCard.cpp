#include "mesh/MeshAuditRowCard.h"

#include "design/ColorAlpha.h"
#include "design/KavoTheme.h"
#include "design/ThemeLookup.h"
#include "mesh/MeshSectionBox.h"
#include "platform/JsonMembers.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kMeshCardCollapsedLines = 3;
constexpr int kMeshLongSummaryLength = 121;

} // namespace

namespace MeshAuditRowText {

QString header(const QJsonObject& row)
{
    const QString direction = stringMember(row, QStringLiteral("dir"));
    QString arrow;
    if (direction == QLatin1String("in"))
        arrow = QStringLiteral("\u2190 ");
    else if (direction == QLatin1String("out"))
        arrow = QStringLiteral("\u2192 ");
    return arrow + stringMember(row, QStringLiteral("peer_name"), QStringLiteral("Peer")) + QStringLiteral(" \u2022 ")
           + stringMember(row, QStringLiteral("type"), QStringLiteral("message"));
}

QString summary(const QJsonObject& row)
{
    return stringMember(row, QStringLiteral("summary"));
}

QString fullText(const QJsonObject& row)
{
    const QString body = stringMember(row, QStringLiteral("body")).trimmed();
    return body.isEmpty() ? summary(row) : body;
}

QString time(const QJsonObject& row)
{
    return stringMember(row, QStringLiteral("ts"));
}

bool isExpandable(const QJsonObject& row)
{
    const QString shortText = summary(row);
    if (shortText.size() < fullText(row).size())
        return true;
    const QString trimmed = shortText.trimmed();
    return !trimmed.isEmpty()
           && (trimmed.size() >= kMeshLongSummaryLength || trimmed.split(u'\n').size() > kMeshCardCollapsedLines);
}

} // namespace MeshAuditRowText

MeshAuditRowCard::MeshAuditRowCard(const QString& id, const QJsonObject& row, bool expanded, QWidget* parent)
    : QFrame(parent)
    , m_id(id)
    , m_row(row)
    , m_expanded(expanded)
{
    setObjectName(QStringLiteral("MeshAuditRowCard"));
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(8, 6, 8, 6);
    line->setSpacing(8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel* header = makeMeshLabel(MeshAuditRowText::header(row), MeshTextStyle::Body, MeshTextTone::Primary, this);
    header->setObjectName(QStringLiteral("MeshAuditRowHeader"));
    texts->addWidget(header);
    m_message = makeMeshLabel(QString(), MeshTextStyle::Caption, MeshTextTone::Secondary, this);
    m_message->setObjectName(QStringLiteral("MeshAuditRowMessage"));
    texts->addWidget(m_message);
    QLabel* time = makeMeshLabel(MeshAuditRowText::time(row), MeshTextStyle::Caption2, MeshTextTone::Tertiary, this);
    time->setObjectName(QStringLiteral("MeshAuditRowTime"));
    texts->addWidget(time);
    line->addLayout(texts, 1);
    if (MeshAuditRowText::isExpandable(row)) {
        m_more = new QPushButton(this);
        m_more->setObjectName(QStringLiteral("MeshAuditRowMore"));
        m_more->setFlat(true);
        m_more->setCursor(Qt::PointingHandCursor);
        connect(m_more, &QPushButton::clicked, this, [this] { emit toggleRequested(m_id); });
        line->addWidget(m_more, 0, Qt::AlignTop);
    }
    setExpanded(expanded);
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) { restyle(); });
}

QString MeshAuditRowCard::messageText() const
{
    return m_message->text();
}

void MeshAuditRowCard::setExpanded(bool expanded)
{
    m_expanded = expanded;
    if (m_expanded) {
        m_message->setText(MeshAuditRowText::fullText(m_row));
        m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    } else {
        // At most three lines of the summary; a longer one ends in an ellipsis.
        const QString summary = MeshAuditRowText::summary(m_row);
        QStringList lines = summary.split(u'\n');
        QString shown = summary;
        if (lines.size() > kMeshCardCollapsedLines)
            shown = QStringList(lines.mid(0, kMeshCardCollapsedLines)).join(u'\n') + QStringLiteral("\u2026");
        else if (shown.size() > 3 * 80)
            shown = shown.left(3 * 80) + QStringLiteral("\u2026");
        m_message->setText(shown);
        m_message->setTextInteractionFlags(Qt::NoTextInteraction);
    }
    if (m_more) {
        m_more->setText(m_expanded ? QStringLiteral("Less") : QStringLiteral("More"));
        m_more->setAccessibleName(m_expanded ? QStringLiteral("Show less of this message")
                                             : QStringLiteral("Show full message"));
    }
}

void MeshAuditRowCard::setHighlighted(bool highlighted)
{
    if (m_highlighted == highlighted)
        return;
    m_highlighted = highlighted;
    restyle();
}

void MeshAuditRowCard::restyle()
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    const QColor fill = m_highlighted ? withAlpha(theme.accent.base, 0.14) : withAlpha(theme.ink.secondary, 0.06);
    setStyleSheet(QStringLiteral("#MeshAuditRowCard { background: %1; border-radius: 8px; }").arg(fill.name(QColor::HexArgb)));
    if (m_more) {
        QFont font = m_more->font();
        font.setPixelSize(10);
        m_more->setFont(font);
    }
}
