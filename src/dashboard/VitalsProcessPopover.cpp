#include "dashboard/VitalsProcessPopover.h"

#include "dashboard/DashboardVitalsSeverity.h"
#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/TabularDigits.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>


namespace {


QLabel* vitalsPopoverLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    setTextColor(label, color);
    return label;
}

} // namespace

QString VitalsProcessPopover::cpuShareText(std::optional<double> percent)
{
    return vitalsFormat("%.1f%% CPU", percent.value_or(0));
}

QString VitalsProcessPopover::memoryShareText(std::optional<double> percent)
{
    return vitalsFormat("%.1f%% RAM", percent.value_or(0));
}

std::optional<QString> VitalsProcessPopover::ramLine(const DashboardSystemVitals& vitals)
{
    if (!vitals.memoryUsedGB || !vitals.memoryTotalGB)
        return std::nullopt;
    return vitalsFormat("RAM %.0f / %.0f GB", *vitals.memoryUsedGB, *vitals.memoryTotalGB);
}

std::optional<QString> VitalsProcessPopover::diskLine(const DashboardSystemVitals& vitals)
{
    if (!vitals.diskUsedGB || !vitals.diskTotalGB)
        return std::nullopt;
    return vitalsFormat("Disk %.0f / %.0f GB", *vitals.diskUsedGB, *vitals.diskTotalGB);
}

VitalsProcessPopover::VitalsProcessPopover(const DashboardSystemVitals& vitals, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("VitalsProcessPopover"));
    setMinimumWidth(280);
    const KavoTheme theme = ThemeLookup::currentTheme();
    const QColor tertiary = withScaledAlpha(theme.ink.secondary, 0.7);
    const QFont caption = KavoFonts::withPixelSize(font(), KavoFonts::kCaptionPixelSize);
    const QFont captionFigures = TabularDigits::font(caption);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    column->addWidget(vitalsPopoverLabel(tr("Top processes"), KavoFonts::withPixelSize(font(), KavoFonts::kCaptionPixelSize, true),
                                         theme.ink.secondary, this));
    const QList<DashboardProcessRow> rows = vitals.processes.value_or(QList<DashboardProcessRow>());
    if (rows.isEmpty())
        column->addWidget(vitalsPopoverLabel(tr("No process data."), caption, tertiary, this));
    for (const DashboardProcessRow& process : rows) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        QLabel* name = vitalsPopoverLabel(process.name, caption, theme.ink.primary, this);
        name->setObjectName(QStringLiteral("ProcessName"));
        // One line: a long name is cut at its end rather than wrapped.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        name->setMinimumWidth(60);
        name->setToolTip(process.name);
        row->addWidget(name, 1, Qt::AlignBaseline);
        row->addSpacing(12);
        row->addWidget(vitalsPopoverLabel(cpuShareText(process.cpuPercent), captionFigures, theme.ink.secondary, this), 0,
                       Qt::AlignBaseline);
        row->addWidget(vitalsPopoverLabel(memoryShareText(process.memoryPercent), captionFigures, tertiary, this), 0,
                       Qt::AlignBaseline);
        column->addLayout(row);
    }
    const QFont caption2 = TabularDigits::font(KavoFonts::withPixelSize(font(), KavoFonts::kCaption2PixelSize));
    if (const std::optional<QString> ram = ramLine(vitals)) {
        auto* divider = new QFrame(this);
        divider->setFrameShape(QFrame::HLine);
        divider->setFixedHeight(1);
        divider->setStyleSheet(QStringLiteral("background: %1; border: none;")
                                   .arg(withScaledAlpha(theme.surface.separator, 0.4).name(QColor::HexArgb)));
        column->addWidget(divider);
        column->addWidget(vitalsPopoverLabel(*ram, caption2, tertiary, this));
    }
    if (const std::optional<QString> disk = diskLine(vitals))
        column->addWidget(vitalsPopoverLabel(*disk, caption2, tertiary, this));
}
