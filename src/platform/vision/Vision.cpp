#include "platform/vision/Vision.h"

#include "platform/vision/Network.h"

#include <QTransform>
#include <libyuv/scale_argb.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vellmore::vision {
namespace {

/// The palm detector is the first file inside the hand package's archive of assets.
constexpr int palmOffset = 11;

/// OpenCV would otherwise start a thread per core and spin them after each of our small jobs.
[[maybe_unused]] const bool singleThreaded = (cv::setNumThreads(0), true);

cv::Mat view(const VideoFrame& frame)
{
    return {frame.height(), frame.width(), CV_8UC4, const_cast<uint8_t*>(frame.data()), static_cast<size_t>(frame.stride())};
}

Region whole(const VideoFrame& frame, QSizeF size)
{
    return {QPointF(frame.width(), frame.height()) / 2, size};
}

QPointF asFraction(QPointF point, const VideoFrame& frame)
{
    return {point.x() / frame.width(), point.y() / frame.height()};
}

Frame halved(const VideoFrame& frame)
{
    const auto half = VideoFrame::make((frame.width() + 1) / 2, (frame.height() + 1) / 2);
    libyuv::ARGBScale(frame.data(), frame.stride(), frame.width(), frame.height(), half->data(), half->stride(), half->width(),
        half->height(), libyuv::kFilterBox);
    return half;
}

/// Runs `network` on a region of the frame, with black at `blackLevel` and white at 1.
bool look(Network& network, const VideoFrame& frame, const Region& region, double blackLevel)
{
    const cv::Size size(network.inputSize().width(), network.inputSize().height());
    // Sampling a large frame directly would feed the sensor's noise to the network.
    Frame reduced;
    const VideoFrame* source = &frame;
    double scale = 1;
    while (source->width() > 1 && region.size.height() * scale > 2 * size.height) {
        reduced = halved(*source);
        source = reduced.get();
        scale /= 2;
    }

    const auto corner = [&](double across, double down) {
        const QPointF point = region.at(across, down) * scale;
        return cv::Point2f(static_cast<float>(point.x() - 0.5), static_cast<float>(point.y() - 0.5));
    };
    const cv::Point2f from[] = {{-0.5F, -0.5F}, {size.width - 0.5F, -0.5F}, {-0.5F, size.height - 0.5F}};
    const cv::Point2f to[] = {corner(0, 0), corner(1, 0), corner(0, 1)};
    thread_local cv::Mat bgra;
    thread_local cv::Mat rgb;
    cv::warpAffine(view(*source), bgra, cv::getAffineTransform(from, to), size, cv::INTER_LINEAR | cv::WARP_INVERSE_MAP);
    cv::cvtColor(bgra, rgb, cv::COLOR_BGRA2RGB);
    cv::Mat input(size, CV_32FC3, network.input());
    rgb.convertTo(input, CV_32F, (1 - blackLevel) / 255, blackLevel);
    return network.run();
}

struct Detection {
    float score = 0;
    QRectF box;
    std::vector<QPointF> keyPoints;
};

/// A detector answers for so many anchors in each cell of a square grid.
struct Grid {
    int cells;
    int anchors;
};

std::vector<QPointF> anchorsOf(std::initializer_list<Grid> grids)
{
    std::vector<QPointF> anchors;
    for (const Grid grid : grids) {
        for (int cell = 0; cell < grid.cells * grid.cells; ++cell)
            anchors.insert(anchors.end(), grid.anchors, QPointF(cell % grid.cells + 0.5, cell / grid.cells + 0.5) / grid.cells);
    }
    return anchors;
}

/// Keeps the surest of each heap of overlapping detections.
std::vector<Detection> distinct(std::vector<Detection> all)
{
    constexpr double mostOverlap = 0.3;
    const auto area = [](const QRectF& rect) { return rect.width() * rect.height(); };
    std::ranges::sort(all, std::greater(), &Detection::score);
    std::vector<Detection> kept;
    for (Detection& candidate : all) {
        const auto overlaps = [&](const Detection& other) {
            const double common = area(other.box & candidate.box);
            return common > mostOverlap * (area(other.box) + area(candidate.box) - common);
        };
        if (std::ranges::none_of(kept, overlaps))
            kept.push_back(std::move(candidate));
    }
    return kept;
}

/// In pixels of the frame, the surest first.
std::vector<Detection> detect(Network& network, const VideoFrame& frame, double blackLevel, const std::vector<QPointF>& anchors)
{
    const double side = std::max(frame.width(), frame.height());
    const Region region = whole(frame, {side, side});
    if (!look(network, frame, region, blackLevel))
        return {};

    const std::vector<float> values = network.output(0);
    const std::vector<float> scores = network.output(1);
    const size_t perAnchor = values.size() / scores.size();
    const double inputSide = network.inputSize().width();
    std::vector<Detection> all;
    for (size_t i = 0; i < anchors.size(); ++i) {
        // Scores are log-odds, so 0 is an even chance.
        if (!(scores[i] >= 0))
            continue;
        const float* row = &values[i * perAnchor];
        const auto point = [&](size_t j) {
            return region.at(anchors[i].x() + row[j] / inputSide, anchors[i].y() + row[j + 1] / inputSide);
        };
        const QPointF reach = QPointF(row[2], row[3]) * side / inputSide / 2;
        Detection detection{scores[i], QRectF(point(0) - reach, point(0) + reach)};
        for (size_t j = 4; j < perAnchor; j += 2)
            detection.keyPoints.push_back(point(j));
        all.push_back(std::move(detection));
    }
    return distinct(std::move(all));
}

/// Where the network hesitates it also flickers, so there the past weighs most; a sure answer replaces it at once.
void steady(std::vector<float>& confidences, PersonModel::History& history)
{
    constexpr float mostHistory = 0.7F;
    for (size_t i = 0; i < history.size(); ++i) {
        const float doubt = 4 * confidences[i] * (1 - confidences[i]);
        confidences[i] += (history[i] - confidences[i]) * doubt * mostHistory;
    }
    history = confidences;
}

/// The turn that makes the fingers point upwards.
double uprightAngle(QPointF wrist, QPointF knuckle)
{
    return std::numbers::pi / 2 + std::atan2(knuckle.y() - wrist.y(), knuckle.x() - wrist.x());
}

/// The network's numbering: the wrist, then four joints a finger from the knuckle to the tip.
enum Landmark {
    wrist = 0,
    thumbBase = 1,
    indexKnuckle = 5,
    middleKnuckle = 9,
    ringKnuckle = 13,
    littleKnuckle = 17,
    landmarkCount = 21
};
using Landmarks = std::array<QPointF, landmarkCount>;

/// Where to look in the next frame: around the joints that stay put when the fingers bend.
Region regionAround(const Landmarks& points)
{
    const QPointF knuckles = ((points[indexKnuckle] + points[ringKnuckle]) / 2 + points[middleKnuckle]) / 2;
    const double angle = uprightAngle(points[wrist], knuckles);
    QPolygonF palm{points[wrist], points[thumbBase + 2]};
    for (const int base : {thumbBase, indexKnuckle, middleKnuckle, ringKnuckle, littleKnuckle})
        palm << points[base] << points[base + 1];
    const QTransform turn = QTransform().rotateRadians(angle);
    const QRectF box = turn.inverted().map(palm).boundingRect();
    const double side = 2 * std::max(box.width(), box.height());
    return {turn.map(box.center() - QPointF(0, 0.1 * box.height())), {side, side}, angle};
}

} // namespace

