#include "journeys/ScreenContrast.h"

#include "design/ColorContrast.h"
#include "settings/SegmentedPicker.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QGuiApplication>
#include <QGraphicsEffect>
#include <QHash>
#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>

#include <algorithm>
#include <utility>

namespace {

// Pixels this close to the background are noise (paper grain, a faint border), not ink.
constexpr double kNoiseRatio = 1.15;
// The ink must cover this share of the pixels that differ from the background.
constexpr double kInkShare = 0.03;

QString screenContrastText(const QWidget* widget)
{
    QString text;
    if (auto* button = qobject_cast<const QAbstractButton*>(widget))
        text = button->text();
    else if (auto* label = qobject_cast<const QLabel*>(widget))
        text = label->text();
    if (Qt::mightBeRichText(text)) {
        QTextDocument document;
        document.setHtml(text);
        text = document.toPlainText();
    }
    return text.simplified();
}

ScreenContrast::Kind textKind(const QWidget* widget)
{
    const QFontInfo font(widget->font());
    const bool bold = font.weight() >= QFont::DemiBold;
    return font.pixelSize() >= 24 || (bold && font.pixelSize() >= 19) ? ScreenContrast::Kind::largeText
                                                                        : ScreenContrast::Kind::bodyText;
}

// The part of `widget` the user can see, in screen coordinates.
QRect shownArea(const QWidget* widget)
{
    const QRect visible = widget->visibleRegion().boundingRect();
    if (visible.isEmpty())
        return {};
    return QRect(widget->mapToGlobal(visible.topLeft()), visible.size());
}

QString describe(const QWidget* widget, const QRect& area, const QString& what, const ScreenContrast::Reading& reading,
                 double needed)
{
    return QStringLiteral("%1 \"%2\" %3 at %4,%5 %6x%7: %8:1 (%9 on %10), needs %11:1")
        .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName(), what.left(40))
        .arg(area.x())
        .arg(area.y())
        .arg(area.width())
        .arg(area.height())
        .arg(reading.ratio, 0, 'f', 2)
        .arg(reading.ink.name(), reading.background.name())
        .arg(needed, 0, 'f', 1);
}

// A widget under a graphics effect may be drawn moved or faded from where its rectangle says.
bool drawnThroughAnEffect(const QWidget* widget)
{
    for (const QWidget* up = widget; up; up = up->parentWidget()) {
        if (up->graphicsEffect() && up->graphicsEffect()->isEnabled())
            return true;
    }
    return false;
}

// Whether a button draws its text (a tool button may show only its glyph).
bool drawsText(const QAbstractButton* button)
{
    auto* tool = qobject_cast<const QToolButton*>(button);
    return qobject_cast<const QPushButton*>(button) || qobject_cast<const QCheckBox*>(button)
        || qobject_cast<const QRadioButton*>(button) || (tool && tool->toolButtonStyle() != Qt::ToolButtonIconOnly);
}

} // namespace

double ScreenContrast::required(Kind kind)
{
    return kind == Kind::bodyText ? ColorContrast::kBodyText : ColorContrast::kLargeTextAndGlyphs;
}

ScreenContrast::Reading ScreenContrast::read(const QImage& screen, const QRect& area)
{
    const QRect inside = area.intersected(screen.rect());
    Reading reading;
    if (inside.isEmpty())
        return reading;
    const QImage pixels = screen.copy(inside).convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, qint64> counts;
    for (int y = 0; y < pixels.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x)
            ++counts[line[x] | 0xff000000u];
    }
    // The background is found among shades grouped coarsely, so a gentle gradient (a button's
    // face) counts as one colour and wins over a thin border of a single exact shade; its most
    // common exact colour stands for it.
    const auto coarse = [](QRgb pixel) { return ((qRed(pixel) >> 4) << 8) | ((qGreen(pixel) >> 4) << 4) | (qBlue(pixel) >> 4); };
    QHash<int, qint64> groups;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        groups[coarse(it.key())] += it.value();
    auto group = groups.cbegin();
    for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
        if (it.value() > group.value())
            group = it;
    }
    QRgb background = 0;
    qint64 backgroundCount = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (coarse(it.key()) == group.key() && it.value() > backgroundCount) {
            background = it.key();
            backgroundCount = it.value();
        }
    }
    reading.background = QColor::fromRgb(background);
    reading.ink = reading.background;

    struct Candidate
    {
        double ratio;
        qint64 count;
        QColor colour;
    };
    QList<Candidate> candidates;
    qint64 differing = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const QColor colour = QColor::fromRgb(it.key());
        const double ratio = ColorContrast::ratio(colour, reading.background);
        if (ratio < kNoiseRatio)
            continue;
        candidates.append({ratio, it.value(), colour});
        differing += it.value();
    }
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) { return a.ratio > b.ratio; });
    const qint64 enough = std::max<qint64>(3, qint64(differing * kInkShare));
    qint64 covered = 0;
    for (const Candidate& candidate : candidates) {
        covered += candidate.count;
        if (covered >= enough) {
            reading.ink = candidate.colour;
            reading.ratio = candidate.ratio;
            break;
        }
    }
    return reading;
}

