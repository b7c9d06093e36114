// The stored form of every record: its keys, which are the names of its fields, and how strictly each is
// read. These tables are the settings file's format. Private to SettingsJson.cpp. Pure: any thread.
#pragma once

#include "model/JsonCodec.h"
#include "model/SettingsJson.h"

#define TOLERANT(name) field<Record, &Record::name>(#name, Rule::tolerant)
#define STRICT(name) field<Record, &Record::name>(#name, Rule::strict)
#define REQUIRED(name) field<Record, &Record::name>(#name, Rule::required)

namespace vellmore::codec {

// An object with one key, the kind, that holds the payload: {"display": {"_0": 2}}.
template <>
struct Codec<ScreenSource> {
    static std::optional<ScreenSource> read(const Json& json, Findings&)
    {
        if (json.count("logic") + json.count("display") + json.count("window") != 1)
            return std::nullopt;
        if (const Json* logic = presentMember(json, "logic"); logic && logic->is_object())
            return ScreenSource::logic();
        if (const Json* display = presentMember(json, "display")) {
            if (const auto id = readMember<std::uint32_t>(*display, "_0"))
                return ScreenSource::display(*id);
        }
        if (const Json* window = presentMember(json, "window")) {
            const auto bundleID = readMember<QString>(*window, "bundleID");
            const auto title = readMember<QString>(*window, "title");
            if (bundleID && title)
                return ScreenSource::window(*bundleID, *title);
        }
        return std::nullopt;
    }

    static Json write(const ScreenSource& source)
    {
        Json json;
        if (source.kind == ScreenSource::Kind::logic) {
            json["logic"] = Json::object();
        } else if (source.kind == ScreenSource::Kind::display) {
            json["display"]["_0"] = source.displayID;
        } else {
            json["window"]["bundleID"] = codec::write(source.bundleID);
            json["window"]["title"] = codec::write(source.title);
        }
        return json;
    }
};

// clang-format off
template <>
struct Codec<DestinationConfig> : RecordCodec<DestinationConfig> {
    static constexpr std::array fields{
        REQUIRED(platform), TOLERANT(enabled), TOLERANT(format), TOLERANT(server), TOLERANT(videoKbps),
        TOLERANT(audioKbps), TOLERANT(resolution), TOLERANT(adaptive),
    };

    static Record fallback(const Json& json)
    {
        return Record::defaults(readMember<Platform>(json, "platform").value_or(Platform::custom));
    }
};

template <>
struct Codec<FrameBox> : RecordCodec<FrameBox> {
    static constexpr std::array fields{
        REQUIRED(x), REQUIRED(y), REQUIRED(width), REQUIRED(height),
    };
};

template <>
struct Codec<OverlayItem> : RecordCodec<OverlayItem> {
    static constexpr std::array fields{
        TOLERANT(id), REQUIRED(file), TOLERANT(x), TOLERANT(y), TOLERANT(width), TOLERANT(aspect),
        TOLERANT(visible), TOLERANT(cover),
    };
};

template <>
struct Codec<TextItem> : RecordCodec<TextItem> {
    static constexpr std::array fields{
        TOLERANT(id), TOLERANT(text), TOLERANT(x), TOLERANT(y), TOLERANT(size), TOLERANT(bold), TOLERANT(colorHex),
        TOLERANT(background), TOLERANT(visible), TOLERANT(align), TOLERANT(animation),
    };

