/*
 * Turns register addresses into driver calls on the cookie that mapping returned; a cookie of 0
 * means there is no access. With batching on, writes collect in batch_ for one register at a time,
 * and deferred reads are queued beside them. Flush hands both to the driver in one call; an
 * immediate read, a write to another register, a batch past its limit and Close all trigger it.
 */
#include "hardware/CTalvixPort.h"

namespace {

// The parallel port's data, status and control registers, one address apart.
constexpr std::uint32_t kStride = 1;
constexpr std::uint32_t kRegisterCount = 3;

} // namespace

CTalvixPort::CTalvixPort(std::unique_ptr<PortDriver> driver) : driver_(std::move(driver)) {}

CTalvixPort::~CTalvixPort() {
    Close();
}

void CTalvixPort::SetDriver(std::unique_ptr<PortDriver> driver) {
    // The old driver must still be in place here, because Close flushes and unmaps through it.
    Close();
    driver_ = std::move(driver);
}

bool CTalvixPort::Open(std::uint32_t baseAddress) {
    Close();
    // Cleared only after Close, whose flush can set the flag itself.
    failed_ = false;
    std::uint32_t cookie = driver_ ? driver_->MapPorts(baseAddress, kStride, kRegisterCount) : 0;
    if (cookie == 0) {
        Close();
        return false;
    }
    cookie_ = cookie;
    baseAddress_ = baseAddress;
    return true;
}

bool CTalvixPort::Close() {
    // Comes before unmapping, since Flush reaches the driver only with a nonzero cookie.
    Flush();
    if (cookie_ != 0)
        driver_->UnmapPorts(cookie_);
    cookie_ = 0;
    baseAddress_ = 0;
    return true;
}

bool CTalvixPort::IndexOf(std::uint32_t address, std::uint32_t& index) const {
    if (address < baseAddress_ || cookie_ == 0)
        return false;
    // With base 0x378, address 0x37A gives index 2.
    index = (address - baseAddress_) / kStride;
    return true;
}

int CTalvixPort::ReadRegister(std::uint32_t address) {
    std::uint32_t index = 0;
    if (!IndexOf(address, index))
        return 0;
    // Earlier writes go out first, so that the value read reflects them.
    if (batching_)
        Flush();
    std::optional<std::uint8_t> value = driver_->ReadPort(cookie_, index);
    if (!value) {
        failed_ = true;
        return 0;
    }
    return *value;
}

bool CTalvixPort::WriteRegister(std::uint32_t address, std::uint32_t value) {
    std::uint32_t index = 0;
    if (!IndexOf(address, index))
        return false;
    auto byte = static_cast<std::uint8_t>(value);
    if (!batching_) {
        if (driver_->WritePort(cookie_, index, byte))
            return true;
        failed_ = true;
        return false;
    }
    // After a failed flush the kept bytes wait for the next one: they are neither mixed with
    // another register's nor let grow past the limit.
    if (index != batchRegister_ && !batch_.Empty() && !Flush())
        return false;
    if (batch_.Length() > kBatchLimit)
        return false;
    batchRegister_ = index;
    batch_.Append(&byte, 1);
    // Tested after the append, so a batch goes out on reaching 0x20001 bytes. If that flush fails,
    // the byte stays queued and the write still counts as taken.
    if (batch_.Length() > kBatchLimit)
        Flush();
    return true;
}

void CTalvixPort::ReadRegisterLater(std::uint32_t address, std::uint8_t* value) {
    std::uint32_t index = 0;
    if (!batching_ || !IndexOf(address, index) || !driver_->CanReadInBlock()) {
        *value = static_cast<std::uint8_t>(ReadRegister(address));
        return;
    }
    // The length records how many batched bytes precede the read: 3 after three writes.
    batchReads_.push_back({batch_.Length(), index, value});
}

bool CTalvixPort::EnableBatching() {
    batch_.SetGrowthStep(kBatchLimit);
    batch_.Clear();
    batchReads_.clear();
    batching_ = true;
    return true;
}

bool CTalvixPort::Flush() {
    if (!batching_ || (batch_.Empty() && batchReads_.empty()))
        return false;
    std::span<const std::uint8_t> bytes(batch_.Data(), batch_.Length());
    bool sent = false;
    if (cookie_ != 0)
        sent = batchReads_.empty()
                   ? driver_->WritePortBlock(cookie_, batchRegister_, bytes)
                   : driver_->WritePortBlockReading(cookie_, batchRegister_, bytes, batchReads_);
    if (!sent) {
        failed_ = true;
        // The reads are dropped although the bytes stay, so a later flush does not write through
        // pointers that may have expired.
        for (const BlockRead& read : batchReads_)
            *read.value = 0;
        batchReads_.clear();
        return false;
    }
    batchReads_.clear();
    batchRegister_ = 0;
    batch_.Clear();
    return true;
}
