#include "engine/text_layout.h"

#include "engine/app_paths.h"
#include "engine/errors.h"
#include "engine/file_names.h"
#include "engine/font_bytes.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <hb-ot.h>
#include <hb.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace converter {
namespace {

constexpr char32_t BLANK = U' ';
constexpr char32_t ELLIPSIS = U'\u2026';
constexpr std::u32string_view ELLIPSIS_TEXT = U"\u2026";

// Shaping is local: OpenType lookups look only a few glyphs around a position, so a glyph and
// its place depend only on the characters within this many of its own. Two texts that begin
// alike (a text and a prefix of it, with or without "…" appended) therefore have the same
// glyphs for the characters this far or farther before the place where they part; and a piece
// of a text shaped on its own has the text's glyphs for its characters this far or farther
// from both ends of the piece. Long texts are measured on that basis at a bounded cost per
// measurement, whatever their length and whether HarfBuzz finds places safe to break in them.
constexpr std::size_t RESHAPE_CONTEXT = 32;

// HarfBuzz reads up to this many characters before a shaped piece as its context.
constexpr std::size_t SHAPING_PRE_CONTEXT = 5;

// A long text is shaped in pieces of growing length, from the start as far as it is needed:
// this many characters first, doubling up to MAX_PIECE_LENGTH.
constexpr std::size_t FIRST_PIECE_LENGTH = 4 * RESHAPE_CONTEXT;
constexpr std::size_t MAX_PIECE_LENGTH = 8192;

template <auto Release> struct Releaser {
    template <typename T> void operator()(T* object) const { Release(object); }
};

using FtLibraryPtr = std::unique_ptr<FT_LibraryRec_, Releaser<FT_Done_FreeType>>;
using FtFacePtr = std::unique_ptr<FT_FaceRec_, Releaser<FT_Done_Face>>;
using HbBlobPtr = std::unique_ptr<hb_blob_t, Releaser<hb_blob_destroy>>;
using HbFacePtr = std::unique_ptr<hb_face_t, Releaser<hb_face_destroy>>;
using HbFontPtr = std::unique_ptr<hb_font_t, Releaser<hb_font_destroy>>;
using HbBufferPtr = std::unique_ptr<hb_buffer_t, Releaser<hb_buffer_destroy>>;

// Whole pixels from 26.6 fixed point, rounding down and up.
int floor_px(std::int64_t value)
{
    return static_cast<int>(value >= 0 ? value / 64 : -((-value + 63) / 64));
}

int ceil_px(std::int64_t value)
{
    return -floor_px(-value);
}

QString free_type_error_text(FT_Error error)
{
    const char* text = FT_Error_String(error);
    return text ? QString::fromUtf8(text) : QStringLiteral("FreeType error %1").arg(error);
}

// Longest run of combining marks that is laid out; Unicode's stream-safe text format allows 30
// in a row. Longer runs are never real text, and shaping them costs the square of their length.
constexpr int MAX_COMBINING_MARKS = 30;

// Code points of a UTF-16 text as they are laid out: an unpaired surrogate stays a character of
// its own; marks beyond MAX_COMBINING_MARKS in a row are left out.
std::u32string code_points(QStringView text)
{
    std::u32string result;
    result.reserve(static_cast<std::size_t>(text.size()));
    int marks_in_row = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i].unicode(), text[i + 1].unicode());
            ++i;
        }
        if ((U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_M_MASK) == 0)
            marks_in_row = 0;
        else if (++marks_in_row > MAX_COMBINING_MARKS)
            continue;
        result.push_back(c);
    }
    return result;
}

QString to_qstring(std::u32string_view text)
{
    QString result;
    result.reserve(static_cast<qsizetype>(text.size()));
    for (const char32_t c : text) {
        if (QChar::requiresSurrogates(c)) {
            result.append(QChar(QChar::highSurrogate(c)));
            result.append(QChar(QChar::lowSurrogate(c)));
        } else {
            result.append(QChar(static_cast<char16_t>(c)));
        }
    }
    return result;
}

