/*
 * Walks the marker segments of a JPEG in memory and decodes the Huffman codes of its sequential
 * scans without rebuilding any pixels. Tables, frame header and restart interval are gathered as
 * their segments come by and stay in force for later scans until replaced. Each scan header ties
 * its components to those tables, and the scan's blocks are then read through one bit reader,
 * which also finds where the next marker begins. Broken blocks and unusable headers give false,
 * while files cut short between scans or coded in another way give true.
 */
#include "engine/jpeg_entropy_check.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace converter {
namespace {

constexpr uchar SOF0 = 0xc0; // baseline
constexpr uchar SOF1 = 0xc1; // extended sequential, Huffman
constexpr uchar DHT = 0xc4;
constexpr uchar EOI = 0xd9;
constexpr uchar SOS = 0xda;
constexpr uchar DRI = 0xdd;

bool is_restart(uchar marker)
{
    return marker >= 0xd0 && marker <= 0xd7;
}

bool is_other_frame(uchar marker)
{
    // SOF2..SOF15 without DHT (C4), JPG (C8) and DAC (CC): progressive, lossless, arithmetic.
    return marker >= 0xc2 && marker <= 0xcf && marker != DHT && marker != 0xc8 && marker != 0xcc;
}

int be16(const uchar* p)
{
    // High byte first, as JPEG stores its numbers: 0x01 0x2c gives 300.
    return (p[0] << 8) | p[1];
}

constexpr int LOOKUP_BITS = 8;

// A Huffman table in the canonical form of the JPEG standard (its annex C), with a look-up of
// the codes of up to eight bits by the next eight bits of the stream.
struct HuffmanTable {
    // Codes of one length are consecutive numbers, so the smallest and largest code and the index
    // of the first value describe them all. With no codes of one bit, two of two bits and one of
    // three, the codes are 00, 01 and 100; for length 3, min_code and max_code are 4 and
    // first_value is 2.
    std::array<int, 17> min_code{};
    std::array<int, 17> max_code{}; // -1 where no code has that length
    std::array<int, 17> first_value{};
    std::vector<uchar> values;
    // Indexed by the next eight bits, whatever follows the code in them: the two-bit code 01 owns
    // the entries 64 to 127.
    std::array<uchar, 1 << LOOKUP_BITS> short_length{}; // 0: the code is longer
    std::array<uchar, 1 << LOOKUP_BITS> short_value{};
};

std::optional<HuffmanTable> read_huffman_table(const uchar* counts, const uchar* values, int value_count)
{
    HuffmanTable table;
    table.values.assign(values, values + value_count);
    int code = 0;
    int index = 0;
    for (int length = 1; length <= 16; ++length) {
        const int count = counts[length - 1];
        table.first_value[length] = index;
        table.min_code[length] = code;
        table.max_code[length] = count ? code + count - 1 : -1;
        for (int i = 0; i < count && length <= LOOKUP_BITS; ++i) {
            const int shift = LOOKUP_BITS - length;
            for (int fill = 0; fill < (1 << shift); ++fill) {
                table.short_length[size_t(((code + i) << shift) | fill)] = uchar(length);
                table.short_value[size_t(((code + i) << shift) | fill)] = values[index + i];
            }
        }
        code += count;
        index += count;
        if (code > (1 << length))
            return std::nullopt;
        // The first code of the next length is the one after the last code used here, with a zero
        // appended.
        code <<= 1;
    }
    return table;
}

struct FrameComponent {
    int id = 0;
    int horizontal = 1;
    int vertical = 1;
};

struct Frame {
    int precision = 8;
    int width = 0;
    int height = 0;
    std::vector<FrameComponent> components;
    int max_horizontal = 1;
    int max_vertical = 1;
};

int blocks_across(int samples)
{
    // Rounds up, since a partly filled block is coded whole: 17 samples take 3 blocks.
    return (samples + 7) / 8;
}

int scaled(int size, int factor, int max_factor)
{
    // A component's own size, rounded up: a width of 33 at factor 1 of 2 gives 17 samples.
    return (size * factor + max_factor - 1) / max_factor;
}

// Reads entropy-coded bits, undoing the stuffed zero after each 0xFF; stops at a marker.
class BitReader {
public:
    BitReader(const uchar* data, qint64 size, qint64 start) : data_(data), size_(size), pos_(start) {}