    // "centered" came before "align", and is still written for the versions that know no other.
    static Record fallback(const Json& json)
    {
        return {.align = readMember<bool>(json, "centered").value_or(false) ? TextAlign::center : TextAlign::left};
    }
    static void addKeys(const Record& text, Json& json) { json["centered"] = text.align == TextAlign::center; }
};

template <>
struct Codec<BrowserItem> : RecordCodec<BrowserItem> {
    static constexpr std::array fields{
        REQUIRED(id), REQUIRED(url), REQUIRED(box), REQUIRED(visible),
    };
};

template <>
struct Codec<NestedScene> : RecordCodec<NestedScene> {
    static constexpr std::array fields{
        REQUIRED(id), REQUIRED(sceneID), REQUIRED(box), REQUIRED(visible),
    };
};

template <>
struct Codec<CameraLook> : RecordCodec<CameraLook> {
    static constexpr std::array fields{
        TOLERANT(exposure), TOLERANT(contrast), TOLERANT(saturation), TOLERANT(mirror), TOLERANT(keyEnabled),
        TOLERANT(keyBlue), TOLERANT(keyStrength), TOLERANT(background), TOLERANT(lutFile), TOLERANT(lutName),
        TOLERANT(lutStrength), TOLERANT(smoothing),
    };
};

template <>
struct Codec<LUTEntry> : RecordCodec<LUTEntry> {
    static constexpr std::array fields{
        REQUIRED(file), REQUIRED(name),
    };
};

template <>
struct Codec<SceneFormat> : RecordCodec<SceneFormat> {
    static constexpr std::array fields{
        TOLERANT(layout), TOLERANT(screenSource), TOLERANT(screenCrop), TOLERANT(screenFill), TOLERANT(cameraBox),
        TOLERANT(cameraCrop), TOLERANT(showCamera2), TOLERANT(camera2Box), TOLERANT(camera2Crop),
        TOLERANT(showCamera3), TOLERANT(camera3Box), TOLERANT(camera3Crop), TOLERANT(screenBox),
        TOLERANT(splitSwap), TOLERANT(showCamera), TOLERANT(overlays), TOLERANT(texts), TOLERANT(browsers),
        TOLERANT(nested), TOLERANT(showChat), TOLERANT(showCaptions), TOLERANT(captionY), TOLERANT(showDrawing),
        TOLERANT(showGuest), TOLERANT(guestBox), TOLERANT(guestCrop), TOLERANT(showMatch), TOLERANT(matchBox),
        TOLERANT(chatBox),
    };

    static Record fallback(const Json&)
    {
        SceneFormat content;
        content.screenBox = FrameBox::full();
        return content;
    }
};

template <>
struct Codec<StudioScene> : RecordCodec<StudioScene> {
    static constexpr std::array fields{
        REQUIRED(id), REQUIRED(name), REQUIRED(horizontal), REQUIRED(vertical), TOLERANT(group),
    };
};

template <>
struct Codec<SceneTab> : RecordCodec<SceneTab> {
    static constexpr std::array fields{
        REQUIRED(id), REQUIRED(name), REQUIRED(kind), STRICT(audioSource), STRICT(micSource), STRICT(audioOffsetMs),
        STRICT(cameraID), STRICT(camera2ID), STRICT(camerasKnown),
    };
};

template <>
struct Codec<SceneSet> : RecordCodec<SceneSet> {
    static constexpr std::array fields{
        REQUIRED(tabs), REQUIRED(scenes),
    };
};

template <>
struct Codec<MatchSettings> : RecordCodec<MatchSettings> {
    static constexpr std::array fields{
        TOLERANT(home), TOLERANT(away), TOLERANT(homeScore), TOLERANT(awayScore), TOLERANT(showScore),
        TOLERANT(homeColor), TOLERANT(awayColor), TOLERANT(label),
    };
};

template <>
struct Codec<CaptionSettings> : RecordCodec<CaptionSettings> {
    static constexpr std::array fields{
        TOLERANT(track1), TOLERANT(track2), TOLERANT(track1Color), TOLERANT(track2Color), TOLERANT(language),
        TOLERANT(y), TOLERANT(size), TOLERANT(correct), TOLERANT(vocabulary), TOLERANT(translateTo),
        TOLERANT(translateBoth),
    };