std::u32string_view without_trailing_blanks(std::u32string_view text)
{
    while (!text.empty() && text.back() == BLANK)
        text.remove_suffix(1);
    return text;
}

std::u32string_view without_leading_blanks(std::u32string_view text)
{
    while (!text.empty() && text.front() == BLANK)
        text.remove_prefix(1);
    return text;
}

// Every run of white space (line breaks included) becomes one blank; none at the ends.
std::u32string collapse_white_space(std::u32string_view text)
{
    std::u32string result;
    result.reserve(text.size());
    bool pending_blank = false;
    for (const char32_t c : text) {
        if (c == U'\r' || c == U'\n' || is_white_space(c)) {
            pending_blank = true;
            continue;
        }
        if (pending_blank && !result.empty())
            result.push_back(BLANK);
        pending_blank = false;
        result.push_back(c);
    }
    return result;
}

} // namespace

struct Font::Data {
    // The font file as it was when the font was read from it.
    struct Source {
        QString path;
        qint64 bytes = 0;
        QDateTime modified;
        bool operator==(const Source&) const = default;
    };

    struct GlyphBounds {
        // Outline box in 26.6 pixels, y upwards; empty for glyphs without ink (a blank).
        FT_BBox box{};
        bool empty = true;
    };

    struct Glyph {
        hb_codepoint_t id = 0;
        std::uint32_t cluster = 0;
        hb_position_t x_advance = 0;
        hb_position_t x_offset = 0;
        hb_position_t y_offset = 0;
        bool unsafe_to_break = false;
    };

    Source source;
    int size = 0;
    FtLibraryPtr library;
    // Read by face and blob, so released after them; shared by the fonts of every size.
    std::shared_ptr<const FontBytes> bytes;
    FtFacePtr face;
    HbBlobPtr blob;
    HbFacePtr hb_face;
    HbFontPtr hb_font;
    HbBufferPtr buffer;
    hb_language_t language = hb_language_from_string("ja", -1);
    int ascent = 0;
    std::unordered_map<hb_codepoint_t, GlyphBounds> bounds_cache;

    const GlyphBounds& glyph_bounds(hb_codepoint_t glyph);

    // Shapes text[item_offset, item_offset + item_length) left to right; the characters around
    // the item serve as context, and the item is the text's beginning or end only where it
    // reaches that end of text. Clusters are indices into text.
    std::vector<Glyph> shape(std::u32string_view text, std::size_t item_offset, std::size_t item_length);

    // Rasterises one glyph with its origin at (origin_x, origin_y) in 26.6 canvas coordinates
    // and blends its coverage in the colour onto the RGB888 canvas.
    void render_glyph(QImage& canvas, hb_codepoint_t glyph, std::int64_t origin_x, std::int64_t origin_y,
                      QRgb colour);
};

namespace {

using Glyph = Font::Data::Glyph;

// Glyphs placed one after another from the origin: the pen position and the union of their
// ink boxes, rounded outward to whole pixels (y downwards from the baseline).
struct Run {
    std::int64_t pen = 0;
    int ink_left = INT_MAX;
    int ink_top = INT_MAX;
    int ink_right = INT_MIN;
    int ink_bottom = INT_MIN;

    bool has_ink() const { return ink_left <= ink_right; }
    bool operator==(const Run&) const = default;

    void place(Font::Data& font, const Glyph& glyph)
    {
        const Font::Data::GlyphBounds& bounds = font.glyph_bounds(glyph.id);
        if (!bounds.empty) {
            const std::int64_t x = pen + glyph.x_offset;
            const std::int64_t y = glyph.y_offset;
            ink_left = std::min(ink_left, floor_px(x + bounds.box.xMin));
            ink_right = std::max(ink_right, ceil_px(x + bounds.box.xMax));
            ink_top = std::min(ink_top, -ceil_px(y + bounds.box.yMax));
            ink_bottom = std::max(ink_bottom, -floor_px(y + bounds.box.yMin));
        }
        pen += glyph.x_advance;
    }