bool ScreenContrast::visiblyDiffer(const QColor& first, const QColor& second)
{
    if (ColorContrast::ratio(first, second) >= 1.4)
        return true;
    // Two colours of like lightness still differ when their hues are far apart.
    const int distance = std::abs(first.red() - second.red()) + std::abs(first.green() - second.green())
        + std::abs(first.blue() - second.blue());
    return distance >= 120;
}

QStringList ScreenContrast::faultsIn(QWidget* window, const QImage& screen)
{
    QStringList faults;
    auto check = [&](const QWidget* widget, const QRect& area, Kind kind, const QString& what) {
        if (area.width() < 4 || area.height() < 4)
            return;
        const Reading reading = read(screen, area);
        const double needed = required(kind);
        if (reading.ratio + 0.005 < needed)
            faults << describe(widget, area, what, reading, needed);
    };
    QList<QWidget*> widgets{window};
    widgets += window->findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        if (!widget->isVisible() || !widget->isEnabled() || widget->window() != window || drawnThroughAnEffect(widget))
            continue;
        const QRect area = shownArea(widget);
        // A widget mostly scrolled away or covered cannot be judged by the sliver that shows.
        if (area.isEmpty() || qint64(area.width()) * area.height() * 2 < qint64(widget->width()) * widget->height())
            continue;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            const QString text = screenContrastText(label);
            if (!text.isEmpty())
                check(label, area, textKind(label), text);
            else if (!label->pixmap().isNull())
                check(label, area, Kind::glyph, QStringLiteral("(glyph)"));
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            const QString text = screenContrastText(button).remove(QLatin1Char('&'));
            if (!text.isEmpty() && drawsText(button))
                check(button, area, textKind(button), text);
            else if (!button->icon().isNull())
                check(button, area, Kind::glyph, text.isEmpty() ? button->accessibleName() : text);
        } else if (auto* list = qobject_cast<QListView*>(widget)) {
            const QRect viewport = list->viewport()->rect();
            const int iconRoom = list->iconSize().width() + 8;
            for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row) {
                const QModelIndex index = list->model()->index(row, 0, list->rootIndex());
                const QRect item = list->visualRect(index).intersected(viewport);
                if (item.isEmpty() || !(index.flags() & Qt::ItemIsEnabled))
                    continue;
                const QRect onScreen(list->viewport()->mapToGlobal(item.topLeft()), item.size());
                const bool hasIcon = !index.data(Qt::DecorationRole).isNull();
                const QString text = index.data(Qt::DisplayRole).toString();
                if (hasIcon)
                    check(list, onScreen.adjusted(0, 0, -(onScreen.width() - iconRoom), 0), Kind::glyph, text + QStringLiteral(" (glyph)"));
                if (!text.isEmpty())
                    check(list, onScreen.adjusted(hasIcon ? iconRoom : 0, 0, 0, 0), Kind::bodyText, text);
            }
        }
    }
    return faults;
}

QStringList ScreenContrast::faintIndicators(QWidget* window, const QImage& screen)
{
    QStringList faults;
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        if (!widget->isVisible() || !widget->isEnabled() || widget->window() != window || drawnThroughAnEffect(widget)
            || shownArea(widget).isEmpty())
            continue;
        QRect indicator;
        QString what;
        auto* box = qobject_cast<QCheckBox*>(widget);
        auto* radio = qobject_cast<QRadioButton*>(widget);
        if (box || radio) {
            // A box drawn by a style sheet or a painter of its own has no standard indicator.
            if (!widget->styleSheet().isEmpty())
                continue;
            QStyleOptionButton option;
            option.initFrom(widget);
            option.text = static_cast<QAbstractButton*>(widget)->text();
            const QStyle::SubElement element = box ? QStyle::SE_CheckBoxIndicator : QStyle::SE_RadioButtonIndicator;
            indicator = widget->style()->subElementRect(element, &option, widget).adjusted(-3, -3, 3, 3);
            what = option.text + (box ? QStringLiteral(" (check box)") : QStringLiteral(" (radio button)"));
        } else if (auto* bar = qobject_cast<QProgressBar*>(widget)) {
            indicator = bar->rect().adjusted(-2, -2, 2, 2);
            what = bar->accessibleName().isEmpty() ? QStringLiteral("(progress bar)") : bar->accessibleName();
        } else {
            continue;
        }
        const QRect area(widget->mapToGlobal(indicator.topLeft()), indicator.size());
        const Reading reading = read(screen, area);
        const double needed = required(Kind::glyph);
        if (reading.ratio + 0.005 < needed)
            faults << describe(widget, area, what, reading, needed);
    }
    return faults;
}

