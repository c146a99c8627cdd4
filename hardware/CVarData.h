#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// The program's growable byte buffer. Storage grows in whole steps, so that a buffer filled a
// byte at a time reallocates once per step and not once per byte.
class CVarData {
  public:
    static constexpr std::size_t kDefaultGrowthStep = 256;

    void SetGrowthStep(std::size_t step) { growthStep_ = step == 0 ? kDefaultGrowthStep : step; }
    // Appends count bytes; false, with nothing appended, when the storage cannot grow.
    bool Append(const std::uint8_t* bytes, std::size_t count);
    // Frees the storage.
    void Clear();

    const std::uint8_t* Data() const { return data_.get(); }
    std::size_t Length() const { return length_; }
    std::size_t Capacity() const { return capacity_; }
    bool Empty() const { return length_ == 0; }

  private:
    std::unique_ptr<std::uint8_t[]> data_;
    std::size_t length_ = 0;
    std::size_t capacity_ = 0;
    std::size_t growthStep_ = kDefaultGrowthStep;
};
