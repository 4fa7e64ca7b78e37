#include "app/splash.h"

#include "app/resources.h"

#include <QBitmap>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSplashScreen>

namespace {

constexpr int SPLASH_SIDE = 420;
constexpr qreal SPLASH_CORNER_RADIUS = 72.0;

QPainterPath rounded_outline(const QSize& size)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), SPLASH_CORNER_RADIUS, SPLASH_CORNER_RADIUS,
                        Qt::AbsoluteSize);
    return path;
}

} // namespace

QPixmap rounded_splash_pixmap(const QString& picture_file)
{
    QPixmap picture(picture_file);
    if (picture.isNull()) {
        picture = QPixmap(SPLASH_SIDE, SPLASH_SIDE);
        picture.fill(Qt::black);
    } else {
        picture = picture.scaled(SPLASH_SIDE, SPLASH_SIDE, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }

    QPixmap rounded(picture.size());
    rounded.fill(Qt::transparent);
    QPainter painter(&rounded);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(rounded_outline(picture.size()));
    painter.drawPixmap(0, 0, picture);
    painter.end();
    return rounded;
}

QSplashScreen* create_splash_screen()
{
    const QPixmap rounded =
        rounded_splash_pixmap(resource_path(QStringLiteral("assets/Kovalin_Official.png")));
    auto* splash = new QSplashScreen(rounded, Qt::WindowStaysOnTopHint);
    splash->setWindowFlag(Qt::FramelessWindowHint);
    splash->setAttribute(Qt::WA_TranslucentBackground);

    QBitmap mask(rounded.size());
    mask.clear();
    QPainter painter(&mask);
    painter.fillPath(rounded_outline(rounded.size()), Qt::color1);
    painter.end();
    splash->setMask(mask);
    return splash;
}
