// The update feed: one JSON object that describes the newest release. Pure: any thread.
//
//     {"version": "1.2.0", "url": "https://…/vellmore-live.deb", "size": 123, "sha256": "<hex>", "signature": "<base64>"}
//
// The signature is Ed25519, by the maker's key, of "Vellmore Live <version> <size> <sha256>". It covers the version
// so that an old package cannot be passed off as a new one, and leaves the address free to be any mirror.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace vellmore {

struct Release {
    QString version;
    QUrl url;
    qint64 size = 0;
    QByteArray sha256; ///< Lower-case hexadecimal.
};

/// None unless the feed is well formed and signed by `publicKey` (base64).
std::optional<Release> readSignedRelease(const QByteArray& feed, const QString& publicKey);

bool isNewerVersion(const QString& candidate, const QString& running);

} // namespace vellmore
