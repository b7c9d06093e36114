// The plug-ins of the two tracks: which there are, the ready-made chains, and the loaded instances. Main thread.
#pragma once

#include "base/MainThread.h"
#include "base/SerialQueue.h"
#include "model/AudioSettings.h"

#include <QStringList>

namespace vellmore {

class Plugin;

// A ready-made chain of built-in units. Show `name` and `detail` through L().
struct PluginRecipe {
    struct Step {
        QString unit;
        std::map<QString, float> params;
    };

    QString id;
    QString name;
    QString symbol;
    QString detail;
    std::vector<Step> steps;

    static const std::vector<PluginRecipe>& all();
    // New plug-ins, each marked with this recipe.
    std::vector<PluginRef> refs() const;
};

class PluginHost {
public:
    using Chain = std::vector<std::shared_ptr<Plugin>>;

    // One effect that can be added to a chain.
    struct Available {
        struct Description {
            std::uint32_t type = 0;
            std::uint32_t subType = 0;
            std::uint32_t manufacturerCode = 0;
            std::optional<QString> uri;

            bool operator==(const Description&) const = default;
        };

        QString id;
        QString name;
        QString manufacturer;
        Description description;

        // A new chain entry for it.
        PluginRef ref() const;
        bool operator==(const Available&) const = default;
    };

    // The manufacturer of the units that come with the application; their group is listed first.
    static inline const QString builtInManufacturer = QStringLiteral("Vellmore");

    // The built-in units and the installed LV2 effects, sorted by name. Reads the disk each time.
    static std::vector<Available> installed();
    // The French name of a built-in unit; any other name as it is.
    static QString displayName(const QString& name, const QString& manufacturer);
    // A chain from another system may credit the built-in units to that system's maker.
    static QString displayManufacturer(const QString& manufacturer);
    // With its saved settings. Null when it cannot be loaded. Any thread.
    static std::shared_ptr<Plugin> instantiate(const PluginRef& ref);

    // Loads, away from the main thread, those of `refs` that the track does not have yet; the others go on as they are.
    // `done` gets the chain and the names of those that failed, unless a later load of the track has overtaken this one.
    void load(int track, const std::vector<PluginRef>& refs, std::function<void(const Chain&, const QStringList& failed)> done);
    // Null unless it is loaded.
    std::shared_ptr<Plugin> unit(const Uuid& id, int track) const;

private:
    using Units = std::map<Uuid, std::shared_ptr<Plugin>>;
    struct Track {
        Units units;
        Lifetime loading;
    };

    Track m_tracks[2];
    SerialQueue m_queue{"korvi.plugins"};
};

} // namespace vellmore
