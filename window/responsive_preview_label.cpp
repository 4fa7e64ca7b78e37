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
    const QSize fitted = original_pixmap.size().scaled(size(), Qt::KeepAspectRatio);
    // Resize events often leave the fitted size as it was (a change in the other direction only):
    // the smooth scaling of a full-size frame is the expensive part, so skip it then.
    if (!pixmap().isNull() && pixmap().size() == fitted)
        return;
    setPixmap(original_pixmap.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void ResponsivePreviewLabel::release_pixmap()
{
    clear();
    original_pixmap = QPixmap();
}

} // namespace gui
