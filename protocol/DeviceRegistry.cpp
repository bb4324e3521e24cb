/*
 * Keeps the found sensors as owned TDevice objects in discovery order behind one mutex, handing
 * out raw pointers that stay valid until Clear. Register appends, At and the Find methods look
 * entries up, and the Find methods match by address text.
 */
#include "protocol/DeviceRegistry.h"

#include "text/HexText.h"
#include "text/NumberText.h"

namespace {
constexpr size_t kMaxDevices = 255;
}

uint8_t TDeviceRegistry::DeviceCount() const {
    std::lock_guard<std::mutex> g(lock_);
    return static_cast<uint8_t>(Devices.size());
}

TDevice* TDeviceRegistry::At(int index) const {
    std::lock_guard<std::mutex> g(lock_);
    if (index < 0 || static_cast<size_t>(index) >= Devices.size()) return nullptr;
    return Devices[static_cast<size_t>(index)].get();
}

void TDeviceRegistry::Clear() {
    std::vector<std::unique_ptr<TDevice>> dropped;
    {
        std::lock_guard<std::mutex> g(lock_);
        // Swapping moves the devices out under the lock; they are destroyed when dropped leaves
        // scope, after the lock is released.
        dropped.swap(Devices);
    }
}

TDevice* TDeviceRegistry::Register(const std::string& addressText, int baud) {
    {
        std::lock_guard<std::mutex> g(lock_);
        if (Devices.size() >= kMaxDevices) return nullptr;
    }
    // Created outside the lock: creation reports itself through the events.
    auto device = std::make_unique<TDevice>(ctx_, addressText);
    device->ComPortSpeed = baud;
    std::lock_guard<std::mutex> g(lock_);
    // Checked again because another thread may have filled the registry while the device was being
    // built; the new device is then discarded.
    if (Devices.size() >= kMaxDevices) return nullptr;
    Devices.push_back(std::move(device));
    return Devices.back().get();
}

TDevice* TDeviceRegistry::FindByAddressText(const std::string& addressText) const {
    return FindByAddress(StrToInt(addressText));
}

TDevice* TDeviceRegistry::FindByAddress(int address) const {
    // Addresses are one byte: anything else names no sensor.
    if (address < 0 || address > 0xFF) return nullptr;
    const std::string text = HexByteText(static_cast<unsigned>(address));
    std::lock_guard<std::mutex> g(lock_);
    // Linear search by text; with duplicate addresses the earliest registered entry wins.
    for (const auto& d : Devices)
        if (d->AdressStr == text) return d.get();
    return nullptr;
}
