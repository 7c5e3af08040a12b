#pragma once

#include <QString>

// The page texts and zoom arithmetic of the original views.
namespace KnowledgeOriginalViewRules {

// "Page 3 of 9"; "Page 3" while the count is unknown (below 1).
QString pageText(qint64 page, qint64 pageCount);
QString pageAccessibilityLabel(qint64 page, qint64 pageCount);
// "50%" to "300%": the clamped zoom as a whole percentage.
QString zoomPercentText(double zoom);

// The user's zoom within 0.5 … 3 (a value that is not a number gives 0.5).
double clampedZoom(double zoom);
// Whether the zoom is the fitting one (within 0.01 of 1).
bool fitsWidth(double zoom);
// The magnification that shows `referenceWidth` at the clamped zoom in a pane `paneWidth` wide
// (fit factor 1 while the pane has no width yet; a reference of 1 or less counts as 1).
double magnification(double zoom, double paneWidth, double referenceWidth);
// Whether a new magnification differs enough from the current one to be applied.
bool shouldApplyMagnification(double current, double target);

// The 0-based index of the page shown for a 1-based page in a document of `pageCount` pages.
int pageIndex(qint64 page, int pageCount);

// What the original pane shows, first match wins: a failure placeholder, the file preview, the
// image, the PDF, nothing while loading, else the placeholder (none counting as missing).
enum class OriginalContent { placeholder, preview, image, pdf, nothing };
struct OriginalContentInputs
{
    int kind = 0;    // KnowledgeOriginalKind
    int failure = 0; // KnowledgeOriginalFailure
    bool hasPreviewURL = false;
    bool hasImage = false;
    bool hasPdf = false;
    bool isLoading = false;
};
OriginalContent originalContent(const OriginalContentInputs& inputs);
// The failure the placeholder names (none reads as missing).
int placeholderFailure(int failure);

// The width, in points, of the page that previews are laid out on (US Letter).
inline constexpr double kPreviewPageWidth = 612;
inline constexpr double kPreviewPageHeight = 792;
inline constexpr double kMinimumMagnification = 0.25;
inline constexpr double kMaximumMagnification = 8;

} // namespace KnowledgeOriginalViewRules
