// Takes a TIFF's EXIF data out of the file's own bytes, as the EXIF block (a TIFF structure) a PNG's eXIf chunk
// holds: the Exif and GPS sub-directories, and the picture's descriptive tags (maker, model, date, artist, ...).
//
// The entries are copied as stored, in the file's byte order; the picture's own structure (size, strips,
// orientation, which the common step applies) is not carried. The bytes are untrusted: every count and offset is
// checked against the file, and a block that would grow beyond what a JPEG could carry is dropped.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "upscaler/image/image_decode.h"

namespace {

struct Entry {
    uint16_t tag = 0, type = 0;
    uint32_t count = 0;
    Bytes value;  // as stored, count * the type's size bytes
};

// A sub-directory and the entries in it.
struct Directory {
    uint16_t pointer_tag = 0;
    std::vector<Entry> entries;
};

const uint16_t exif_pointer = 0x8769, gps_pointer = 0x8825;
const size_t most_entries = 512, most_block_bytes = 65000;

// IFD0 tags that describe the picture rather than store it.
bool is_descriptive(uint16_t tag) {
    switch (tag) {
        case 0x010E:  // ImageDescription
        case 0x010F:  // Make
        case 0x0110:  // Model
        case 0x0131:  // Software
        case 0x0132:  // DateTime
        case 0x013B:  // Artist
        case 0x8298:  // Copyright
            return true;
        default: return false;
    }
}

size_t type_size(uint16_t type) {
    switch (type) {
        case 1:
        case 2:
        case 6:
        case 7: return 1;
        case 3:
        case 8: return 2;
        case 4:
        case 9:
        case 11:
        case 13: return 4;
        case 5:
        case 10:
        case 12: return 8;
        default: return 0;
    }
}

struct Reader {
    const Bytes& file;
    bool big;

    bool has(uint64_t at, uint64_t n) const { return at <= file.size() && n <= file.size() - at; }
    uint32_t u16(size_t at) const {
        return big ? uint32_t(file[at]) << 8 | file[at + 1] : uint32_t(file[at + 1]) << 8 | file[at];
    }
    uint32_t u32(size_t at) const { return big ? u16(at) << 16 | u16(at + 2) : u16(at + 2) << 16 | u16(at); }

    // The directory at offset, its entries with their values; false when it does not fit the file.
    bool directory(uint32_t at, std::vector<Entry>* entries) const {
        if (!has(at, 2)) return false;
        const uint32_t n = u16(at);
        if (n > most_entries || !has(at + 2, uint64_t(n) * 12)) return false;
        for (uint32_t i = 0; i < n; ++i) {
            const size_t e = at + 2 + size_t(i) * 12;
            Entry entry;
            entry.tag = uint16_t(u16(e));
            entry.type = uint16_t(u16(e + 2));
            entry.count = u32(e + 4);
            const uint64_t size = uint64_t(type_size(entry.type)) * entry.count;
            if (size == 0 || size > most_block_bytes) continue;  // an unknown type or a value no block could hold
            const uint64_t from = size <= 4 ? e + 8 : u32(e + 8);
            if (!has(from, size)) continue;
            entry.value.assign(file.begin() + from, file.begin() + from + size);
            entries->push_back(entry);
        }
        return true;
    }
};

struct Writer {
    Bytes out;
    bool big;

    void u16(uint32_t v) {
        if (big)
            out.insert(out.end(), {uint8_t(v >> 8), uint8_t(v)});
        else
            out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)});
    }
    void u32(uint32_t v) {
        if (big)
            out.insert(out.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
        else
            out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
    }
    void put32_at(size_t at, uint32_t v) {
        Writer w{{}, big};
        w.u32(v);
        std::copy(w.out.begin(), w.out.end(), out.begin() + long(at));
    }

    // Writes a directory here and its longer values after it; pointer entries get their offset later, through
    // *pointer_slots (tag, where the offset goes).
    void directory(std::vector<Entry> entries, std::vector<std::pair<uint16_t, size_t>>* pointer_slots) {
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
        const size_t start = out.size();
        size_t data_at = start + 2 + entries.size() * 12 + 4;
        u16(uint32_t(entries.size()));
        std::vector<std::pair<size_t, const Entry*>> later;
        for (const Entry& e : entries) {
            u16(e.tag);
            u16(e.type);
            u32(e.count);
            if (e.tag == exif_pointer || e.tag == gps_pointer) {
                pointer_slots->push_back({e.tag, out.size()});
                u32(0);
            } else if (e.value.size() <= 4) {
                out.insert(out.end(), e.value.begin(), e.value.end());
                out.insert(out.end(), 4 - e.value.size(), 0);
            } else {
                u32(uint32_t(data_at));
                later.push_back({data_at, &e});
                data_at += e.value.size() + (e.value.size() & 1);
            }
        }
        u32(0);  // no next directory
        for (const auto& l : later) {
            out.insert(out.end(), l.second->value.begin(), l.second->value.end());
            if (l.second->value.size() & 1) out.push_back(0);
        }
    }
};

}  // namespace

Bytes exif_of_tiff(const Bytes& file) {
    if (file.size() < 8) return {};
    const bool big = file[0] == 'M';
    const Reader r{file, big};
    if (r.u16(2) != 42) return {};  // BigTIFF's 64-bit offsets are not read
    std::vector<Entry> ifd0;
    if (!r.directory(r.u32(4), &ifd0)) return {};
    std::vector<Entry> top;
    std::vector<Directory> subs;
    for (const Entry& e : ifd0) {
        if (is_descriptive(e.tag)) top.push_back(e);
        if ((e.tag != exif_pointer && e.tag != gps_pointer) || e.value.size() != 4) continue;
        Directory d;
        d.pointer_tag = e.tag;
        const Bytes& v = e.value;
        const uint32_t offset = big ? uint32_t(v[0]) << 24 | uint32_t(v[1]) << 16 | uint32_t(v[2]) << 8 | v[3]
                                    : uint32_t(v[3]) << 24 | uint32_t(v[2]) << 16 | uint32_t(v[1]) << 8 | v[0];
        if (!r.directory(offset, &d.entries)) continue;
        // Offsets to further directories (the interoperability one) would point nowhere in the new block.
        d.entries.erase(std::remove_if(d.entries.begin(), d.entries.end(),
                                       [](const Entry& s) {
                                           return s.type == 13 || s.tag == 0xA005 || s.tag == exif_pointer ||
                                                  s.tag == gps_pointer;
                                       }),
                        d.entries.end());
        if (d.entries.empty()) continue;
        top.push_back(e);
        subs.push_back(d);
    }
    if (top.empty()) return {};
    Writer w{big ? Bytes{'M', 'M'} : Bytes{'I', 'I'}, big};
    w.u16(42);
    w.u32(8);
    std::vector<std::pair<uint16_t, size_t>> slots;
    w.directory(top, &slots);
    for (const Directory& d : subs) {
        for (const auto& slot : slots)
            if (slot.first == d.pointer_tag) w.put32_at(slot.second, uint32_t(w.out.size()));
        std::vector<std::pair<uint16_t, size_t>> nested;
        w.directory(d.entries, &nested);
    }
    if (w.out.size() > most_block_bytes) return {};
    return w.out;
}
