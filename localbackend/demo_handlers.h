#pragma once

#include <QString>

namespace lb {
class LocalBackend;
// Remote procedures and server functions that the demo seed's pages call, answered from the
// seeded tables.
void registerDemoHandlers(LocalBackend& backend);
// The protected-video functions over the MP4 segments in folder/<variant>/<index>.mp4 (six
// seconds each), for the demo's protected video.
void registerDemoVideo(LocalBackend& backend, const QString& folder);
}  // namespace lb
