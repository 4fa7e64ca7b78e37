#include "engine/text/prefix_layout.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <utility>

namespace converter {
namespace {

// HarfBuzz reads up to this many characters before a shaped piece as its context.
constexpr std::size_t SHAPING_PRE_CONTEXT = 5;

} // namespace

PrefixLayout::PrefixLayout(Font::Data& font, std::u32string_view text, int max_width)
    : font_(font), text_(text), max_width_(max_width)
{
    add_boundary(0, true);
}

bool PrefixLayout::fits()
{
    lay_out_until_too_wide();
    return !first_too_wide_ && run_.box(0, 0, font_.ascent).width() <= max_width_;
}

std::size_t PrefixLayout::too_wide_from()
{
    lay_out_until_too_wide();
    if (!first_too_wide_)
        return SIZE_MAX;
    return boundaries_[*first_too_wide_].position + RESHAPE_CONTEXT;
}

int PrefixLayout::width(std::size_t length, std::u32string_view suffix)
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
            : boundary_at_or_before(splice.position - std::min(splice.position, RESHAPE_CONTEXT)).position;
    const std::size_t context = std::min(start, SHAPING_PRE_CONTEXT);
    piece_.text.assign(text_.substr(start - context, length - start + context));
    piece_.text.append(suffix);
    piece_.context = context;
    piece_.left_out = splice.position - start;
    piece_.run = splice.run;
    if (last_piece_ && piece_ == *last_piece_)
        return last_width_;

    GlyphRun run = splice.run;
    for (const Font::Data::Glyph& glyph : font_.shape(piece_.text, context, piece_.text.size() - context)) {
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

void PrefixLayout::add_boundary(std::size_t position, bool safe_to_break)
{
    boundaries_.push_back({position, run_, safe_to_break});
    if (!first_too_wide_ && run_.ink_extent() > max_width_)
        first_too_wide_ = boundaries_.size() - 1;
}

void PrefixLayout::lay_out_next_piece()
{
    const std::size_t start = laid_out_ == 0 ? 0 : laid_out_ - RESHAPE_CONTEXT;
    const std::size_t end = std::min(text_.size(), start + piece_length_);
    piece_length_ = std::min(2 * piece_length_, MAX_PIECE_LENGTH);
    complete_ = end == text_.size();
    const std::size_t kept_until = complete_ ? end : end - RESHAPE_CONTEXT;
    for (const Font::Data::Glyph& glyph : font_.shape(text_, start, end - start)) {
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

void PrefixLayout::lay_out_past(std::size_t position)
{
    while (!complete_ && laid_out_ <= position)
        lay_out_next_piece();
}

void PrefixLayout::lay_out_until_too_wide()
{
    while (!complete_ && !first_too_wide_)
        lay_out_next_piece();
}

const PrefixLayout::Boundary& PrefixLayout::boundary_at_or_before(std::size_t position) const
{
    const auto after = std::upper_bound(
        boundaries_.begin(), boundaries_.end(), position,
        [](std::size_t value, const Boundary& boundary) { return value < boundary.position; });
    return *std::prev(after);
}

} // namespace converter
