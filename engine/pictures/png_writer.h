#pragma once

#include <QImage>
#include <QString>

#include <memory>

namespace converter {

// How the rows of a PNG are deflated. The engine's own PNGs are intermediate files, read once,
// so speed matters more than size, and their rows are never filtered.
enum class PngDeflate {
    // zlib's fastest level, matching runs of repeated bytes only: a mostly black picture
    // (info panel, standard cover) shrinks to a few kilobytes in a few milliseconds.
    RunsOnly,
    // Not compressed at all: a frame that holds a photo would barely shrink, and compressing it
    // would take longer than composing it. Only for files that stay on this machine.
    Stored,
    // Each row's best of the cheap filters, deflated at zlib's level 5: a file handed to the user,
    // within a tenth of the size image editors write, in about half their time.
    Compressed,
};

// Writes an 8-bit RGB PNG (no alpha) row by row, replacing any file of that name. The file is
// complete only after finish(); an unfinished one is deleted.
// Throws FileSystemError when the file cannot be opened or written, ImageError when encoding fails.
class PngWriter {
public:
    PngWriter(const QString& path, int width, int height, PngDeflate deflate = PngDeflate::RunsOnly);
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;
    ~PngWriter();

    // The next row from the top: width × 3 bytes, red, green, blue.
    void write_row(const uchar* rgb);
    // Ends the file after the last row has been written.
    void finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Writes a whole picture as an 8-bit RGB PNG through PngWriter; other formats are converted
// to RGB first.
void write_png(const QImage& picture, const QString& path, PngDeflate deflate = PngDeflate::RunsOnly);

} // namespace converter
