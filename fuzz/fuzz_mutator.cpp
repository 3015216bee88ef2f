// Structure-aware mutation: libFuzzer keeps inputs near its seeds' lengths and rarely hits
// the values where counts, offsets and sizes go wrong, so one mutation in four sets a field
// the target's walk of the input found to a boundary value, cuts the input at a field, or
// makes it far longer than any real file; the rest are libFuzzer's own.
#include "fuzz_mutator.h"

#include <climits>
#include <cstring>

#include "fuzz_support.h"

namespace {

struct Rng {
    uint32_t s;
    uint32_t Next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    uint32_t Below(uint32_t n) { return n ? Next() % n : 0; }
};

uint32_t ReadField(const uint8_t* data, const FuzzField& f) {
    uint32_t v = 0;
    for (int i = 0; i < f.width; i++) {
        int shift = f.bigEndian ? 8 * (f.width - 1 - i) : 8 * i;
        v |= static_cast<uint32_t>(data[f.offset + i]) << shift;
    }
    return v;
}

void WriteField(uint8_t* data, const FuzzField& f, uint32_t v) {
    for (int i = 0; i < f.width; i++) {
        int shift = f.bigEndian ? 8 * (f.width - 1 - i) : 8 * i;
        data[f.offset + i] = static_cast<uint8_t>(v >> shift);
    }
}

uint32_t StoreSize(Rng& rng) {
    const int* s = g_fuzzTarget.storeSizes;
    int n = 0;
    while (s && s[n])
        n++;
    return n ? static_cast<uint32_t>(s[rng.Below(n)]) : 256u;
}

// A boundary value for a field of the given width that holds old at offset of a size-byte input.
uint32_t BoundaryValue(Rng& rng, int width, uint32_t old, size_t offset, size_t size) {
    uint32_t store = StoreSize(rng);
    uint32_t left = static_cast<uint32_t>(size - offset);
    static const uint32_t kRecord[] = {2, 4, 6, 8, 12, 16, 18, 20, 24, 28, 34, 128};
    uint32_t record = kRecord[rng.Below(sizeof(kRecord) / sizeof(kRecord[0]))];
    uint32_t top = width == 4 ? 0x7FFFFFFFu : width == 2 ? 0x7FFFu : 0x7Fu;
    uint32_t candidates[] = {
        0u, 1u, 0xFFFFFFFFu, top, top - rng.Below(256), top + 1, 0x7FFFFF00u & (width == 4 ? ~0u : top),
        store, store + 1, store - 1, store * 2, static_cast<uint32_t>(size), left, left / record, left / record + 1,
        old + 1, old - 1, old * 2, old + store, 0x10000u, 0xFFFFu, 0x8000u,
    };
    return candidates[rng.Below(sizeof(candidates) / sizeof(candidates[0]))];
}

// Fields of this input, or when the target finds none, a few aligned words near the start.
int FieldsOf(const uint8_t* data, size_t size, FuzzField* out, int max) {
    int n = g_fuzzTarget.fields ? g_fuzzTarget.fields(data, size, out, max) : 0;
    if (n > 0)
        return n;
    return FuzzFixedFields(out, max, size, 0, 16, 4, 4, 0);
}

size_t SetFields(uint8_t* data, size_t size, Rng& rng, int times) {
    FuzzField fields[256];
    int n = FieldsOf(data, size, fields, 256);
    if (n <= 0)
        return 0;
    for (int k = 0; k < times; k++) {
        const FuzzField& f = fields[rng.Below(n)];
        uint32_t v = BoundaryValue(rng, f.width, ReadField(data, f), f.offset, size);
        WriteField(data, f, v);
    }
    return size;
}

// Cut just after a field (a record whose count is there but whose body is not) or anywhere.
size_t Cut(const uint8_t* data, size_t size, Rng& rng) {
    if (size < 2)
        return 0;
    FuzzField fields[256];
    int n = FieldsOf(data, size, fields, 256);
    if (n > 0 && rng.Below(2)) {
        const FuzzField& f = fields[rng.Below(n)];
        size_t at = f.offset + f.width + rng.Below(3);
        return at < size ? at : 0;
    }
    return 1 + rng.Below(static_cast<uint32_t>(size - 1));
}

// Far longer than the real file: to a store's size (or one past it), or a multiple of its
// length, repeating the input.
size_t Grow(uint8_t* data, size_t size, size_t maxSize, Rng& rng) {
    if (size == 0 || maxSize <= size)
        return 0;
    size_t want;
    switch (rng.Below(3)) {
    case 0: want = maxSize; break;
    case 1: want = StoreSize(rng) + rng.Below(2); break;
    default: want = size * (2 + rng.Below(15)); break;
    }
    if (want > maxSize)
        want = maxSize;
    if (want <= size)
        return 0;
    for (size_t i = size; i < want; i++)
        data[i] = data[i % size];
    return want;
}

}  // namespace

size_t FuzzMutateStructure(uint8_t* data, size_t size, size_t maxSize, unsigned seed) {
    Rng rng{seed * 2654435761u + 1u};
    rng.Next();
    switch (rng.Below(8)) {
    case 0:
    case 1:
    case 2:
    case 3: return SetFields(data, size, rng, 1);
    case 4: return SetFields(data, size, rng, 2 + rng.Below(3));
    case 5: return Cut(data, size, rng);
    default: return Grow(data, size, maxSize, rng);
    }
}

#ifdef KELVAX_LIBFUZZER
extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
    if (seed % 4 == 0) {
        size_t n = FuzzMutateStructure(data, size, maxSize, seed / 4);
        if (n > 0)
            return n;
    }
    return LLVMFuzzerMutate(data, size, maxSize);
}
#endif
