// Translates a model file into an XNNPACK graph. Only the float operators of our four models are known.
#include "platform/vision/Network.h"

#include "base/AppInfo.h"
#include "base/Files.h"
#include "base/Log.h"

#include <QFloat16>
#include <flatbuffers/flatbuffers.h>
#include <xnnpack.h>

#include <cmath>
#include <cstring>
#include <numeric>
#include <stdexcept>

namespace vellmore::vision {
namespace {

/// XNNPACK reads a little past the end of a tensor.
constexpr size_t spareFloats = 16;

/// A table of the file, whose fields are read by their position in the format's schema.
struct Table {
    const flatbuffers::Table* table = nullptr;

    static flatbuffers::voffset_t slot(int field) { return static_cast<flatbuffers::voffset_t>(4 + 2 * field); }

    template <typename T>
    T value(int field, T fallback = 0) const
    {
        return table ? table->GetField<T>(slot(field), fallback) : fallback;
    }
    template <typename T>
    std::span<const T> values(int field) const
    {
        const auto* list = table->GetPointer<const flatbuffers::Vector<T>*>(slot(field));
        return list ? std::span(list->data(), list->size()) : std::span<const T>();
    }
    Table child(int field) const { return {table->GetPointer<const flatbuffers::Table*>(slot(field))}; }
    std::vector<Table> children(int field) const
    {
        std::vector<Table> tables;
        for (const auto* entry :
            *table->GetPointer<const flatbuffers::Vector<flatbuffers::Offset<flatbuffers::Table>>*>(slot(field)))
            tables.push_back({entry});
        return tables;
    }
};

namespace ModelField {
enum { operatorCodes = 1, graphs = 2, buffers = 4 };
}
namespace GraphField {
enum { tensors, inputs, outputs, operators };
}
namespace TensorField {
enum { shape = 0, buffer = 2 };
}
namespace OperatorField {
enum { code, inputs, outputs, options = 4 };
}

enum class Operation : int8_t {
    add = 0,
    averagePool = 1,
    concatenate = 2,
    convolve = 3,
    convolveDepthwise = 4,
    widenHalves = 6,
    fullyConnect = 9,
    sigmoid = 14,
    maxPool = 17,
    multiply = 18,
    relu = 19,
    reshape = 22,
    resizeBilinear = 23,
    convolveTransposed = 32, // The format's "custom" code; this is the only custom operator of our models.
    pad = 34,
    mean = 40,
    prelu = 54,
    hardSwish = 117,
};

struct Range {
    float low = -INFINITY;
    float high = INFINITY;
};

Range activation(Table options, int field)
{
    enum { relu = 1, relu6 = 3 };
    const int kind = options.value<int8_t>(field);
    return kind == relu ? Range{0, INFINITY} : kind == relu6 ? Range{0, 6} : Range{};
}

void require(xnn_status status, const std::string& step)
{
    if (status != xnn_status_success)
        throw std::runtime_error(step + " failed with status " + std::to_string(status));
}

} // namespace

class GraphReader {
public:
    GraphReader(const QByteArray& file, Network& network)
        : m_network(network)
        , m_model{flatbuffers::GetRoot<flatbuffers::Table>(file.constData())}
        , m_graph(m_model.children(ModelField::graphs).front())
        , m_codes(m_model.children(ModelField::operatorCodes))
        , m_buffers(m_model.children(ModelField::buffers))
        , m_tensors(m_graph.children(GraphField::tensors))
        , m_operators(m_graph.children(GraphField::operators))
    {
    }
    ~GraphReader() { xnn_delete_subgraph(m_subgraph); }

    void read()
    {
        require(xnn_initialize(nullptr), "start");
        require(xnn_create_subgraph(static_cast<uint32_t>(m_tensors.size()), 0, &m_subgraph), "graph");
        findInputAndOutputs();
        for (const Table& step : m_operators)
            require(define(step), "operator " + std::to_string(static_cast<int>(operation(step))));
        require(xnn_create_runtime_v2(m_subgraph, nullptr, 0, &m_network.m_runtime), "runtime");

        std::vector<xnn_external_value> externals;
        for (const auto& [tensor, flags] : m_externals)
            externals.push_back({static_cast<uint32_t>(tensor), storage(tensor)});
        require(xnn_setup_runtime(m_network.m_runtime, externals.size(), externals.data()), "set-up");
    }

private:
    std::vector<size_t> shape(int tensor) const
    {
        const auto sides = m_tensors[tensor].values<int>(TensorField::shape);
        return {sides.begin(), sides.end()};
    }

    std::span<const uint8_t> bytes(int tensor) const
    {
        return m_buffers[m_tensors[tensor].value<uint32_t>(TensorField::buffer)].values<uint8_t>(0);
    }

