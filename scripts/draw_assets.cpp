// Draws the application's icon (assets/Kovalin_Official.ico: 16, 24, 32, 48, 64 and 256 pixels,
// each drawn at its own size) and splash picture (assets/Kovalin_Official.png), and the 256- and
// 48-pixel PNGs that the desktop menus show (assets/kovalin_256.png, assets/kovalin_48.png).
// Run once after changing the artwork:
//   g++ -std=c++20 -fPIC scripts/draw_assets.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/draw_assets
//   QT_QPA_PLATFORM=offscreen /tmp/draw_assets assets
#include <QBuffer>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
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

void put_le(QByteArray& bytes, quint32 value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes.append(char((value >> (8 * i)) & 0xff));
}

// One image of an icon file as Windows keeps it: a 32-bit bottom-up bitmap with its height
// doubled for the (empty) AND mask that follows it, or a PNG for 256 pixels.
QByteArray icon_entry_data(const QImage& drawn)
{
    const QImage image = drawn.convertToFormat(QImage::Format_ARGB32);
    const int side = image.width();
    if (side >= 256) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return png;
    }
    QByteArray bytes;
    put_le(bytes, 40, 4); // BITMAPINFOHEADER
    put_le(bytes, quint32(side), 4);
    put_le(bytes, quint32(side * 2), 4);
    put_le(bytes, 1, 2);
    put_le(bytes, 32, 2);
    put_le(bytes, 0, 4);
    put_le(bytes, 0, 4);
    put_le(bytes, 0, 4);
    put_le(bytes, 0, 4);
    put_le(bytes, 0, 4);
    put_le(bytes, 0, 4);
    for (int y = side - 1; y >= 0; --y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < side; ++x)
            put_le(bytes, line[x], 4); // B, G, R, A
    }
    const int mask_row = ((side + 31) / 32) * 4; // transparency comes from the alpha channel
    bytes.append(QByteArray(mask_row * side, '\0'));
    return bytes;
}

bool write_icon_file(const QString& path, const QList<int>& sides)
{
    QByteArray directory;
    QByteArray images;
    put_le(directory, 0, 2);
    put_le(directory, 1, 2); // an icon
    put_le(directory, quint32(sides.size()), 2);
    const int first_offset = 6 + 16 * int(sides.size());
    for (const int side : sides) {
        const QByteArray data = icon_entry_data(icon_image(side));
        put_le(directory, side >= 256 ? 0 : side, 1);
        put_le(directory, side >= 256 ? 0 : side, 1);
        put_le(directory, 0, 1);  // no palette
        put_le(directory, 0, 1);
        put_le(directory, 1, 2);  // planes
        put_le(directory, 32, 2); // bits per pixel
        put_le(directory, quint32(data.size()), 4);
        put_le(directory, quint32(first_offset + images.size()), 4);
        images.append(data);
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(directory + images) == directory.size() + images.size();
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
    return write_icon_file(folder + QStringLiteral("/Kovalin_Official.ico"), {16, 24, 32, 48, 64, 256}) ? 0 : 1;
}
