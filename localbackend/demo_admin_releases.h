#pragma once

namespace lb {
class LocalBackend;
// The primary administrator's recording of a published app build: checks the values, that the
// caller is an active administrator and that the build was uploaded to the releases bucket, then
// stores the release row as active (an assistant records a release by a plain insert instead).
void registerDemoAdminReleases(LocalBackend& backend);
}  // namespace lb