QPointF Region::at(double across, double down) const
{
    const double x = (across - 0.5) * size.width();
    const double y = (down - 0.5) * size.height();
    return centre + QPointF(x * std::cos(angle) - y * std::sin(angle), x * std::sin(angle) + y * std::cos(angle));
}

PersonModel::PersonModel()
    : m_network(Network::load("person.tflite"))
{
}

PersonModel::~PersonModel() = default;

Frame PersonModel::mask(const VideoFrame& frame, double softness, History& history)
{
    if (!m_network || !look(*m_network, frame, whole(frame, frame.size()), 0))
        return nullptr;
    std::vector<float> confidences = m_network->output(0);
    steady(confidences, history);

    // Enlarged before it is cut, the outline runs between the network's coarse pixels rather than along them.
    constexpr double background = 0.5;
    constexpr double person = 0.9;
    const QSize size = m_network->inputSize() * 2;
    thread_local cv::Mat enlarged;
    thread_local cv::Mat alpha;
    cv::resize(cv::Mat(confidences).reshape(1, m_network->inputSize().height()), enlarged, {size.width(), size.height()}, 0, 0,
        cv::INTER_CUBIC);
    enlarged.convertTo(alpha, CV_8U, 255 / (person - background), -255 * background / (person - background));
    cv::GaussianBlur(alpha, alpha, {}, softness * size.width() / frame.width(), softness * size.height() / frame.height(),
        cv::BORDER_REPLICATE);

    const auto mask = VideoFrame::make(size.width(), size.height());
    cv::merge(std::vector(4, alpha), view(*mask));
    return mask;
}