    TextBox box(int x, int y, int ascent) const
    {
        const int baseline = y + ascent;
        TextBox result{x + std::min(0, floor_px(pen)), baseline, x + std::max(0, ceil_px(pen)), baseline};
        if (has_ink()) {
            result.left = std::min(result.left, x + ink_left);
            result.right = std::max(result.right, x + ink_right);
            result.top = std::min(result.top, baseline + ink_top);
            result.bottom = std::max(result.bottom, baseline + ink_bottom);
        }
        return result;
    }

    // Horizontal extent of the start point and the ink so far: a lower bound of the width of
    // any text whose layout begins with these glyphs.
    int ink_extent() const { return has_ink() ? std::max(0, ink_right) - std::min(0, ink_left) : 0; }
};

// What the width of a prefix measured by shaping its end anew depends on: the piece shaped,
// with its context, the characters at the piece's start whose glyphs are left out, and the
// glyphs before the rest.
struct ReshapedEnd {
    std::u32string text;
    std::size_t context = 0;
    std::size_t left_out = 0;
    Run run;
    bool operator==(const ReshapedEnd&) const = default;
};

// The layout of one text, made from its start only as far as fitting it into max_width needs,
// that measures the text's prefixes, optionally followed by a suffix, at a bounded cost each.
class PrefixLayout {
public:
    PrefixLayout(Font::Data& font, std::u32string_view text, int max_width)
        : font_(font), text_(text), max_width_(max_width)
    {
        add_boundary(0, true);
    }

    // Whether the whole text is at most max_width wide.
    bool fits()
    {
        lay_out_until_too_wide();
        return !first_too_wide_ && run_.box(0, 0, font_.ascent).width() <= max_width_;
    }

    // Every text that begins with this many characters of the text or more is wider than
    // max_width, whatever follows them: the ink that it shares with the text already is.
    // Shorter prefixes are the ones worth measuring.
    std::size_t too_wide_from()
    {
        lay_out_until_too_wide();
        if (!first_too_wide_)
            return SIZE_MAX;
        return boundaries_[*first_too_wide_].position + RESHAPE_CONTEXT;
    }

    // Width of the first `length` characters followed by suffix, as if laid out on their own.
    int width(std::size_t length, std::u32string_view suffix = {})
    {
        const std::size_t shared_until = length < RESHAPE_CONTEXT ? 0 : length - RESHAPE_CONTEXT;
        lay_out_past(suffix.empty() ? length : shared_until);
        if (suffix.empty()) {
            // Where HarfBuzz marks the text safe to break, the glyphs before that place are
            // those of the prefix laid out on its own.
            const Boundary& end = boundary_at_or_before(length);
            if (end.position == length && end.safe_to_break)
                return end.run.box(0, 0, font_.ascent).width();
        }
        // The glyphs of the characters RESHAPE_CONTEXT or more before the end of the prefix
        // are the text's own; the rest is shaped anew, from a piece that begins where that part
        // begins when HarfBuzz marks that place safe to break, else RESHAPE_CONTEXT characters
        // earlier, and whose glyphs before that place are left out.
        const Boundary& splice = boundary_at_or_before(shared_until);
        const std::size_t start =
            splice.safe_to_break
                ? splice.position
                : boundary_at_or_before(splice.position - std::min(splice.position, RESHAPE_CONTEXT))
                      .position;
        const std::size_t context = std::min(start, SHAPING_PRE_CONTEXT);
        piece_.text.assign(text_.substr(start - context, length - start + context));
        piece_.text.append(suffix);
        piece_.context = context;
        piece_.left_out = splice.position - start;
        piece_.run = splice.run;
        if (last_piece_ && piece_ == *last_piece_)
            return last_width_;

        Run run = splice.run;
        for (const Glyph& glyph : font_.shape(piece_.text, context, piece_.text.size() - context)) {
            // Clusters count from the beginning of the piece's context.
            if (glyph.cluster >= context + piece_.left_out)
                run.place(font_, glyph);
        }
        if (!last_piece_)
            last_piece_.emplace();
        std::swap(*last_piece_, piece_);
        last_width_ = run.box(0, 0, font_.ascent).width();
        return last_width_;
    }

private:
    // A place where a cluster begins: the glyphs of the characters before it come first.
    struct Boundary {
        std::size_t position;
        Run run;            // the glyphs before it, as the whole text lays them out
        bool safe_to_break; // shaping the two sides apart gives the same glyphs
    };

