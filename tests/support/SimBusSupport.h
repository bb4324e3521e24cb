#pragma once
// The simulated sensor bus as the tests use it.

#include <memory>
#include <string>
#include <utility>

#include "sim/SimBus.h"

// A simulated bus with one sensor: address 1, 115200 baud, serial number 4711.
inline TSimBusConfig OneSensorBus() {
    TSimBusConfig bus;
    TSimSensorConfig s;
    s.address = 1;
    s.baud = 115200;
    s.serial = 4711;
    bus.sensors.push_back(s);
    return bus;
}

// The bus started on its pseudo-terminal; nullptr, with the reason in
// *error, when it could not start.
inline std::unique_ptr<TSimBus> StartSimBus(TSimBusConfig config, std::string* error) {
    auto bus = std::make_unique<TSimBus>(std::move(config));
    if (!bus->Start(error)) return nullptr;
    return bus;
}
