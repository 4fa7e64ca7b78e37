/*
 * Draws the splash picture through a rounded clip, then masks the window to the same outline. One
 * path function serves both, so the picture's edge and the window's edge follow the same curve.
 * The caller owns the returned screen, and the GUI application must exist first because pixmaps
 * and the screen scale depend on it.
 */
#include "app/splash.h"

#include "app/resources.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScreen>
#include <QSplashScreen>

namespace {

constexpr int SPLASH_SIDE = 420;
constexpr qreal SPLASH_CORNER_RADIUS = 72.0;

QPainterPath rounded_outline(const QSizeF& size)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), size), SPLASH_CORNER_RADIUS, SPLASH_CORNER_RADIUS, Qt::AbsoluteSize);
    return path;
}

} // namespace

QPixmap rounded_splash_pixmap(const QString& picture_file, qreal device_pixel_ratio)
{
    // Fitted straight from the file at the screen's resolution: a 420-pixel picture enlarged by
    // the screen would look soft.
    const int side = qRound(SPLASH_SIDE * device_pixel_ratio);
    QPixmap picture(picture_file);
    if (picture.isNull()) {
        picture = QPixmap(side, side);
        picture.fill(Qt::black);
    } else {
        // Keeps proportions, so the result need not be square: at ratio 1.5 a 1200 x 600 picture
        // becomes 630 x 315 pixels, shown as 420 x 210.
        picture = picture.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    // Set after scaling, which counts real pixels; both pixmaps need the same ratio to line up
    // when drawn.
    picture.setDevicePixelRatio(device_pixel_ratio);

    QPixmap rounded(picture.size());
    rounded.setDevicePixelRatio(device_pixel_ratio);
    // A new pixmap's contents are undefined, so the corners outside the clip must be cleared.
    rounded.fill(Qt::transparent);
    QPainter painter(&rounded);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(rounded_outline(rounded.deviceIndependentSize()));
    painter.drawPixmap(0, 0, picture);
    painter.end();
    return rounded;
}

QSplashScreen* create_splash_screen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QPixmap rounded = rounded_splash_pixmap(resource_path(QStringLiteral("assets/Kovalin_Official.png")),
                                                  screen ? screen->devicePixelRatio() : 1.0);
    auto* splash = new QSplashScreen(rounded, Qt::WindowStaysOnTopHint);
    splash->setWindowFlag(Qt::FramelessWindowHint);
    splash->setAttribute(Qt::WA_TranslucentBackground);

    // The mask is in device-independent pixels, as the window is.
    const QSizeF size = rounded.deviceIndependentSize();
    QBitmap mask(size.toSize());
    mask.clear();
    QPainter painter(&mask);
    painter.fillPath(rounded_outline(size), Qt::color1);
    painter.end();
    splash->setMask(mask);
    return splash;
}