    void add_boundary(std::size_t position, bool safe_to_break)
    {
        boundaries_.push_back({position, run_, safe_to_break});
        if (!first_too_wide_ && run_.ink_extent() > max_width_)
            first_too_wide_ = boundaries_.size() - 1;
    }

    // Lays out the glyphs of the next characters. The piece shaped for them begins
    // RESHAPE_CONTEXT characters before the first of them and ends as far after the last,
    // unless it reaches an end of the text, so that they are the glyphs of the whole text.
    void lay_out_next_piece()
    {
        const std::size_t start = laid_out_ == 0 ? 0 : laid_out_ - RESHAPE_CONTEXT;
        const std::size_t end = std::min(text_.size(), start + piece_length_);
        piece_length_ = std::min(2 * piece_length_, MAX_PIECE_LENGTH);
        complete_ = end == text_.size();
        const std::size_t kept_until = complete_ ? end : end - RESHAPE_CONTEXT;
        for (const Glyph& glyph : font_.shape(text_, start, end - start)) {
            if (glyph.cluster < laid_out_)
                continue;
            if (glyph.cluster >= kept_until)
                break;
            if (glyph.cluster > boundaries_.back().position)
                add_boundary(glyph.cluster, !glyph.unsafe_to_break);
            run_.place(font_, glyph);
        }
        laid_out_ = kept_until;
    }

    // Lays out the text until the glyphs of every character up to `position` are known.
    void lay_out_past(std::size_t position)
    {
        while (!complete_ && laid_out_ <= position)
            lay_out_next_piece();
    }

    void lay_out_until_too_wide()
    {
        while (!complete_ && !first_too_wide_)
            lay_out_next_piece();
    }

    const Boundary& boundary_at_or_before(std::size_t position) const
    {
        const auto after = std::upper_bound(
            boundaries_.begin(), boundaries_.end(), position,
            [](std::size_t value, const Boundary& boundary) { return value < boundary.position; });
        return *std::prev(after);
    }

    Font::Data& font_;
    std::u32string_view text_;
    int max_width_;
    std::vector<Boundary> boundaries_;
    Run run_;                  // every glyph laid out so far
    std::size_t laid_out_ = 0; // the glyphs of the characters before this one are laid out
    bool complete_ = false;    // ... and those are all of them
    std::size_t piece_length_ = FIRST_PIECE_LENGTH;
    std::optional<std::size_t> first_too_wide_; // the first boundary whose run is wider than max_width