    // The next `count` bits (at most 16) without taking them; nothing when the scan's data ends
    // before them.
    std::optional<int> peek(int count)
    {
        // The reader may run several bytes ahead of the bits taken. Bits already taken stay in the
        // buffer above the lowest count_ bits, so the mask has to cut them off.
        fill();
        if (count_ < count)
            return std::nullopt;
        return int((buffer_ >> (count_ - count)) & ((quint64(1) << count) - 1));
    }

    bool skip(int count)
    {
        fill();
        if (count_ < count)
            return false;
        count_ -= count;
        return true;
    }

    // Drops the rest of the byte and steps over the next marker, which must be a restart.
    bool take_restart()
    {
        // Read-ahead stops in front of a marker, so the search that follows cannot miss one. Which
        // of the eight restart markers turns up makes no difference.
        drop_buffer();
        const std::optional<uchar> marker = next_marker();
        return marker && is_restart(*marker);
    }

    // Where the marker that ends the scan begins.
    qint64 end_of_scan()
    {
        drop_buffer();
        while (pos_ + 1 < size_) {
            if (data_[pos_] == 0xff && data_[pos_ + 1] != 0x00 && data_[pos_ + 1] != 0xff &&
                !is_restart(data_[pos_ + 1]))
                return pos_;
            ++pos_;
        }
        return size_;
    }

private:
    void fill()
    {
        // Up to 56 bits leave room for one more byte in the 64-bit buffer. At a marker the
        // position stays on its 0xFF, so repeated calls add nothing and the callers see too few
        // bits.
        while (count_ <= 56 && pos_ < size_) {
            const uchar value = data_[pos_];
            if (value == 0xff) {
                if (pos_ + 1 >= size_ || data_[pos_ + 1] != 0x00)
                    return; // a marker: the scan's data ends here
                pos_ += 2;
            } else {
                ++pos_;
            }
            buffer_ = (buffer_ << 8) | value;
            count_ += 8;
        }
    }

    // Bytes read ahead into the buffer go back to the stream, whole bytes only.
    void drop_buffer()
    {
        // With 19 bits left, two whole bytes go back and the 3 bits of the byte already begun are
        // lost. A stuffed zero is stepped over together with its 0xFF, because the pair gave only
        // one byte to the buffer.
        while (count_ >= 8) {
            count_ -= 8;
            --pos_;
            if (data_[pos_] == 0x00 && pos_ > 0 && data_[pos_ - 1] == 0xff)
                --pos_;
        }
        count_ = 0;
        buffer_ = 0;
    }

    std::optional<uchar> next_marker()
    {
        while (pos_ + 1 < size_) {
            if (data_[pos_] == 0xff && data_[pos_ + 1] != 0x00 && data_[pos_ + 1] != 0xff) {
                const uchar marker = data_[pos_ + 1];
                pos_ += 2;
                return marker;
            }
            ++pos_;
        }
        return std::nullopt;
    }

