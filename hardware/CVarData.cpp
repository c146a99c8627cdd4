/*
 * Keeps bytes in one contiguous block, which Append replaces with a larger copy when it runs out
 * and Clear releases.
 */
#include "hardware/CVarData.h"

#include <algorithm>
#include <new>

bool CVarData::Append(const std::uint8_t* bytes, std::size_t count) {
    if (length_ + count > capacity_) {
        // With a step of 256, 257 bytes need 512; exactly 256 also give 512.
        std::size_t capacity = ((length_ + count) / growthStep_ + 1) * growthStep_;
        std::unique_ptr<std::uint8_t[]> grown(new (std::nothrow) std::uint8_t[capacity]);
        if (!grown)
            return false;
        std::copy_n(data_.get(), length_, grown.get());
        data_ = std::move(grown);
        capacity_ = capacity;
    }
    std::copy_n(bytes, count, data_.get() + length_);
    length_ += count;
    return true;
}

void CVarData::Clear() {
    data_.reset();
    length_ = 0;
    capacity_ = 0;
}
