// The splash and the preview on a screen scaled to 200 %: each of the screen's pixels shows a
// pixel of the picture itself, none an enlarged copy of a smaller one.
#include "app/splash.h"
#include "window/responsive_preview_label.h"
#include "window_test_support.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QSplashScreen>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using gui::ResponsivePreviewLabel;

class HighDpiTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        window_testing::isolate_test_environment();
        // The numbers in this class are worked out for a scale of 2. If the platform did not apply
        // it, this stops the run before the other tests give misleading results.
        QCOMPARE(qApp->devicePixelRatio(), 2.0);
    }

    void splash_is_drawn_at_the_screens_resolution_data()
    {
        // The size of the source picture, and beside it the size expected in the screen's pixels.
        // An invalid QSize stands for a missing file.
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("pixels");
        QTest::newRow("landscape") << QSize(840, 630) << QSize(840, 630);
        QTest::newRow("portrait") << QSize(630, 840) << QSize(630, 840);
        // The splash may be at most 420 units wide and high, which is 840 pixels at this scale.
        // Only this picture is larger and gets scaled down; the two above fit and keep their size.
        QTest::newRow("square") << QSize(1000, 1000) << QSize(840, 840);
        QTest::newRow("missing") << QSize() << QSize(840, 840);
    }

    void splash_is_drawn_at_the_screens_resolution()
    {
        QFETCH(QSize, picture);
        QFETCH(QSize, pixels);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("splash.png"));
        // For the row without a picture no file is written, so the function gets a path that leads
        // nowhere.
        if (picture.isValid()) {
            QImage image(picture, QImage::Format_RGB32);
            image.fill(Qt::white);
            QVERIFY(image.save(file));
        }
        const QPixmap rounded = rounded_splash_pixmap(file, 2.0);
        QCOMPARE(rounded.size(), pixels);
        QCOMPARE(rounded.devicePixelRatio(), 2.0);
        QCOMPARE(rounded.deviceIndependentSize(), QSizeF(pixels) / 2);
        // The 72-pixel rounding is 144 of the screen's pixels.
        const QImage image = rounded.toImage();
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        // The corner's arc has its centre at (144, 144). The point (20, 20) is about 175 pixels
        // away from it, more than the radius of 144, so it lies outside and is transparent.
        QCOMPARE(qAlpha(image.pixel(20, 20)), 0);
        // Here the arc meets the top edge, so the picture must be fully opaque again.
        QCOMPARE(qAlpha(image.pixel(144, 0)), 255);
        QCOMPARE(qAlpha(image.pixel(image.width() - 1, image.height() - 1)), 0);
        const QRgb centre = image.pixel(image.width() / 2, image.height() / 2);
        // The source is plain white, which gives 255. Without a picture the middle must have the
        // grey value 0.
        QCOMPARE(qGray(centre), picture.isValid() ? 255 : 0);
    }

    void splash_screen_takes_the_primary_screens_scale()
    {
        // The function hands over a plain pointer, and the caller has to delete the splash.
        const std::unique_ptr<QSplashScreen> splash(create_splash_screen());
        QCOMPARE(splash->pixmap().devicePixelRatio(), 2.0);
        // The widget is measured in units and the pixmap in pixels, so they match only after
        // division by the scale.
        QCOMPARE(QSizeF(splash->size()), splash->pixmap().deviceIndependentSize());
        QVERIFY(splash->size().width() <= 420 && splash->size().height() <= 420);
    }

    // The label's pixels, whatever their ratio to the label's own size.
    static QImage shown_pixels(const ResponsivePreviewLabel& label)
    {
        // Brings the pixels to the format of the expected images, since images of different
        // formats do not compare reliably.
        QImage pixels = label.pixmap().toImage().convertToFormat(QImage::Format_RGB32);
        pixels.setDevicePixelRatio(1.0);
        return pixels;
    }

    void preview_shows_the_frames_own_pixels()
    {
        // Fine stripes vanish when a picture is scaled down and enlarged again.
        QImage image(1920, 1080, QImage::Format_RGB32);
        // The columns alternate between black and white, each one pixel wide, so any scaling would
        // mix them to grey.
        for (int x = 0; x < image.width(); ++x) {
            const QRgb colour = (x % 2) ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
            for (int y = 0; y < image.height(); ++y)
                image.setPixel(x, y, colour);
        }
        const QPixmap original = QPixmap::fromImage(image);
        ResponsivePreviewLabel label(original);
        label.show();
        label.resize(960, 540);
        // Lets the events of the resize arrive, so that the label can fit its pixmap before it is
        // checked.
        QApplication::processEvents();
        QCOMPARE(label.devicePixelRatioF(), 2.0);
        // 960 x 540 of the label are the frame's 1920 x 1080, unscaled.
        QCOMPARE(label.pixmap().size(), QSize(1920, 1080));
        QCOMPARE(label.pixmap().devicePixelRatio(), 2.0);
        QCOMPARE(shown_pixels(label), image);

        // The label now has 1600 x 1600 pixels. The width is the limit: 1920 shrinks to 1600, so
        // 1080 becomes 900.
        label.resize(800, 800);
        QApplication::processEvents();
        QCOMPARE(label.pixmap().size(), QSize(1600, 900));
        // Scaled in one step from the full frame. A label that scaled from a pixmap already
        // reduced would show other pixels.
        const QImage expected = original.scaled(QSize(1600, 900), Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                    .toImage()
                                    .convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown_pixels(label), expected);
    }
};

// QTEST_MAIN would create the application at once and leave no place to set the scale first.
int main(int argc, char* argv[])
{
    // Before the application object, which reads it.
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication application(argc, argv);
    HighDpiTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "high_dpi_test.moc"
