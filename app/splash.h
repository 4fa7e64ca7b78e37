#pragma once

#include <QtGlobal>

class QSplashScreen;
class QPixmap;

class QString;

// The picture that the splash shows: the picture file fitted into 420 x 420, or a black
// 420 x 420 square when the file is missing or unreadable, clipped to the rounded outline. Sizes
// are in device-independent pixels; the pixmap holds device_pixel_ratio times as many pixels each
// way, so that it is sharp on a screen scaled to 150 % or 200 %.
QPixmap rounded_splash_pixmap(const QString& picture_file, qreal device_pixel_ratio = 1.0);

// The rounded splash screen for the primary screen's scale, not yet shown.
QSplashScreen* create_splash_screen();
