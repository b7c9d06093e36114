// Finds the person, the faces and a hand in a camera frame. Each call takes a few milliseconds, and making a model
// takes more, so both belong on a queue of their own; a model serves one thread at a time. A model whose file is
// missing finds nothing. Positions are fractions of the frame, from its top-left corner.
#pragma once

#include "base/VideoFrame.h"

#include <QRectF>

#include <array>
#include <optional>

namespace vellmore::vision {

class Network;

class PersonModel {
public:
    /// What earlier frames of one camera said, which steadies the outline.
    using History = std::vector<float>;

    PersonModel();
    ~PersonModel();
    /// A small picture to stretch over the frame, opaque on the person. Its edge is blurred by `softness`, in
    /// pixels of the frame.
    Frame mask(const VideoFrame& frame, double softness, History& history);

private:
    std::unique_ptr<Network> m_network;
};

class FaceModel {
public:
    FaceModel();
    ~FaceModel();
    /// The surest first.
    std::vector<QRectF> faces(const VideoFrame& frame);

private:
    std::unique_ptr<Network> m_network;
};

struct Joint {
    QPointF position;
    double confidence = 0;
};

struct HandPose {
    struct Finger {
        Joint tip;
        Joint middleJoint;
    };

    Joint wrist;
    Finger index;
    Finger middle;
    Finger ring;
    Finger little;
};

/// The part of a frame that a network looks at, in pixels, turned about its centre.
struct Region {
    QPointF centre;
    QSizeF size;
    double angle = 0;

    /// The point at these fractions of the region.
    QPointF at(double across, double down) const;
};

/// Follows one hand from frame to frame.
class HandModel {
public:
    HandModel();
    ~HandModel();
    std::optional<HandPose> pose(const VideoFrame& frame);

private:
    std::optional<Region> findPalm(const VideoFrame& frame);
    std::optional<HandPose> follow(const VideoFrame& frame, Region region);

    std::unique_ptr<Network> m_palm;
    std::unique_ptr<Network> m_joints;
    std::optional<Region> m_lastSeen;
};

} // namespace vellmore::vision
