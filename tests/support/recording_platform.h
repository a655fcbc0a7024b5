#pragma once
// The native platform with power actions recorded instead of carried out (a test must never power
// off its machine) and, on request, a slow link detection.
#include "core/clock.h"
#include "platform/linux/linux_platform.h"
#include "platform/platform_override.h"

#include <chrono>
#include <vector>

namespace lumivo::test {

class RecordingPlatform : public LinuxPlatform {
public:
    RecordingPlatform() { overridePlatform(this); }
    ~RecordingPlatform() override { overridePlatform(nullptr); }

    bool startPower(PowerAction action) override
    {
        actions.push_back(action);
        return true;
    }

    QCoro::Task<LinkDetection> detectLink(const QStringList& addressedInterfaces) override
    {
        if (linkDelay.count() > 0)
            co_await sleepFor(linkDelay);
        ++linkDetections;
        co_return co_await LinuxPlatform::detectLink(addressedInterfaces);
    }

    std::vector<PowerAction> actions;
    std::chrono::milliseconds linkDelay{0};
    int linkDetections = 0; // finished ones
};

} // namespace lumivo::test