    ReshapedEnd piece_;
    // The last piece measured and its width. Prefixes that end in a run of repeated
    // characters (invisible ones above all) are measured with the same piece over and over.
    std::optional<ReshapedEnd> last_piece_;
    int last_width_ = 0;
};

std::unique_ptr<Font::Data> open_font(const Font::Data::Source& source, int size,
                                      std::shared_ptr<const FontBytes> file_bytes)
{
    const QString& path = source.path;
    auto data = std::make_unique<Font::Data>();
    data->source = source;
    data->size = size;

    FT_Library library = nullptr;
    if (const FT_Error error = FT_Init_FreeType(&library))
        throw ImageError(QStringLiteral("FreeType could not start: %1").arg(free_type_error_text(error)));
    data->library.reset(library);

    data->bytes = std::move(file_bytes);
    const FontBytes& bytes = *data->bytes;
    FT_Face face = nullptr;
    if (const FT_Error error =
            FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face))
        throw ImageError(QStringLiteral("cannot open font '%1': %2").arg(path, free_type_error_text(error)));
    data->face.reset(face);
    if (!FT_IS_SCALABLE(face))
        throw ImageError(QStringLiteral("'%1' has no scalable outlines").arg(path));
    if (const FT_Error error =
            FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(size), static_cast<FT_UInt>(size)))
        throw ImageError(QStringLiteral("cannot size font '%1': %2").arg(path, free_type_error_text(error)));
    data->ascent = static_cast<int>(face->size->metrics.ascender / 64);

    data->blob.reset(hb_blob_create_or_fail(reinterpret_cast<const char*>(bytes.data()),
                                            static_cast<unsigned>(bytes.size()), HB_MEMORY_MODE_READONLY,
                                            nullptr, nullptr));
    if (!data->blob)
        throw ImageError(QStringLiteral("cannot read font '%1'").arg(path));
    data->hb_face.reset(hb_face_create(data->blob.get(), 0));
    if (hb_face_get_glyph_count(data->hb_face.get()) == 0)
        throw ImageError(QStringLiteral("'%1' holds no glyphs").arg(path));
    data->hb_font.reset(hb_font_create(data->hb_face.get()));
    hb_font_set_scale(data->hb_font.get(), size * 64, size * 64);
    hb_font_set_ppem(data->hb_font.get(), static_cast<unsigned>(size), static_cast<unsigned>(size));
    data->buffer.reset(hb_buffer_create());
    if (!hb_buffer_allocation_successful(data->buffer.get()))
        throw std::bad_alloc();
    return data;
}

// Fonts loaded earlier and released since, handed out again instead of being read anew:
// opening the font file and preparing FreeType and HarfBuzz for it take about a millisecond,
// and every info panel and standard cover uses two fonts. A font belongs to one Font object
// at a time, so nothing in it is ever used by two threads at once. It is handed out again only
// for the same size, and only while its file keeps the path, length and modification time
// that it was read with.
class FontPool {
public:
    std::unique_ptr<Font::Data> take(const Font::Data::Source& source, int size)
    {
        const std::lock_guard lock(mutex_);
        const auto found = std::find_if(idle_.begin(), idle_.end(), [&](const auto& data) {
            return data->size == size && data->source == source;
        });
        if (found == idle_.end())
            return nullptr;
        std::unique_ptr<Font::Data> data = std::move(*found);
        idle_.erase(found);
        return data;
    }

    // The font file's bytes as a font in use or kept already holds them, else read now: the
    // fonts of every size share one mapping of the file.
    std::shared_ptr<const FontBytes> file_bytes(const Font::Data::Source& source)
    {
        const std::lock_guard lock(mutex_);
        std::erase_if(files_, [](const auto& file) { return file.second.expired(); });
        for (const auto& [known, bytes] : files_) {
            if (known == source) {
                if (std::shared_ptr<const FontBytes> held = bytes.lock())
                    return held;
            }
        }
        auto bytes = std::make_shared<const FontBytes>(source.path);
        files_.emplace_back(source, bytes);
        return bytes;
    }

    void give_back(std::unique_ptr<Font::Data> data)
    {
        const std::lock_guard lock(mutex_);
        if (idle_.size() == MAX_IDLE)
            idle_.erase(idle_.begin());
        idle_.push_back(std::move(data));
    }

private:
    // Enough for the sizes of both profiles' panels and covers, on a few threads.
    static constexpr std::size_t MAX_IDLE = 16;

