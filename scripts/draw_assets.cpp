// Draws the application's icon (assets/Kovalin_Official.ico) and splash picture
// (assets/Kovalin_Official.png), and the 256- and 48-pixel PNGs that the desktop menus show
// (assets/kovalin_256.png, assets/kovalin_48.png). Run once after changing the artwork:
//   g++ -std=c++20 -fPIC scripts/draw_assets.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/draw_assets
//   QT_QPA_PLATFORM=offscreen /tmp/draw_assets assets
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace {

// A vinyl record half covered by a square sleeve, with a play triangle: music becoming video.
void draw_emblem(QPainter& p, const QRectF& area)
{
    const qreal s = area.width();
    p.save();
    p.translate(area.topLeft());
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient background(0, 0, s, s);
    background.setColorAt(0.0, QColor(0x10, 0x2a, 0x4c));
    background.setColorAt(1.0, QColor(0x0f, 0x6c, 0xbd));
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(0, 0, s, s), s * 0.18, s * 0.18);
    p.fillPath(rounded, background);

    // record
    const QPointF centre(s * 0.60, s * 0.50);
    const qreal r = s * 0.30;
    QRadialGradient vinyl(centre, r);
    vinyl.setColorAt(0.0, QColor(40, 40, 48));
    vinyl.setColorAt(1.0, QColor(8, 8, 12));
    p.setPen(Qt::NoPen);
    p.setBrush(vinyl);
    p.drawEllipse(centre, r, r);
    p.setPen(QPen(QColor(255, 255, 255, 40), s * 0.006));
    p.setBrush(Qt::NoBrush);
    for (qreal k : {0.55, 0.70, 0.85})
        p.drawEllipse(centre, r * k, r * k);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xf5, 0xa6, 0x23));
    p.drawEllipse(centre, r * 0.28, r * 0.28);

    // sleeve
    const QRectF sleeve(s * 0.16, s * 0.20, s * 0.60 * 0.75, s * 0.60);
    QLinearGradient paper(sleeve.topLeft(), sleeve.bottomRight());
    paper.setColorAt(0.0, QColor(0xfa, 0xfa, 0xfa));
    paper.setColorAt(1.0, QColor(0xdd, 0xe3, 0xea));
    p.setBrush(paper);
    p.drawRoundedRect(sleeve, s * 0.03, s * 0.03);

    // play triangle on the sleeve
    const QPointF c = sleeve.center();
    const qreal t = sleeve.width() * 0.28;
    QPainterPath play;
    play.moveTo(c.x() - t * 0.6, c.y() - t);
    play.lineTo(c.x() + t, c.y());
    play.lineTo(c.x() - t * 0.6, c.y() + t);
    play.closeSubpath();
    p.fillPath(play, QColor(0x0f, 0x6c, 0xbd));
    p.restore();
}

QImage icon_image(int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    draw_emblem(p, QRectF(0, 0, side, side));
    return image;
}

QImage splash_image()
{
    const int w = 840, h = 630;
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient background(0, 0, 0, h);
    background.setColorAt(0.0, QColor(0x0b, 0x1d, 0x36));
    background.setColorAt(1.0, QColor(0x12, 0x4a, 0x85));
    p.fillRect(image.rect(), background);
    draw_emblem(p, QRectF((w - 300) / 2.0, 70, 300, 300));

    QFont title(QStringLiteral("Noto Sans CJK JP"));
    title.setPixelSize(84);
    title.setWeight(QFont::Bold);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 390, w, 110), Qt::AlignCenter, QStringLiteral("Kovalin"));
    QFont sub(QStringLiteral("Noto Sans CJK JP"));
    sub.setPixelSize(30);
    p.setFont(sub);
    p.setPen(QColor(0xcf, 0xe4, 0xff));
    p.drawText(QRectF(0, 495, w, 50), Qt::AlignCenter, QStringLiteral("MP3 → MP4"));
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("assets");
    splash_image().save(folder + QStringLiteral("/Kovalin_Official.png"));
    if (!icon_image(256).save(folder + QStringLiteral("/kovalin_256.png")) ||
        !icon_image(48).save(folder + QStringLiteral("/kovalin_48.png")))
        return 1;
    QImageWriter ico(folder + QStringLiteral("/Kovalin_Official.ico"), "ico");
    return ico.write(icon_image(256)) ? 0 : 1;
}
