// Where the person and the face are in each camera's picture. The render thread gets the last answer at once; at most one
// frame per camera slot is being analysed, on the service's own queue, so a slow machine only lowers the rate.
#pragma once

#include "base/SerialQueue.h"
#include "platform/vision/Vision.h"

#include <map>

namespace vellmore {

class PersonSegmenter {
public:
    /// To be stretched over the frame; opaque on the person. Null until a first frame has been analysed.
    Frame mask(int slot, const Frame& frame);
    void reset(int slot);

private:
    struct Slot {
        Frame mask;
        bool busy = false;
        std::uint64_t lastSerial = 0;
    };

    void segment(int slot, const VideoFrame& frame);

    std::mutex m_lock;
    std::map<int, Slot> m_slots;

    // On the queue only.
    std::optional<vision::PersonModel> m_model;
    std::map<int, vision::PersonModel::History> m_histories;
    SerialQueue m_queue{"korvi.segmenter"};
};

class FaceLocator {
public:
    /// The widest face, in fractions of the frame from its top-left corner.
    std::optional<QRectF> face(int slot, const Frame& frame);

private:
    struct Slot {
        std::optional<QRectF> box;
        bool busy = false;
        double lastRun = 0;
    };

    void detect(int slot, const VideoFrame& frame);

    std::mutex m_lock;
    std::map<int, Slot> m_slots;

    std::optional<vision::FaceModel> m_model; ///< On the queue only.
    SerialQueue m_queue{"korvi.facelocator"};
};

} // namespace vellmore
