#include "knowledge/KnowledgeOriginalViewRules.h"

#include "knowledge/KnowledgeOriginalLoader.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace KnowledgeOriginalViewRules {

QString pageText(qint64 page, qint64 pageCount)
{
    if (pageCount < 1)
        return QCoreApplication::translate("KnowledgeOriginal", "Page %1").arg(page);
    return QCoreApplication::translate("KnowledgeOriginal", "Page %1 of %2").arg(page).arg(pageCount);
}

QString pageAccessibilityLabel(qint64 page, qint64 pageCount)
{
    return pageText(page, pageCount);
}

QString zoomPercentText(double zoom)
{
    qint64 percent = 50;
    if (!std::isnan(zoom) && zoom >= 0.5)
        percent = std::llround(std::min(zoom, 3.0) * 100);
    return QString::number(percent) + u'%';
}

double clampedZoom(double zoom)
{
    if (std::isnan(zoom) || zoom < 0.5)
        return 0.5;
    return std::min(zoom, 3.0);
}

bool fitsWidth(double zoom)
{
    return std::abs(clampedZoom(zoom) - 1) < 0.01;
}

double magnification(double zoom, double paneWidth, double referenceWidth)
{
    const double reference = referenceWidth <= 1 ? 1 : referenceWidth;
    const double fit = paneWidth > 1 ? paneWidth / reference : 1;
    return clampedZoom(zoom) * fit;
}

bool shouldApplyMagnification(double current, double target)
{
    return std::abs(current - target) > 0.02;
}

int pageIndex(qint64 page, int pageCount)
{
    return int(std::max<qint64>(0, std::min<qint64>(pageCount - 1, page - 1)));
}

OriginalContent originalContent(const OriginalContentInputs& inputs)
{
    const auto failure = KnowledgeOriginalFailure(inputs.failure);
    const auto kind = KnowledgeOriginalKind(inputs.kind);
    if (failure == KnowledgeOriginalFailure::missing || failure == KnowledgeOriginalFailure::locked
        || failure == KnowledgeOriginalFailure::unreadable)
        return OriginalContent::placeholder;
    if (kind == KnowledgeOriginalKind::file && inputs.hasPreviewURL)
        return OriginalContent::preview;
    if (kind == KnowledgeOriginalKind::image && inputs.hasImage)
        return OriginalContent::image;
    if (inputs.hasPdf)
        return OriginalContent::pdf;
    if (inputs.isLoading)
        return OriginalContent::nothing;
    return OriginalContent::placeholder;
}

int placeholderFailure(int failure)
{
    if (KnowledgeOriginalFailure(failure) == KnowledgeOriginalFailure::none)
        return int(KnowledgeOriginalFailure::missing);
    return failure;
}

} // namespace KnowledgeOriginalViewRules
