// A sound effect in a track's chain, installed or built in. `process` runs on the track's capture
// thread; everything else on the main thread, possibly at the same time.
#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace vellmore {

struct PluginParameter {
    enum class Scale { linear, logarithmic, integer, toggle };

    QString address; ///< Its stable key in a saved chain.
    QString name;
    QString unit;
    float minimum = 0;
    float maximum = 1;
    float initial = 0;
    Scale scale = Scale::linear;
};

/// A plug-in's own interface, drawn by the plug-in inside a window of ours. Main thread.
class PluginEditor {
public:
    virtual ~PluginEditor() = default;
    /// Call about 30 times a second. False when the interface asks to be closed.
    virtual bool idle() = 0;
    /// The X11 window that the plug-in has made.
    virtual quintptr window() const = 0;
};

class Plugin : public std::enable_shared_from_this<Plugin> {
public:
    static constexpr int sampleRate = 48000;
    static constexpr int maximumFrames = 1024;

    virtual ~Plugin() = default;

    /// In place, at most `maximumFrames` frames.
    virtual void process(float* left, float* right, int frames) = 0;

    const std::vector<PluginParameter>& parameters() const { return m_parameters; }
    float value(size_t parameter) const { return m_values[parameter]; }
    /// Held within the parameter's range.
    void setValue(size_t parameter, float value);
    /// An unknown address is ignored.
    void setValue(const QString& address, float value);

    bool isBypassed() const { return m_isBypassed; }
    void setBypassed(bool bypassed) { m_isBypassed = bypassed; }

    /// All of its settings; empty when it cannot give them.
    virtual QByteArray state();
    /// Only before it starts processing. A state that it cannot read is ignored.
    virtual void restore(const QByteArray& state);

    /// Embeds its own interface in the X11 window `parent`, and tells the size that this wants.
    /// Null when it has none: show `parameters()` instead. The editor keeps the plug-in alive.
    virtual std::unique_ptr<PluginEditor> openEditor(quintptr parent, std::function<void(QSize)> onResize);

protected:
    explicit Plugin(std::vector<PluginParameter> parameters);

private:
    std::vector<PluginParameter> m_parameters;
    std::vector<std::atomic<float>> m_values;
    std::atomic<bool> m_isBypassed = false;
};

} // namespace vellmore
