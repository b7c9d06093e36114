// The settings of the score banner, the live captions and the finger-drawing pen.
// Plain values: any thread.
#pragma once

#include <QStringList>

namespace vellmore {

struct MatchSettings {
    QString home = defaultPlayerName(true);
    QString away = defaultPlayerName(false);
    int homeScore = 0;
    int awayScore = 0;
    bool showScore = true;
    QString homeColor = QStringLiteral("#2F6BFF");
    QString awayColor = QStringLiteral("#E5243B");
    QString label = QStringLiteral("MATCH");

    static QString defaultPlayerName(bool home);
    bool operator==(const MatchSettings&) const = default;
};

struct CaptionSettings {
    bool track1 = false;
    bool track2 = false;
    QString track1Color = QStringLiteral("#5AC8FA");
    QString track2Color = QStringLiteral("#FFD60A");
    QString language = systemLanguage(); // Of the speech, such as "fr-FR".
    double y = 0.82;
    double size = 0.055; // A fraction of the canvas's shorter side.
    bool correct = true;
    QString vocabulary = QStringLiteral("Twitch, Kick, YouTube, TikTok");
    QString translateTo{}; // Empty: no translation.
    bool translateBoth = true; // The spoken sentence is shown beside its translation.

    bool anyEnabled() const { return track1 || track2; }
    bool enabled(int track) const { return track == 1 ? track1 : track2; }
    QString color(int track) const { return track == 1 ? track1Color : track2Color; }
    QStringList vocabularyList() const;

    // The user's preferred language, from the locale variables of the environment.
    static QString systemLanguage();
    bool operator==(const CaptionSettings&) const = default;
};

// The pen of the finger drawing, as the compositor takes it.
struct AirDrawingStyle {
    QString colorHex = QStringLiteral("#00E5FF");
    double width = 0.012; // A fraction of the picture's height.
    double fade = 0; // Seconds until a stroke disappears; 0 keeps it.

    bool operator==(const AirDrawingStyle&) const = default;
};

struct DrawingSettings {
    QString colorHex = AirDrawingStyle().colorHex;
    double width = AirDrawingStyle().width;
    double fade = AirDrawingStyle().fade;

    AirDrawingStyle style() const { return {colorHex, width, fade}; }
    bool operator==(const DrawingSettings&) const = default;
};

} // namespace vellmore