    Operation operation(Table step) const
    {
        return static_cast<Operation>(m_codes[step.value<uint32_t>(OperatorField::code)].value<int8_t>(0));
    }

    float* storage(int tensor)
    {
        const auto sides = shape(tensor);
        std::vector<float>& values = m_network.m_tensors[tensor];
        values.resize(std::reduce(sides.begin(), sides.end(), size_t(1), std::multiplies()) + spareFloats);
        return values.data();
    }

    void findInputAndOutputs()
    {
        const int input = m_graph.values<int>(GraphField::inputs)[0];
        m_network.m_input = input;
        m_network.m_inputSize = QSize(static_cast<int>(shape(input)[2]), static_cast<int>(shape(input)[1]));
        m_externals[input] = XNN_VALUE_FLAG_EXTERNAL_INPUT;

        for (const int& output : m_graph.values<int>(GraphField::outputs)) {
            std::span<const int> parts(&output, 1);
            for (const Table& step : m_operators) {
                if (operation(step) == Operation::concatenate && step.values<int>(OperatorField::outputs)[0] == output)
                    parts = step.values<int>(OperatorField::inputs);
            }
            m_network.m_outputParts.emplace_back(parts.begin(), parts.end());
            for (const int part : parts)
                m_externals[part] = XNN_VALUE_FLAG_EXTERNAL_OUTPUT;
        }
    }

    /// XNNPACK's name for a tensor, which is declared on first use.
    uint32_t id(int tensor)
    {
        if (const auto known = m_ids.find(tensor); known != m_ids.end())
            return known->second;
        if (const auto weights = bytes(tensor); !weights.empty())
            std::memcpy(storage(tensor), weights.data(), weights.size());
        const auto sides = shape(tensor);
        const bool external = m_externals.contains(tensor);
        require(xnn_define_tensor_value(m_subgraph, xnn_datatype_fp32, sides.size(), sides.data(),
                    m_network.m_tensors.contains(tensor) ? storage(tensor) : nullptr,
                    external ? static_cast<uint32_t>(tensor) : XNN_INVALID_VALUE_ID, external ? m_externals[tensor] : 0,
                    &m_ids[tensor]),
            "tensor");
        return m_ids[tensor];
    }

    xnn_status define(Table step)
    {
        const auto in = step.values<int>(OperatorField::inputs);
        const int out = step.values<int>(OperatorField::outputs)[0];
        const Table options = step.child(OperatorField::options);
        const auto fused = [&] { return activation(options, 0); };

        switch (operation(step)) {
        case Operation::concatenate: return xnn_status_success;
        case Operation::widenHalves: {
            const auto halves = bytes(in[0]);
            qFloatFromFloat16(storage(out), reinterpret_cast<const qfloat16*>(halves.data()), std::ssize(halves) / 2);
            return xnn_status_success;
        }
        case Operation::convolve:
        case Operation::convolveDepthwise:
        case Operation::convolveTransposed: return defineConvolution(operation(step), in, out, options);
        case Operation::averagePool: return definePool(xnn_define_average_pooling_2d, in[0], out, options);
        case Operation::maxPool: return definePool(xnn_define_max_pooling_2d, in[0], out, options, 1U, 1U);
        case Operation::add: return xnn_define_add2(m_subgraph, fused().low, fused().high, id(in[0]), id(in[1]), id(out), 0);
        case Operation::multiply:
            return xnn_define_multiply2(m_subgraph, fused().low, fused().high, id(in[0]), id(in[1]), id(out), 0);
        case Operation::fullyConnect:
            return xnn_define_fully_connected(m_subgraph, fused().low, fused().high, id(in[0]), id(in[1]), id(in[2]), id(out), 0);
        case Operation::mean: return xnn_define_global_average_pooling_2d(m_subgraph, -INFINITY, INFINITY, id(in[0]), id(out), 0);
        case Operation::sigmoid: return xnn_define_sigmoid(m_subgraph, id(in[0]), id(out), 0);
        case Operation::relu: return xnn_define_clamp(m_subgraph, 0, INFINITY, id(in[0]), id(out), 0);
        case Operation::prelu: return xnn_define_prelu(m_subgraph, id(in[0]), id(in[1]), id(out), 0);
        case Operation::hardSwish: return xnn_define_hardswish(m_subgraph, id(in[0]), id(out), 0);
        case Operation::reshape:
            return xnn_define_static_reshape(m_subgraph, shape(out).size(), shape(out).data(), id(in[0]), id(out), 0);
        case Operation::resizeBilinear: return defineResize(in[0], out, options);
        case Operation::pad: return definePad(in, out);
        }
        return xnn_status_unsupported_parameter;
    }

