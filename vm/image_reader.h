// Bounds-checked little-endian reads over a compiled file's image: a read past the end
// leaves the reader failed and gives zeros, so a loader checks once at the end of a step.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

class ImageReader {
public:
    ImageReader(const uint8_t* data, size_t size, size_t pos = 0) : data_(data), size_(size), pos_(pos)
    {
        ok_ = pos <= size;
    }

    bool ok() const { return ok_; }
    size_t pos() const { return pos_; }
    size_t left() const { return ok_ ? size_ - pos_ : 0; }

    uint32_t Uint(int bytes)
    {
        if (!Take(static_cast<size_t>(bytes))) return 0;
        uint32_t v = 0;
        for (int k = bytes - 1; k >= 0; --k) v = v << 8 | data_[pos_ - bytes + k];
        return v;
    }
    uint8_t U8() { return static_cast<uint8_t>(Uint(1)); }
    uint16_t U16() { return static_cast<uint16_t>(Uint(2)); }
    uint32_t U32() { return Uint(4); }
    uint64_t U64()
    {
        uint64_t low = U32();
        return low | static_cast<uint64_t>(U32()) << 32;
    }
    // The bytes of a field, or null past the end.
    const uint8_t* Bytes(size_t n) { return Take(n) ? data_ + pos_ - n : nullptr; }
    // A NUL-terminated text inside the image (the NUL is consumed), or null when none ends
    // before the end of the image.
    const char* Text()
    {
        if (!ok_) return nullptr;
        const void* nul = std::memchr(data_ + pos_, 0, size_ - pos_);
        if (!nul) {
            ok_ = false;
            return nullptr;
        }
        const char* text = reinterpret_cast<const char*>(data_ + pos_);
        pos_ = static_cast<const uint8_t*>(nul) - data_ + 1;
        return text;
    }

private:
    bool Take(size_t n)
    {
        if (!ok_ || n > size_ - pos_) {
            ok_ = false;
            return false;
        }
        pos_ += n;
        return true;
    }

    const uint8_t* data_;
    size_t size_;
    size_t pos_;
    bool ok_;
};
