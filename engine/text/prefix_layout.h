#pragma once

// Measuring the prefixes of a long text at a bounded cost each, whatever its length.
//
// The one assumption: shaping is local. OpenType lookups look only a few glyphs around a
// position, so a glyph and its place depend only on the characters within RESHAPE_CONTEXT of its
// own, and a place that HarfBuzz marks safe to break resets that dependence. Two texts that begin
// alike (a text and a prefix of it, with or without "…" appended) therefore have the same glyphs
// for the characters RESHAPE_CONTEXT or more before the place where they part; and a piece of a
// text shaped on its own has the text's glyphs for its characters that far or farther from both
// ends of the piece. A prefix is measured from the glyphs of the whole text, laid out once, up to
// RESHAPE_CONTEXT before its end, and its end shaped anew.

#include "engine/text/font_data.h"
#include "engine/text/glyph_run.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace converter {

inline constexpr std::size_t RESHAPE_CONTEXT = 32;

// A long text is shaped in pieces of growing length, from the start as far as it is needed:
// this many characters first, doubling up to MAX_PIECE_LENGTH.
inline constexpr std::size_t FIRST_PIECE_LENGTH = 4 * RESHAPE_CONTEXT;
inline constexpr std::size_t MAX_PIECE_LENGTH = 8192;

// What the width of a prefix measured by shaping its end anew depends on: the piece shaped,
// with its context, the characters at the piece's start whose glyphs are left out, and the
// glyphs before the rest.
struct ReshapedEnd {
    std::u32string text;
    std::size_t context = 0;
    std::size_t left_out = 0;
    GlyphRun run;
    bool operator==(const ReshapedEnd&) const = default;
};

// The layout of one text, made from its start only as far as fitting it into max_width needs,
// that measures the text's prefixes, optionally followed by a suffix, at a bounded cost each.
class PrefixLayout {
public:
    PrefixLayout(Font::Data& font, std::u32string_view text, int max_width);

    // Whether the whole text is at most max_width wide.
    bool fits();

    // Every text that begins with this many characters of the text or more is wider than
    // max_width, whatever follows them: the ink that it shares with the text already is.
    // Shorter prefixes are the ones worth measuring.
    std::size_t too_wide_from();

    // Width of the first `length` characters followed by suffix, as if laid out on their own.
    int width(std::size_t length, std::u32string_view suffix = {});

private:
    // A place where a cluster begins: the glyphs of the characters before it come first.
    struct Boundary {
        std::size_t position;
        GlyphRun run;       // the glyphs before it, as the whole text lays them out
        bool safe_to_break; // shaping the two sides apart gives the same glyphs
    };

    void add_boundary(std::size_t position, bool safe_to_break);

    // Lays out the glyphs of the next characters. The piece shaped for them begins
    // RESHAPE_CONTEXT characters before the first of them and ends as far after the last,
    // unless it reaches an end of the text, so that they are the glyphs of the whole text.
    void lay_out_next_piece();

    // Lays out the text until the glyphs of every character up to `position` are known.
    void lay_out_past(std::size_t position);

    void lay_out_until_too_wide();

    const Boundary& boundary_at_or_before(std::size_t position) const;

    Font::Data& font_;
    std::u32string_view text_;
    int max_width_;
    std::vector<Boundary> boundaries_;
    GlyphRun run_;             // every glyph laid out so far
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

} // namespace converter
