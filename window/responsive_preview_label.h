#pragma once

#include <QLabel>
#include <QPixmap>

namespace gui {

// Shows a picture as large as the label allows, proportions kept, in the screen's own pixels (a
// screen scaled to 150 % gets one and a half times as many each way). Every scaled picture is made
// from the original, so growing the label after shrinking it never shows a blurred copy.
class ResponsivePreviewLabel : public QLabel {
    Q_OBJECT

public:
    explicit ResponsivePreviewLabel(const QPixmap& pixmap, QWidget* parent = nullptr);

    void update_scaled_pixmap();

    // Releases the picture (the label then shows nothing).
    void release_pixmap();

    QPixmap original_pixmap;

protected:
    void resizeEvent(QResizeEvent* event) override;
};

} // namespace gui
