#pragma once

class QSplashScreen;
class QPixmap;

// The picture that the splash shows: the splash asset fitted into 420 x 420, or a black
// 420 x 420 square when the asset is missing, clipped to the rounded outline.
QPixmap rounded_splash_pixmap();

// The rounded splash screen, not yet shown.
QSplashScreen* create_splash_screen();