    // The single track of older files was the microphone's.
    static Record fallback(const Json& json)
    {
        CaptionSettings captions;
        captions.track2 = readMember<bool>(json, "enabled").value_or(false);
        captions.track2Color = readMember<QString>(json, "colorHex").value_or(captions.track2Color);
        return captions;
    }
};

template <>
struct Codec<DrawingSettings> : RecordCodec<DrawingSettings> {
    static constexpr std::array fields{
        TOLERANT(colorHex), TOLERANT(width), TOLERANT(fade),
    };
};

template <>
struct Codec<AlbumTrack> : RecordCodec<AlbumTrack> {
    static constexpr std::array fields{
        REQUIRED(id), REQUIRED(path), REQUIRED(title),
    };
};

template <>
struct Codec<PluginRef> : RecordCodec<PluginRef> {
    static constexpr std::array fields{
        REQUIRED(id), REQUIRED(name), REQUIRED(manufacturer), REQUIRED(type), REQUIRED(subType),
        REQUIRED(manufacturerCode), STRICT(state), STRICT(bypassed), STRICT(params), STRICT(recipe), STRICT(uri),
    };
};

template <>
struct Codec<PluginPreset> : RecordCodec<PluginPreset> {
    static constexpr std::array fields{
        REQUIRED(id), REQUIRED(name), REQUIRED(plugins),
    };
};

template <>
struct Codec<HotkeyCombo> : RecordCodec<HotkeyCombo> {
    static constexpr std::array fields{
        REQUIRED(keyCode), REQUIRED(modifiers),
    };
};

template <>
struct Codec<AppSettings> : RecordCodec<AppSettings> {
    static constexpr std::array fields{
        TOLERANT(destinations), TOLERANT(scenes), TOLERANT(activeSceneID), TOLERANT(previewFormat),
        TOLERANT(studioMode), TOLERANT(transition), TOLERANT(transitionDuration), TOLERANT(stingerFile),
        TOLERANT(stingerCut), TOLERANT(cameraID), TOLERANT(camera2ID), TOLERANT(camera3ID), TOLERANT(cameraLook),
        TOLERANT(camera2Look), TOLERANT(camera3Look), TOLERANT(luts), TOLERANT(sceneTabs), TOLERANT(captions),
        TOLERANT(match), TOLERANT(drawing), TOLERANT(albumTracks), TOLERANT(guestApp), TOLERANT(recordQuality),
        TOLERANT(editingTabAdded), TOLERANT(editingFollowsApp), TOLERANT(guestGainDB), TOLERANT(guestMuted),
        TOLERANT(ducking), TOLERANT(duckingDB), TOLERANT(discordVoice), TOLERANT(discordGainDB),
        TOLERANT(discordMuted), TOLERANT(crowdVoice), TOLERANT(crowdApp), TOLERANT(crowdGainDB),
        TOLERANT(crowdMuted), TOLERANT(floatingMute), TOLERANT(floatingRemote), TOLERANT(floatingMusic),
        TOLERANT(albumGainDB), TOLERANT(albumMonitor), TOLERANT(albumMuted), TOLERANT(albumDuck),
        TOLERANT(albumDuckDB), TOLERANT(audioSource), TOLERANT(audioOffsetMs), TOLERANT(audioGainDB),
        TOLERANT(micSource), TOLERANT(micGainDB), TOLERANT(track1Voice), TOLERANT(track2Voice),
        TOLERANT(track1Denoise), TOLERANT(track2Denoise), TOLERANT(fps), TOLERANT(recordMode), TOLERANT(recordWAV),
        TOLERANT(signClips), TOLERANT(recordWithLive), TOLERANT(recordStems), TOLERANT(twitchChannel),
        TOLERANT(twitchClientID), TOLERANT(kickChannel), TOLERANT(kickChatroomID), TOLERANT(kickClientID),
        TOLERANT(hotkeys), TOLERANT(hotkeysOff), TOLERANT(remoteAPI), TOLERANT(remoteToken), TOLERANT(phoneRemote),
        TOLERANT(onboardingDone), TOLERANT(seenTips), TOLERANT(updateFeedURL), TOLERANT(anonymousStats),
        TOLERANT(virtualCameraFormat), TOLERANT(track1Plugins), TOLERANT(track2Plugins), TOLERANT(pluginPresets),
        TOLERANT(sceneTemplates), TOLERANT(liveTitle), TOLERANT(liveCategory), TOLERANT(youtubeAPIKey),
        TOLERANT(youtubeClientID), TOLERANT(youtubeChannelID), TOLERANT(youtubeVideoID),
    };

    static Record fallback(const Json&)
    {
        AppSettings settings;
        settings.scenes.clear(); // Built from the older keys when none is read.
        settings.activeSceneID.reset();
        // A file without these keys is from before they existed: its user had the button and needs no assistant.
        settings.floatingMute = true;
        settings.onboardingDone = true;
        return settings;
    }
};

// clang-format on

} // namespace vellmore::codec

#undef TOLERANT
#undef STRICT
#undef REQUIRED
