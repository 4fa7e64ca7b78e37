/*
 * Borrows font data from the pool and hands it back. load_font() opens the file only when the pool
 * has no released font of the same source and size; the destructor and move assignment return the
 * data through release(). A moved-from Font holds no data, so size(), ascent() and data() must not
 * be called on it.
 */
#include "engine/text/font.h"

#include "engine/app_paths.h"
#include "engine/errors.h"
#include "engine/text/font_data.h"
#include "engine/text/font_pool.h"

#include <QDir>
#include <QFileInfo>

namespace converter {

Font::Font(std::unique_ptr<Data> data) : data_(std::move(data))
{
}
Font::Font(Font&&) noexcept = default;

Font& Font::operator=(Font&& other) noexcept
{
    // Without this check a self-move would give the font's own data away to the pool.
    if (this != &other) {
        release();
        data_ = std::move(other.data_);
    }
    return *this;
}

Font::~Font()
{
    release();
}

void Font::release() noexcept
{
    if (!data_)
        return;
    try {
        font_pool().give_back(std::move(data_));
    } catch (...) {
        data_.reset(); // no room to keep it: it is closed instead
    }
}

int Font::size() const
{
    return data_->size;
}

int Font::ascent() const
{
    return data_->ascent;
}

Font load_font(int size)
{
    const QString path = font_file();
    const QFileInfo file(path);
    if (!file.exists())
        throw ConversionError(
            QStringLiteral("日本語フォントが見つかりません。\n確認場所：%1").arg(QDir::toNativeSeparators(path)));
    const Font::Data::Source source{path, file.size(), file.lastModified()};
    if (std::unique_ptr<Font::Data> data = font_pool().take(source, size))
        return Font(std::move(data));
    try {
        return Font(open_font(source, size));
    } catch (const ImageError&) {
        throw ConversionError(FONT_UNREADABLE, std::current_exception());
    }
}

} // namespace converter
