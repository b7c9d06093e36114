// Chooses a live's video bit rate from how the link copes: quickly down, slowly up again. Pure; one thread at a time.
#pragma once

#include <cstdint>

namespace vellmore::media {

class AdaptiveBitRate {
public:
    struct LinkReport {
        bool congested = false;
        std::int64_t sentBitRate = 0; // sound included
    };

    AdaptiveBitRate(std::int64_t maximum, std::int64_t soundBitRate);

    // Takes one report a second, and gives the rate to encode at.
    std::int64_t update(const LinkReport& report);

private:
    std::int64_t m_maximum;
    std::int64_t m_soundBitRate;
    std::int64_t m_current;
    int m_calmReports = 0;
};

} // namespace vellmore::media