    static uint32_t paddingFlag(Table options) { return options.value<int8_t>(0) == 0 ? XNN_FLAG_TENSORFLOW_SAME_PADDING : 0; }

    xnn_status defineConvolution(Operation kind, std::span<const int> in, int out, Table options)
    {
        const auto kernel = shape(in[1]);
        if (kind == Operation::convolveTransposed) {
            return xnn_define_deconvolution_2d(m_subgraph, 0, 0, 0, 0, 0, 0, kernel[1], kernel[2], 2, 2, 1, 1, 1, kernel[3],
                kernel[0], -INFINITY, INFINITY, id(in[0]), id(in[1]), id(in[2]), id(out), 0);
        }
        const int strideX = options.value<int>(1);
        const int strideY = options.value<int>(2);
        const int activationField = kind == Operation::convolve ? 3 : 4;
        const Range range = activation(options, activationField);
        const int dilationX = options.value<int>(activationField + 1, 1);
        const int dilationY = options.value<int>(activationField + 2, 1);
        if (kind == Operation::convolve) {
            return xnn_define_convolution_2d(m_subgraph, 0, 0, 0, 0, kernel[1], kernel[2], strideY, strideX, dilationY, dilationX,
                1, kernel[3], kernel[0], range.low, range.high, id(in[0]), id(in[1]), id(in[2]), id(out), paddingFlag(options));
        }
        const size_t channels = shape(in[0])[3];
        return xnn_define_depthwise_convolution_2d(m_subgraph, 0, 0, 0, 0, kernel[1], kernel[2], strideY, strideX, dilationY,
            dilationX, kernel[3] / channels, channels, range.low, range.high, id(in[0]), id(in[1]), id(in[2]), id(out),
            paddingFlag(options));
    }

    xnn_status definePool(auto define, int in, int out, Table options, auto... dilation)
    {
        enum { strideX = 1, strideY, width, height, fused };
        const Range range = activation(options, fused);
        return define(m_subgraph, 0, 0, 0, 0, options.value<int>(height), options.value<int>(width), options.value<int>(strideY),
            options.value<int>(strideX), dilation..., range.low, range.high, id(in), id(out), paddingFlag(options));
    }

    xnn_status defineResize(int in, int out, Table options)
    {
        enum { alignCorners = 2, halfPixelCentres };
        uint32_t flags = options.value<uint8_t>(halfPixelCentres) ? 0 : XNN_FLAG_TENSORFLOW_LEGACY_MODE;
        if (options.value<uint8_t>(alignCorners))
            flags = XNN_FLAG_ALIGN_CORNERS;
        return xnn_define_static_resize_bilinear_2d(m_subgraph, shape(out)[1], shape(out)[2], id(in), id(out), flags);
    }

    xnn_status definePad(std::span<const int> in, int out)
    {
        int32_t pairs[4][2] = {};
        std::memcpy(pairs, bytes(in[1]).data(), sizeof pairs);
        size_t before[4] = {};
        size_t after[4] = {};
        for (int axis = 0; axis < 4; ++axis) {
            before[axis] = pairs[axis][0];
            after[axis] = pairs[axis][1];
        }
        return xnn_define_static_constant_pad(m_subgraph, before, after, 0, id(in[0]), id(out), 0);
    }

    Network& m_network;
    Table m_model;
    Table m_graph;
    std::vector<Table> m_codes;
    std::vector<Table> m_buffers;
    std::vector<Table> m_tensors;
    std::vector<Table> m_operators;
    std::map<int, uint32_t> m_externals;
    std::map<int, uint32_t> m_ids;
    xnn_subgraph_t m_subgraph = nullptr;
};

std::unique_ptr<Network> Network::load(const QString& asset, int offset)
{
    try {
        const QByteArray file = readFile(resourcePath("assets/vision/" + asset)).value_or(QByteArray()).mid(offset);
        if (file.mid(4, 4) != "TFL3")
            throw std::runtime_error("missing, or not a model");
        std::unique_ptr<Network> network(new Network);
        GraphReader(file, *network).read();
        return network;
    } catch (const std::runtime_error& error) {
        appendLog("video-debug.log", "vision model " + asset + ": " + error.what());
        return nullptr;
    }
}

Network::~Network()
{
    xnn_delete_runtime(m_runtime);
}

bool Network::run()
{
    return xnn_invoke_runtime(m_runtime) == xnn_status_success;
}

std::vector<float> Network::output(std::size_t index) const
{
    std::vector<float> values;
    for (const int part : m_outputParts[index])
        values.insert(values.end(), m_tensors.at(part).begin(), m_tensors.at(part).end() - spareFloats);
    return values;
}

} // namespace vellmore::vision