QStringList ScreenContrast::disabledLookingEnabled(QWidget* window, const QImage& screen)
{
    struct Face
    {
        QPushButton* button;
        Reading reading;
    };
    QList<Face> enabled;
    QList<Face> disabled;
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        if (!button->isVisible() || button->window() != window || drawnThroughAnEffect(button) || button->text().isEmpty()
            || button->isFlat() || !button->styleSheet().isEmpty())
            continue;
        const QRect area = shownArea(button);
        if (area.width() < 4 || area.height() < 4)
            continue;
        (button->isEnabled() ? enabled : disabled).append({button, read(screen, area)});
    }
    QStringList faults;
    for (const Face& off : std::as_const(disabled)) {
        for (const Face& on : std::as_const(enabled)) {
            // On an enabled button's face, only text faded below 3:1 says it cannot be pressed.
            if (visiblyDiffer(off.reading.background, on.reading.background) || off.reading.ratio < required(Kind::glyph))
                continue;
            faults << QStringLiteral("disabled \"%1\" (%2 on %3) looks like enabled \"%4\" (%5 on %6)")
                          .arg(off.button->text().remove(QLatin1Char('&')), off.reading.ink.name(), off.reading.background.name(),
                               on.button->text().remove(QLatin1Char('&')), on.reading.ink.name(), on.reading.background.name());
            break;
        }
    }
    return faults;
}

QStringList ScreenContrast::sameLookingSegments(QWidget* window, const QImage& screen)
{
    QStringList faults;
    for (SegmentedPicker* picker : window->findChildren<SegmentedPicker*>()) {
        if (!picker->isVisible() || shownArea(picker).isEmpty())
            continue;
        QAbstractButton* chosen = picker->button(picker->value());
        if (!chosen)
            continue;
        const QColor chosenFill = read(screen, shownArea(chosen)).background;
        for (QAbstractButton* other : picker->findChildren<QAbstractButton*>()) {
            if (other == chosen || !other->isVisible())
                continue;
            const QColor otherFill = read(screen, shownArea(other)).background;
            if (!visiblyDiffer(chosenFill, otherFill))
                faults << QStringLiteral("\"%1\" (%2) looks like \"%3\" (%4)")
                              .arg(chosen->text(), chosenFill.name(), other->text(), otherFill.name());
        }
    }
    return faults;
}

QStringList ScreenContrast::lookFaults(QWidget* window, const QImage& screen)
{
    QStringList faults = faultsIn(window, screen);
    faults += faintIndicators(window, screen);
    faults += disabledLookingEnabled(window, screen);
    for (const QString& fault : sameLookingSegments(window, screen))
        faults << QStringLiteral("segment ") + fault;
    return faults;
}

QStringList ScreenContrast::blackEdges(QWidget* window, const QImage& screen, int band)
{
    const QRect frame = QRect(window->mapToGlobal(QPoint(0, 0)), window->size()).intersected(screen.rect());
    const QRect inner = frame.adjusted(band, band, -band, -band);
    qint64 black = 0;
    QPoint first;
    for (int y = frame.top(); y <= frame.bottom(); ++y) {
        for (int x = frame.left(); x <= frame.right(); ++x) {
            if (inner.contains(x, y) || (screen.pixel(x, y) & 0xffffffu) != 0)
                continue;
            if (black++ == 0)
                first = QPoint(x, y);
        }
    }
    if (black == 0)
        return {};
    return {QStringLiteral("%1 \"%2\": %3 black pixels along its edges, the first at %4,%5")
                .arg(QString::fromLatin1(window->metaObject()->className()), window->objectName())
                .arg(black)
                .arg(first.x())
                .arg(first.y())};
}

QImage ScreenContrast::grabScreen()
{
    QCoreApplication::processEvents();
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->grabWindow(0).toImage() : QImage();
}

QImage ScreenContrast::grabStillScreen()
{
    QImage last = grabScreen();
    QElapsedTimer waited;
    waited.start();
    int stillFor = 0;
    while (stillFor < 3 && waited.elapsed() < 3000) {
        QTest::qWait(80);
        QImage now = grabScreen();
        stillFor = now == last ? stillFor + 1 : 0;
        last = std::move(now);
    }
    return last;
}
