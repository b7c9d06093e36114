#include "platform/desktop/KnownApplications.h"

#include <QHash>
#include <QRegularExpression>

namespace vellmore {
namespace {

KnownApplication app(AppKind kind, const char* id, const char* name, const char* aliases)
{
    return {id, name, kind, QString(aliases).split('|', Qt::SkipEmptyParts)};
}

QHash<QString, const KnownApplication*> indexByName()
{
    QHash<QString, const KnownApplication*> index;
    for (const KnownApplication& known : knownApplications()) {
        index.insert(known.id.toLower(), &known);
        for (const QString& alias : known.aliases)
            index.insert(alias, &known);
    }
    return index;
}

} // namespace

const std::vector<KnownApplication>& knownApplications()
{
    using enum AppKind;
    static const std::vector<KnownApplication> table = {
        app(music, "org.ardour.Ardour", "Ardour", "ardour"),
        app(music, "com.bitwig.studio", "Bitwig Studio",
            "com.bitwig.bitwigstudio|bitwig-studio|bitwigstudio|bitwig studio|bitwigaudioengine|"
            "bitwigaudioengine-x64-avx2|bitwigaudioengine-x64-sse41"),
        app(music, "com.cockos.reaper", "REAPER", "reaper|cockos-reaper|fm.reaper.reaper"),
        app(music, "com.presonus.studioone", "Studio One", "studio one|studioone"),
        app(music, "com.tracktion.waveform", "Waveform", "waveform"),
        app(music, "com.harrisonconsoles.mixbus", "Mixbus", "mixbus|mixbus32c"),
        app(music, "com.renoise.renoise", "Renoise", "renoise"),
        app(music, "io.lmms.LMMS", "LMMS", "lmms"),
        app(music, "org.rncbc.qtractor", "Qtractor", "qtractor"),
        app(music, "org.zrythm.Zrythm", "Zrythm", "zrythm"),
        app(music, "com.rosegardenmusic.rosegarden", "Rosegarden", "rosegarden"),
        app(music, "org.mixxx.Mixxx", "Mixxx", "mixxx"),
        app(music, "com.image-line.flstudio", "FL Studio", "fl64.exe|fl.exe|fl studio"),
        app(music, "org.audacityteam.Audacity", "Audacity", "audacity"),

        app(browser, "com.google.Chrome", "Google Chrome", "chrome|google-chrome|google-chrome-stable|google chrome"),
        app(browser, "org.mozilla.firefox", "Firefox", "firefox|firefox-esr|firefox-bin|firefox_firefox"),
        app(browser, "org.chromium.Chromium", "Chromium", "chromium|chromium-browser|chromium_chromium"),
        app(browser, "com.brave.Browser", "Brave", "brave|brave-browser|brave-browser-stable"),
        app(browser, "com.microsoft.edgemac", "Microsoft Edge", "msedge|microsoft-edge|microsoft-edge-stable|com.microsoft.edge"),
        app(browser, "com.operasoftware.Opera", "Opera", "opera|com.opera.opera"),
        app(browser, "com.vivaldi.Vivaldi", "Vivaldi", "vivaldi|vivaldi-bin|vivaldi-stable"),
        app(browser, "org.gnome.Epiphany", "GNOME Web", "epiphany|epiphany-browser"),
        app(browser, "io.gitlab.librewolf-community", "LibreWolf", "librewolf"),

        app(editor, "com.blackmagic-design.DaVinciResolve", "DaVinci Resolve",
            "resolve|davinci resolve|com.blackmagicdesign.resolve"),
        app(editor, "org.kde.kdenlive", "Kdenlive", "kdenlive"),
        app(editor, "org.shotcut.Shotcut", "Shotcut", "shotcut|com.meltytech.shotcut"),
        app(editor, "org.openshot.OpenShot", "OpenShot", "openshot|openshot-qt"),
        app(editor, "org.pitivi.Pitivi", "Pitivi", "pitivi"),
        app(editor, "io.github.jliljebl.Flowblade", "Flowblade", "flowblade"),
        app(editor, "org.olivevideoeditor.Olive", "Olive", "olive-editor"),
        app(editor, "com.lwks.lightworks", "Lightworks", "lightworks|ntcardvt"),
        app(editor, "org.blenderfoundation.blender", "Blender", "blender|org.blender.blender"),
        app(editor, "org.gimp.GIMP", "GIMP", "gimp"),
        app(editor, "org.kde.krita", "Krita", "krita"),
        app(editor, "org.darktable.darktable", "darktable", "darktable"),
        app(editor, "com.rawtherapee.RawTherapee", "RawTherapee", "rawtherapee"),

        app(other, "com.hnc.Discord", "Discord",
            "discord|com.discordapp.discord|discord_discord|discordcanary|discordptb|vesktop|"
            "dev.vencord.vesktop"),
        app(other, "net.whatsapp.WhatsApp", "WhatsApp",
            "desktop.whatsapp|whatsapp|whatsapp-for-linux|wasistlos|zapzap|com.rtosta.zapzap|"
            "com.github.eneshecan.whatsappforlinux"),
        app(other, "us.zoom.xos", "Zoom", "zoom|us.zoom.zoom|zoom-client|zoom voiceengine"),
        app(other, "com.microsoft.teams2", "Microsoft Teams", "teams|teams-for-linux|com.github.ismaelmartinez.teams_for_linux"),
        app(other, "com.skype.skype", "Skype", "skype|skypeforlinux|com.skype.client"),
        app(other, "com.facebook.archon", "Messenger", "caprine|com.sindresorhus.caprine"),
        app(other, "jamulus", "Jamulus", "io.jamulus.jamulus"),
        app(other, "com.spotify.client", "Spotify", "spotify|spotify_spotify"),
        app(other, "com.tiktok.livestudio.desktop", "TikTok LIVE Studio", "tiktok live studio.exe"),
        app(other, "com.elgato.StreamDeck", "Stream Deck", "opendeck|me.amankhanna.opendeck"),
    };
    return table;
}

const KnownApplication* findKnownApplication(const QString& name)
{
    static const QHash<QString, const KnownApplication*> index = indexByName();
    static const QRegularExpression versionSuffix(R"([-_ ]?\d[\d.~a-z]*$)");
    QString key = name.toLower();
    if (const KnownApplication* known = index.value(key))
        return known;
    return index.value(key.remove(versionSuffix));
}

} // namespace vellmore
