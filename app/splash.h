#pragma once

class QSplashScreen;
class QPixmap;

class QString;

// The picture that the splash shows: the picture file fitted into 420 x 420, or a black
// 420 x 420 square when the file is missing or unreadable, clipped to the rounded outline.
QPixmap rounded_splash_pixmap(const QString& picture_file);

// The rounded splash screen, not yet shown.
QSplashScreen* create_splash_screen();
