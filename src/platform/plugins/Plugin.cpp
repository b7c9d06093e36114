// Parameter values, shared between the main and the sound thread, and their plain-text state.
#include "platform/plugins/Plugin.h"

#include <QList>

#include <algorithm>
#include <cmath>

namespace vellmore {

Plugin::Plugin(std::vector<PluginParameter> parameters)
    : m_parameters(std::move(parameters))
    , m_values(m_parameters.size())
{
    for (size_t i = 0; i < m_parameters.size(); ++i)
        setValue(i, m_parameters[i].initial);
}

void Plugin::setValue(size_t parameter, float value)
{
    if (std::isfinite(value))
        m_values[parameter] = std::clamp(value, m_parameters[parameter].minimum, m_parameters[parameter].maximum);
}

void Plugin::setValue(const QString& address, float value)
{
    const auto found = std::ranges::find(m_parameters, address, &PluginParameter::address);
    if (found != m_parameters.end())
        setValue(static_cast<size_t>(found - m_parameters.begin()), value);
}

QByteArray Plugin::state()
{
    QByteArray lines;
    for (size_t i = 0; i < m_parameters.size(); ++i)
        lines += m_parameters[i].address.toUtf8() + '=' + QByteArray::number(value(i), 'g', 9) + '\n';
    return lines;
}

void Plugin::restore(const QByteArray& state)
{
    for (const QByteArray& line : state.split('\n')) {
        const QList<QByteArray> fields = line.split('=');
        bool isNumber = false;
        const float value = fields.last().toFloat(&isNumber);
        if (fields.size() == 2 && isNumber)
            setValue(QString::fromUtf8(fields.first()), value);
    }
}

std::unique_ptr<PluginEditor> Plugin::openEditor(quintptr, std::function<void(QSize)>)
{
    return nullptr;
}

} // namespace vellmore
