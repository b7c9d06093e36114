// The page that a phone opens to drive the studio, and the manifest that lets it live on a home screen.
// Neither changes while the studio runs, nor holds the token: the page reaches the studio relative to its own address,
// by the paths of the action table, which are written into its script once.
#pragma once

#include <QByteArray>

namespace vellmore::PhoneRemotePage {

const QByteArray& html();
extern const char* const manifest;

} // namespace vellmore::PhoneRemotePage
