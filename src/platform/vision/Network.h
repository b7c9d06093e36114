// Runs one of the neural networks that ship with the application, on one thread at a time.
// Private to this folder.
#pragma once

#include <QSize>
#include <QString>

#include <map>
#include <memory>
#include <span>
#include <vector>

struct xnn_runtime;

namespace vellmore::vision {

class Network {
public:
    /// Reads the TensorFlow Lite model that starts at byte `offset` of an asset. The file is trusted, so this is
    /// for our own pinned models only. Null, with a line in the video log, when it cannot be run.
    static std::unique_ptr<Network> load(const QString& asset, int offset = 0);
    ~Network();

    QSize inputSize() const { return m_inputSize; }
    /// Red, green and blue of each pixel, row by row.
    float* input() { return m_tensors[m_input].data(); }
    [[nodiscard]] bool run();
    std::vector<float> output(std::size_t index) const;

private:
    friend class GraphReader;
    Network() = default;

    /// Weights, the input and the outputs, by their number in the file.
    std::map<int, std::vector<float>> m_tensors;
    int m_input = 0;
    QSize m_inputSize;
    /// An output that the model joins from several tensors is joined when it is read.
    std::vector<std::vector<int>> m_outputParts;
    xnn_runtime* m_runtime = nullptr;
};

} // namespace vellmore::vision
