#include "model/AudioSettings.h"

#include "base/Text.h"

#include <algorithm>
#include <mutex>

namespace vellmore {
namespace {

std::mutex providerLock;
std::function<QString()> musicProgramNameProvider;

} // namespace

QString musicProgramName()
{
    std::unique_lock lock(providerLock);
    const auto provider = musicProgramNameProvider;
    lock.unlock();
    const QString name = provider ? provider() : QString();
    return name.isEmpty() ? L("ton logiciel de musique") : name;
}

void setMusicProgramNameProvider(std::function<QString()> provider)
{
    const std::lock_guard lock(providerLock);
    musicProgramNameProvider = std::move(provider);
}

QString label(VoicePreset preset)
{
    return L(entryOf(preset, std::array{"Normale", "Grave", "Aiguë", "Robot", "Radio", "Alien", "Démon", "Écho"}));
}

QString symbol(VoicePreset preset)
{
    return entryOf(preset,
        std::array{"person.wave.2", "arrow.down.circle", "arrow.up.circle", "cpu", "radio", "sparkles", "flame",
            "dot.radiowaves.left.and.right"});
}

bool PluginRef::sameChain(const std::vector<PluginRef>& a, const std::vector<PluginRef>& b)
{
    return std::ranges::equal(a, b, {}, &PluginRef::id, &PluginRef::id);
}

} // namespace vellmore
