// The page that a phone opens to drive the studio, and the manifest that lets it live on a home screen.
// Both are fixed texts: the page reaches the studio relative to its own address, which holds the token.
#pragma once

namespace vellmore::PhoneRemotePage {

extern const char* const html;
extern const char* const manifest;

} // namespace vellmore::PhoneRemotePage
