#include "chat/bubbles/VaultCitationChipsView.h"

#include "app/AppState.h"
#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/ThemeController.h"
#include "design/WidgetPalette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int vaultChipSpacing = 6;
constexpr int vaultChipHorizontalPadding = 8;
constexpr int vaultChipVerticalPadding = 4;

} // namespace

VaultCitationChip::VaultCitationChip(const VaultCitation& citation, QWidget* parent)
    : QAbstractButton(parent), m_citation(citation)
{
    setText(citation.title);
    QFont chipFont = KavoFonts::caption2(font());
    chipFont.setWeight(QFont::DemiBold);
    setFont(chipFont);
    setCursor(Qt::PointingHandCursor);
    //: Vault citation chip help
    setToolTip(tr("Open note in Vault"));
    //: VO vault citation chip
    setAccessibleName(tr("Open note %1 in Vault").arg(citation.title));
    ThemeController::bindTheme(this, [this](const KavoTheme&) { update(); });
}

QSize VaultCitationChip::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 2 * vaultChipHorizontalPadding,
            metrics.height() + 2 * vaultChipVerticalPadding};
}

void VaultCitationChip::paintEvent(QPaintEvent*)
{
    const KavoTheme theme = ThemeController::currentTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath capsule;
    capsule.addRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
    painter.fillPath(capsule, withAlpha(theme.accent.base, isDown() ? 0.22 : 0.12));
    painter.setFont(font());
    painter.setPen(theme.ink.primary);
    painter.drawText(rect().adjusted(vaultChipHorizontalPadding, 0, -vaultChipHorizontalPadding, 0), Qt::AlignCenter,
                     text());
}

VaultCitationChipsView::VaultCitationChipsView(const QList<VaultCitation>& citations, Style style, AppState* appState,
                                               QWidget* parent)
    : QWidget(parent), m_appState(appState)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(vaultChipSpacing);
    if (citations.isEmpty()) {
        hide();
        return;
    }
    if (style == Style::sources) {
        m_heading = new QLabel(tr("Notes"), this);
        m_heading->setTextFormat(Qt::PlainText);
        m_heading->setFont(KavoFonts::caption(font(), true));
        column->addWidget(m_heading);
    }
    auto* scroller = new QScrollArea(this);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setWidgetResizable(true);
    scroller->viewport()->setAutoFillBackground(false);
    auto* strip = new QWidget(scroller);
    strip->setAutoFillBackground(false);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(vaultChipSpacing);
    for (const VaultCitation& citation : citations) {
        auto* chip = new VaultCitationChip(citation, strip);
        connect(chip, &QAbstractButton::clicked, this, [this, citation] { tap(citation); });
        row->addWidget(chip, 0, Qt::AlignVCenter);
        m_chips.append(chip);
    }
    row->addStretch();
    scroller->setWidget(strip);
    scroller->setFixedHeight(strip->sizeHint().height());
    column->addWidget(scroller);
    ThemeController::bindTheme(this, [this](const KavoTheme&) { applyTheme(); });
    applyTheme();
}

void VaultCitationChipsView::applyTheme()
{
    if (m_heading)
        setTextColor(m_heading, ThemeController::currentTheme().ink.secondary);
}

void VaultCitationChipsView::tap(const VaultCitation& citation)
{
    if (m_onTap) {
        m_onTap(citation);
        return;
    }
    if (!m_appState)
        return;
    std::optional<QString> projectID;
    if (!citation.projectID.isEmpty())
        projectID = citation.projectID;
    m_appState->requestVaultLibrarySearch(citation.noteID, projectID);
}