FaceModel::FaceModel()
    : m_network(Network::load("face.tflite"))
{
}

FaceModel::~FaceModel() = default;

std::vector<QRectF> FaceModel::faces(const VideoFrame& frame)
{
    static const std::vector<QPointF> anchors = anchorsOf({{48, 1}});
    if (!m_network)
        return {};
    std::vector<QRectF> boxes;
    for (const Detection& face : detect(*m_network, frame, -1, anchors))
        boxes.emplace_back(asFraction(face.box.topLeft(), frame), asFraction(face.box.bottomRight(), frame));
    return boxes;
}

HandModel::HandModel()
    : m_palm(Network::load("palm.data", palmOffset))
    , m_joints(Network::load("hand.tflite"))
{
}

HandModel::~HandModel() = default;

std::optional<HandPose> HandModel::pose(const VideoFrame& frame)
{
    if (!m_palm || !m_joints)
        return std::nullopt;
    if (const auto pose = m_lastSeen ? follow(frame, *m_lastSeen) : std::nullopt)
        return pose;
    const std::optional<Region> palm = findPalm(frame);
    return palm ? follow(frame, *palm) : std::nullopt;
}

std::optional<Region> HandModel::findPalm(const VideoFrame& frame)
{
    constexpr double handPerPalm = 2.6;
    static const std::vector<QPointF> anchors = anchorsOf({{24, 2}, {12, 6}});
    const std::vector<Detection> palms = detect(*m_palm, frame, 0, anchors);
    if (palms.empty())
        return std::nullopt;
    const Detection& palm = palms.front();
    const Region region{palm.box.center(), palm.box.size(), uprightAngle(palm.keyPoints[0], palm.keyPoints[2])};
    const double side = handPerPalm * std::max(palm.box.width(), palm.box.height());
    return Region{region.at(0.5, 0), {side, side}, region.angle};
}

std::optional<HandPose> HandModel::follow(const VideoFrame& frame, Region region)
{
    constexpr double leastPresence = 0.5;
    m_lastSeen.reset();
    if (!look(*m_joints, frame, region, 0))
        return std::nullopt;
    // The network has one confidence for the whole hand, which every joint inherits.
    const double presence = m_joints->output(1).front();
    if (!(presence >= leastPresence))
        return std::nullopt;

    const std::vector<float> values = m_joints->output(0);
    const double side = m_joints->inputSize().width();
    Landmarks points;
    for (size_t i = 0; i < points.size(); ++i)
        points[i] = region.at(values[3 * i] / side, values[3 * i + 1] / side);
    m_lastSeen = regionAround(points);

    const auto joint = [&](int landmark) { return Joint{asFraction(points[landmark], frame), presence}; };
    const auto finger = [&](int knuckle) { return HandPose::Finger{joint(knuckle + 3), joint(knuckle + 1)}; };
    return HandPose{joint(wrist), finger(indexKnuckle), finger(middleKnuckle), finger(ringKnuckle), finger(littleKnuckle)};
}

} // namespace vellmore::vision
