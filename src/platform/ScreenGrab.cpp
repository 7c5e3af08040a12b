#include "platform/ScreenGrab.h"

#include "platform/PortalRequest.h"
#include "platform/PortalScreenshot.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

xcb_connection_t* screenGrabX11Connection()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Draws the current cursor image at its place on the screen's picture.
void drawX11Cursor(QImage& image, const QScreen& screen, qreal scale)
{
    xcb_connection_t* c = screenGrabX11Connection();
    if (!c)
        return;
    std::unique_ptr<xcb_xfixes_query_version_reply_t, decltype(&std::free)> version(
        xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION),
                                       nullptr),
        &std::free);
    if (!version || version->major_version < 1)
        return;
    std::unique_ptr<xcb_xfixes_get_cursor_image_reply_t, decltype(&std::free)> cursor(
        xcb_xfixes_get_cursor_image_reply(c, xcb_xfixes_get_cursor_image(c), nullptr), &std::free);
    if (!cursor || cursor->width == 0 || cursor->height == 0)
        return;
    // XFixes hands premultiplied ARGB, one 32-bit word per pixel.
    const uint32_t* pixels = xcb_xfixes_get_cursor_image_cursor_image(cursor.get());
    QImage cursorImage(cursor->width, cursor->height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < cursor->height; ++y)
        std::copy_n(pixels + y * cursor->width, cursor->width, reinterpret_cast<uint32_t*>(cursorImage.scanLine(y)));
    // X reports native pixels; the screen's origin is in points.
    const QPoint origin = (QPointF(screen.geometry().topLeft()) * scale).toPoint();
    const QPoint at(cursor->x - cursor->xhot - origin.x(), cursor->y - cursor->yhot - origin.y());
    QPainter painter(&image);
    painter.drawImage(at, cursorImage);
}

} // namespace

namespace ScreenGrab {

std::optional<Capture> grabScreenUnderPointer()
{
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    const QPixmap pixmap = screen->grabWindow(0);
    if (pixmap.isNull())
        return std::nullopt;
    Capture capture;
    capture.scale = std::max<qreal>(1.0, screen->devicePixelRatio());
    capture.pointSize = screen->geometry().size();
    capture.image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    drawX11Cursor(capture.image, *screen, capture.scale);
    return capture;
}

QCoro::Task<Grab> grabScreen(CancelToken token)
{
    if (!DesktopPortal::isWaylandSession())
        co_return Grab{grabScreenUnderPointer()};
    QCoro::Task<PortalScreenshot::Shot> shooting = PortalScreenshot::shoot(token);
    const PortalScreenshot::Shot shot = co_await token.task(std::move(shooting));
    const std::optional<QImage>& image = shot.image;
    if (!image) {
        if (shot.outcome == PortalScreenshot::Outcome::declined)
            co_return Grab{std::nullopt, Refusal::declined};
        if (shot.outcome == PortalScreenshot::Outcome::unavailable)
            co_return Grab{std::nullopt, Refusal::noScreenshotService};
        co_return Grab{};
    }
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    Capture capture;
    capture.scale = screen ? std::max<qreal>(1.0, screen->devicePixelRatio()) : 1.0;
    capture.image = image->convertToFormat(QImage::Format_ARGB32_Premultiplied);
    capture.pointSize = (QSizeF(capture.image.size()) / capture.scale).toSize();
    co_return Grab{capture};
}

} // namespace ScreenGrab