    std::mutex mutex_;
    std::vector<std::unique_ptr<Font::Data>> idle_; // the oldest first
    std::vector<std::pair<Font::Data::Source, std::weak_ptr<const FontBytes>>> files_;
};

FontPool& font_pool()
{
    static FontPool pool;
    return pool;
}

} // namespace

const Font::Data::GlyphBounds& Font::Data::glyph_bounds(hb_codepoint_t glyph)
{
    const auto found = bounds_cache.find(glyph);
    if (found != bounds_cache.end())
        return found->second;
    GlyphBounds bounds;
    if (FT_Load_Glyph(face.get(), glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0 &&
        face->glyph->format == FT_GLYPH_FORMAT_OUTLINE && face->glyph->outline.n_points > 0) {
        FT_Outline_Get_CBox(&face->glyph->outline, &bounds.box);
        bounds.empty = bounds.box.xMin >= bounds.box.xMax || bounds.box.yMin >= bounds.box.yMax;
    }
    return bounds_cache.emplace(glyph, bounds).first->second;
}

std::vector<Font::Data::Glyph> Font::Data::shape(std::u32string_view text, std::size_t item_offset,
                                                 std::size_t item_length)
{
    hb_buffer_t* b = buffer.get();
    hb_buffer_clear_contents(b);
    // One fixed set of properties for every text, so that a text and its prefixes are shaped
    // alike; the font's default script system serves Japanese and Latin the same way.
    hb_buffer_set_direction(b, HB_DIRECTION_LTR);
    hb_buffer_set_script(b, HB_SCRIPT_COMMON);
    hb_buffer_set_language(b, language);
    hb_buffer_set_cluster_level(b, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
    unsigned flags = HB_BUFFER_FLAG_DEFAULT;
    if (item_offset == 0)
        flags |= HB_BUFFER_FLAG_BOT;
    if (item_offset + item_length == text.size())
        flags |= HB_BUFFER_FLAG_EOT;
    hb_buffer_set_flags(b, static_cast<hb_buffer_flags_t>(flags));
    hb_buffer_add_utf32(b, reinterpret_cast<const std::uint32_t*>(text.data()), static_cast<int>(text.size()),
                        static_cast<unsigned>(item_offset), static_cast<int>(item_length));
    hb_shape(hb_font.get(), b, nullptr, 0);
    if (!hb_buffer_allocation_successful(b))
        throw std::bad_alloc();

    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(b, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(b, nullptr);
    std::vector<Glyph> glyphs(count);
    for (unsigned i = 0; i < count; ++i) {
        glyphs[i] = Glyph{infos[i].codepoint,
                          infos[i].cluster,
                          positions[i].x_advance,
                          positions[i].x_offset,
                          positions[i].y_offset,
                          (hb_glyph_info_get_glyph_flags(&infos[i]) & HB_GLYPH_FLAG_UNSAFE_TO_BREAK) != 0};
    }
    return glyphs;
}

void Font::Data::render_glyph(QImage& canvas, hb_codepoint_t glyph, std::int64_t origin_x,
                              std::int64_t origin_y, QRgb colour)
{
    const GlyphBounds& bounds = glyph_bounds(glyph);
    if (bounds.empty)
        return;
    const int pixel_x = floor_px(origin_x);
    const int pixel_y = floor_px(origin_y);
    // Skip glyphs that lie wholly outside the canvas without rasterising them.
    if (pixel_x + ceil_px(bounds.box.xMax) + 1 < 0 ||
        pixel_x + floor_px(bounds.box.xMin) - 1 >= canvas.width() ||
        pixel_y - floor_px(bounds.box.yMin) + 1 < 0 ||
        pixel_y - ceil_px(bounds.box.yMax) - 1 >= canvas.height())
        return;

    if (FT_Load_Glyph(face.get(), glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
        face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return;
    // The sub-pixel part of the origin moves the outline, so the glyph sits where it was measured.
    FT_Outline_Translate(&face->glyph->outline, static_cast<FT_Pos>(origin_x - std::int64_t{pixel_x} * 64),
                         -static_cast<FT_Pos>(origin_y - std::int64_t{pixel_y} * 64));
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
        return;
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY)
        return;

    const int left = pixel_x + face->glyph->bitmap_left;
    const int top = pixel_y - face->glyph->bitmap_top;
    const int colour_channels[3] = {qRed(colour), qGreen(colour), qBlue(colour)};
    const int rows = static_cast<int>(bitmap.rows);
    const int columns = static_cast<int>(bitmap.width);
    const int first_row = std::max(0, -top);
    const int last_row = std::min(rows, canvas.height() - top);
    const int first_column = std::max(0, -left);
    const int last_column = std::min(columns, canvas.width() - left);
    for (int row = first_row; row < last_row; ++row) {
        const unsigned char* coverage = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
        uchar* pixel = canvas.scanLine(top + row) + static_cast<std::ptrdiff_t>(left + first_column) * 3;
        for (int column = first_column; column < last_column; ++column, pixel += 3) {
            const int alpha = coverage[column];
            if (alpha == 0)
                continue;
            for (int channel = 0; channel < 3; ++channel) {
                const int background = pixel[channel];
                pixel[channel] = static_cast<uchar>(
                    background + ((colour_channels[channel] - background) * alpha + 127) / 255);
            }
        }
    }
}

Font::Font(std::unique_ptr<Data> data) : data_(std::move(data))
{
}
Font::Font(Font&&) noexcept = default;

Font& Font::operator=(Font&& other) noexcept
{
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
        throw ConversionError(QStringLiteral("日本語フォントが見つかりません。\n確認場所：%1").arg(path));
    const Font::Data::Source source{path, file.size(), file.lastModified()};
    if (std::unique_ptr<Font::Data> data = font_pool().take(source, size))
        return Font(std::move(data));
    try {
        return Font(open_font(source, size, font_pool().file_bytes(source)));
    } catch (const ImageError&) {
        throw ConversionError(QStringLiteral("日本語フォントを読み込めませんでした。"),
                              std::current_exception());
    }
}

TextBox text_box(const QString& text, const Font& font, int x, int y)
{
    Font::Data& data = font.data();
    const std::u32string characters = code_points(text);
    Run run;
    for (const Glyph& glyph : data.shape(characters, 0, characters.size()))
        run.place(data, glyph);
    return run.box(x, y, data.ascent);
}

int text_width(const QString& text, const Font& font)
{
    return text_box(text, font).width();
}

int line_height(const Font& font)
{
    return text_box(QStringLiteral("Ag"), font).height();
}

QString trim_line_with_ellipsis(const QString& text, const Font& font, int max_width)
{
    const std::u32string characters = code_points(text);
    PrefixLayout layout(font.data(), characters, max_width);
    if (layout.fits())
        return text;
    // Candidates from the longest down: drop one more character each time, then the blanks
    // that end up last. A shortened text that ends in a blank gives the same candidate as the
    // shorter one without those blanks, which comes later in the scan, so it is passed over.
    // The longer candidates are too wide by the ink they share with the text alone.
    const std::size_t candidates_below = std::min(characters.size(), layout.too_wide_from());
    for (std::size_t end = candidates_below == 0 ? 0 : candidates_below - 1; end > 0; --end) {
        if (characters[end - 1] == BLANK)
            continue;
        if (layout.width(end, ELLIPSIS_TEXT) <= max_width)
            return to_qstring(std::u32string_view(characters).substr(0, end)) + QChar(ELLIPSIS);
    }
    return QString(QChar(ELLIPSIS));
}

QStringList wrap_text_by_width(const QString& text, const Font& font, int max_width, int max_lines)
{
    const std::u32string normalised = collapse_white_space(code_points(text));
    if (normalised.empty())
        return {QString()};

    QStringList lines;
    std::u32string_view remaining = normalised;
    while (!remaining.empty() && lines.size() < std::max(1, max_lines)) {
        PrefixLayout layout(font.data(), remaining, max_width);
        if (layout.fits()) {
            lines.append(to_qstring(remaining));
            remaining = {};
            break;
        }
        // The longest prefix that fits, searched from one character up; at least one character.
        // The search ends before the prefixes that are too wide by the ink they share with the
        // text alone.
        const std::size_t searched_below = std::min(remaining.size(), layout.too_wide_from());
        std::size_t fitting = 0;
        while (fitting + 1 < searched_below && layout.width(fitting + 1) <= max_width)
            ++fitting;
        fitting = std::max<std::size_t>(fitting, 1);

        const std::size_t blank = remaining.substr(0, fitting).rfind(BLANK);
        const bool at_blank = blank != std::u32string_view::npos && blank > 0;
        const std::size_t line_end = at_blank ? blank : fitting;
        const std::size_t rest_start = at_blank ? blank + 1 : fitting;
        lines.append(to_qstring(without_trailing_blanks(remaining.substr(0, line_end))));
        remaining = without_leading_blanks(remaining.substr(rest_start));
    }
    // Text left over: the last line continues with it, without the blank it broke at, and is
    // shortened with "…".
    if (!remaining.empty())
        lines.last() = trim_line_with_ellipsis(lines.last() + to_qstring(remaining), font, max_width);
    return lines;
}

QImage make_canvas(int width, int height)
{
    // Zeroed memory is black; calloc hands out large blocks already zeroed, without a fill pass.
    const qsizetype stride = (static_cast<qsizetype>(std::max(width, 1)) * 3 + 3) & ~qsizetype{3};
    void* memory =
        std::calloc(static_cast<std::size_t>(stride) * static_cast<std::size_t>(std::max(height, 1)), 1);
    if (!memory)
        throw std::bad_alloc();
    QImage canvas(
        static_cast<uchar*>(memory), width, height, stride, QImage::Format_RGB888,
        [](void* owned) { std::free(owned); }, memory);
    if (canvas.isNull()) {
        std::free(memory);
        throw std::bad_alloc();
    }
    return canvas;
}

TextBox draw_text(QImage& canvas, const QString& text, const Font& font, int x, int y, QRgb colour)
{
    if (canvas.format() != QImage::Format_RGB888)
        canvas = canvas.convertToFormat(QImage::Format_RGB888);
    Font::Data& data = font.data();
    const std::u32string characters = code_points(text);
    const std::int64_t baseline = std::int64_t{y} + data.ascent;
    Run run;
    for (const Glyph& glyph : data.shape(characters, 0, characters.size())) {
        data.render_glyph(canvas, glyph.id, std::int64_t{x} * 64 + run.pen + glyph.x_offset,
                          baseline * 64 - glyph.y_offset, colour);
        run.place(data, glyph);
    }
    return run.box(x, y, data.ascent);
}

void draw_horizontal_line(QImage& canvas, int x_from, int x_to, int y, int thickness, QRgb colour)
{
    if (canvas.format() != QImage::Format_RGB888)
        canvas = canvas.convertToFormat(QImage::Format_RGB888);
    const int first_column = std::max(0, std::min(x_from, x_to));
    const int last_column = std::min(canvas.width() - 1, std::max(x_from, x_to));
    const uchar rgb[3] = {static_cast<uchar>(qRed(colour)), static_cast<uchar>(qGreen(colour)),
                          static_cast<uchar>(qBlue(colour))};
    for (int row = std::max(0, y); row < std::min(canvas.height(), y + thickness); ++row) {
        uchar* pixel = canvas.scanLine(row) + static_cast<std::ptrdiff_t>(first_column) * 3;
        for (int column = first_column; column <= last_column; ++column, pixel += 3)
            std::copy(rgb, rgb + 3, pixel);
    }
}

} // namespace converter