    const uchar* data_;
    qint64 size_;
    // The next byte to load into the buffer, not the place of the next bit to be taken.
    qint64 pos_;
    quint64 buffer_ = 0;
    int count_ = 0; // bits in buffer_ not yet taken
};

// Takes one code from the stream and returns its value, or nothing when the data ends or no code
// matches.
std::optional<int> decode(BitReader& bits, const HuffmanTable& table)
{
    // The quick way needs eight bits in hand. Near the end of a scan fewer may remain although a
    // short code is still complete, so the loop below tries one length after another; it also
    // serves codes longer than eight bits.
    if (const std::optional<int> head = bits.peek(LOOKUP_BITS)) {
        const int length = table.short_length[size_t(*head)];
        if (length > 0) {
            bits.skip(length);
            return table.short_value[size_t(*head)];
        }
    }
    for (int length = 1; length <= 16; ++length) {
        const std::optional<int> code = bits.peek(length);
        if (!code)
            return std::nullopt;
        if (table.max_code[length] >= 0 && *code <= table.max_code[length] &&
            *code >= table.min_code[length]) {
            bits.skip(length);
            return table.values.at(size_t(table.first_value[length] + *code - table.min_code[length]));
        }
    }
    return std::nullopt;
}

// Reads one block of 64 coefficients: a DC size, then AC symbols. The value bits are skipped, as
// only their number matters for staying in step with the stream.
bool block_is_well_formed(BitReader& bits, const HuffmanTable& dc, const HuffmanTable& ac, int precision)
{
    const std::optional<int> dc_size = decode(bits, dc);
    // At a precision of 8 the DC size may be 11 at most.
    if (!dc_size || *dc_size > precision + 3 || !bits.skip(*dc_size))
        return false;
    for (int k = 1; k < 64; ++k) {
        const std::optional<int> symbol = decode(bits, ac);
        if (!symbol)
            return false;
        const int run = *symbol >> 4;
        const int size = *symbol & 15;
        if (size == 0) {
            if (run != 15)
                return true; // end of block
            // The loop's own step adds the sixteenth: from k = 48 this reaches 63 and the block is
            // full, while from 49 it would run past the end.
            k += 15;         // sixteen zeros
            if (k > 63)
                return false;
            continue;
        }
        // Now k is the place of the coefficient itself: from 60, a run of 3 lands on 63 and is
        // allowed, a run of 4 is not.
        k += run;
        if (k > 63 || !bits.skip(size))
            return false;
    }
    return true;
}

// Borrows from the current frame and tables, so it is valid only while those stay unchanged; it is
// built anew for each scan.
struct ScanComponent {
    const FrameComponent* frame = nullptr;
    const HuffmanTable* dc = nullptr;
    const HuffmanTable* ac = nullptr;
};

// Walks the blocks of one scan in their coded order; returns where its data ends, or nothing
// when a block is broken.
std::optional<qint64> check_scan(const uchar* data, qint64 size, qint64 start, const Frame& frame,
                                 const std::vector<ScanComponent>& components, int restart_interval)
{
    // The blocks that one component adds to each coded unit (MCU).
    struct Unit {
        const ScanComponent* component;
        int blocks;
    };
    std::vector<Unit> units;
    qint64 mcu_count = 0;
    if (components.size() == 1) {
        // One component alone: every block is a unit of its own.
        const FrameComponent& c = *components.front().frame;
        units.push_back({&components.front(), 1});
        // Counted from the component's own size, without the padding to whole MCUs that
        // interleaved scans have.
        mcu_count = qint64(blocks_across(scaled(frame.width, c.horizontal, frame.max_horizontal))) *
                    blocks_across(scaled(frame.height, c.vertical, frame.max_vertical));
    } else {
        for (const ScanComponent& component : components)
            units.push_back({&component, component.frame->horizontal * component.frame->vertical});
        // Each MCU covers 8 times the largest factors: a width of 33 with a factor of 2 takes 3
        // units of 16. With factors 2x2, 1x1 and 1x1 a unit holds 4 + 1 + 1 blocks.
        mcu_count = qint64((frame.width + 8 * frame.max_horizontal - 1) / (8 * frame.max_horizontal)) *
                    ((frame.height + 8 * frame.max_vertical - 1) / (8 * frame.max_vertical));
    }

    BitReader bits(data, size, start);
    for (qint64 mcu = 0; mcu < mcu_count; ++mcu) {
        // Restarts stand between intervals only: 8 units with an interval of 4 need one, before
        // unit 4, and none after the last.
        if (restart_interval > 0 && mcu > 0 && mcu % restart_interval == 0 && !bits.take_restart())
            return std::nullopt;
        for (const Unit& unit : units) {
            for (int block = 0; block < unit.blocks; ++block) {
                if (!block_is_well_formed(bits, *unit.component->dc, *unit.component->ac, frame.precision))
                    return std::nullopt;
            }
        }
    }
    return bits.end_of_scan();
}

} // namespace

