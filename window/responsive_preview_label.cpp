#include "window/responsive_preview_label.h"

#include <QResizeEvent>

namespace gui {

ResponsivePreviewLabel::ResponsivePreviewLabel(const QPixmap& pixmap, QWidget* parent)
    : QLabel(parent), original_pixmap(pixmap)
{
    setAlignment(Qt::AlignCenter);
    setMinimumSize(640, 360);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    update_scaled_pixmap();
}

void ResponsivePreviewLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    update_scaled_pixmap();
}

void ResponsivePreviewLabel::update_scaled_pixmap()
{
    if (original_pixmap.isNull()) {
        clear();
        return;
    }
    if (width() <= 0 || height() <= 0)
        return;
    // Scaled to the screen's pixels, not the label's device-independent ones: at 150 % or 200 % a
    // picture scaled to the label's size and enlarged by the screen would look softer than the
    // video it shows.
    const qreal ratio = devicePixelRatioF();
    const QSize target = (QSizeF(size()) * ratio).toSize();
    const QSize fitted = original_pixmap.size().scaled(target, Qt::KeepAspectRatio);
    // Resize events often leave the fitted size as it was (a change in the other direction only):
    // the smooth scaling of a full-size frame is the expensive part, so skip it then.
    if (!pixmap().isNull() && pixmap().size() == fitted && pixmap().devicePixelRatio() == ratio)
        return;
    QPixmap scaled = original_pixmap.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(ratio);
    setPixmap(scaled);
}

void ResponsivePreviewLabel::release_pixmap()
{
    clear();
    original_pixmap = QPixmap();
}

} // namespace gui