bool sequential_scans_are_well_formed(const uchar* data, qint64 size)
{
    std::array<std::optional<HuffmanTable>, 4> dc_tables;
    std::array<std::optional<HuffmanTable>, 4> ac_tables;
    std::optional<Frame> frame;
    int restart_interval = 0;
    // Steps over the two bytes of the start marker.
    qint64 pos = 2;
    while (pos + 1 < size) {
        if (data[pos] != 0xff) {
            ++pos;
            continue;
        }
        const uchar marker = data[pos + 1];
        pos += 2;
        if (marker == 0xff) {
            // A 0xFF may be padding before a marker, so the second one is looked at again as a
            // possible beginning.
            --pos;
            continue;
        }
        if (marker == EOI)
            return true;
        // These have no length field, so the next bytes must not be read as one.
        if (marker == 0x00 || marker == 0x01 || is_restart(marker))
            continue;
        if (pos + 2 > size)
            return true;
        const int length = be16(data + pos);
        if (length < 2 || pos + length > size)
            return true; // cut short: the decoder's business
        const uchar* segment = data + pos + 2;
        const int content = length - 2;
        // From here on pos is behind the segment; for a scan header that is the first byte of its
        // coded data.
        pos += length;

        if (is_other_frame(marker))
            return true; // progressive, lossless or arithmetic-coded: not looked at
        if (marker == DHT) {
            // One segment can hold several tables, each a byte for class and slot, 16 counts and
            // then the values.
            for (int at = 0; at + 17 <= content;) {
                const int table_class = segment[at] >> 4;
                const int slot = segment[at] & 15;
                int value_count = 0;
                for (int i = 1; i <= 16; ++i)
                    value_count += segment[at + i];
                if (table_class > 1 || slot > 3 || at + 17 + value_count > content)
                    return false;
                std::optional<HuffmanTable> table =
                    read_huffman_table(segment + at + 1, segment + at + 17, value_count);
                if (!table)
                    return false;
                (table_class == 0 ? dc_tables : ac_tables)[size_t(slot)] = std::move(table);
                at += 17 + value_count;
            }
        } else if (marker == DRI && content >= 2) {
            // An interval of 0 turns restarts off again.
            restart_interval = be16(segment);
        } else if (marker == SOF0 || marker == SOF1) {
            if (content < 6)
                return false;
            Frame read;
            read.precision = segment[0];
            read.height = be16(segment + 1);
            read.width = be16(segment + 3);
            const int count = segment[5];
            if (count == 0 || content < 6 + 3 * count || read.width == 0 || read.height == 0)
                return false;
            for (int i = 0; i < count; ++i) {
                const uchar* c = segment + 6 + 3 * i;
                // A sampling factor of 0 is raised to 1, which keeps every later block count and
                // divisor above zero.
                const FrameComponent component{c[0], std::max(1, c[1] >> 4), std::max(1, c[1] & 15)};
                read.max_horizontal = std::max(read.max_horizontal, component.horizontal);
                read.max_vertical = std::max(read.max_vertical, component.vertical);
                read.components.push_back(component);
            }
            frame = std::move(read);
        } else if (marker == SOS) {
            if (!frame || content < 1)
                return false;
            const int count = segment[0];
            // Two bytes for each component and three closing bytes that are not used here.
            if (count == 0 || content < 1 + 2 * count + 3)
                return false;
            std::vector<ScanComponent> components;
            for (int i = 0; i < count; ++i) {
                const uchar* c = segment + 1 + 2 * i;
                const auto found = std::find_if(frame->components.begin(), frame->components.end(),
                                                [&](const FrameComponent& f) { return f.id == c[0]; });
                // The mask keeps the slot within the four tables; a slot that no segment has
                // filled fails the check below.
                const std::optional<HuffmanTable>& dc = dc_tables[size_t((c[1] >> 4) & 3)];
                const std::optional<HuffmanTable>& ac = ac_tables[size_t(c[1] & 3)];
                if (found == frame->components.end() || !dc || !ac)
                    return false;
                components.push_back({&*found, &*dc, &*ac});
            }
            const std::optional<qint64> end =
                check_scan(data, size, pos, *frame, components, restart_interval);
            if (!end)
                return false;
            // Goes on at the marker that ended the scan, so tables or a restart interval set
            // between scans reach the next one.
            pos = *end;
        }
    }
    return true;
}

} // namespace converter
