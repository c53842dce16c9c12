#pragma once

#include "app/features/video/data/kyr_device_identity.h"
#include "tests/support/app_fixture.h"

#include <QProcess>
#include <QRegularExpression>

// Helpers shared by the protected-video tests.
namespace kyrtest {

// A fresh secure store and an empty process cache, as on a new installation.
inline std::shared_ptr<tx::MemorySecureStore> freshInstallation() {
  auto store = std::make_shared<tx::MemorySecureStore>();
  tx::SecureStore::install(store);
  KyrDeviceIdentity::resetProcessCacheForTesting();
  return store;
}

// "<type name>|<message>" of the failure a task ends with ("ok" when it succeeded).
template <typename T>
QString outcomeOf(QCoro::Task<T>&& task) {
  try {
    testing::await(std::move(task));
  } catch (const tx::Failure& e) {
    return e.typeName() + QLatin1Char('|') + e.message();
  }
  return QStringLiteral("ok");
}

// A real MP4 file (VP9 video, "mp42" brand) of `frames` frames at 25 per second (so frames / 25
// seconds), made with the GStreamer tools of the machine; empty when they are missing. VP9 because
// the MPEG-4 encoder of this GStreamer release drops the frame timestamps (every frame lands at 0,
// so the file lasts one frame). Without a VP9 parser the encoder's caps lack what the MP4 muxer
// needs, so the capsfilter names them.
inline QByteArray makeMp4(const QString& dir, const QString& name, int frames, int width = 160, int height = 90) {
  const QString path = dir + QLatin1Char('/') + name;
  QProcess gst;
  gst.start(QStringLiteral("gst-launch-1.0"),
            {QStringLiteral("-q"), QStringLiteral("videotestsrc"), QStringLiteral("num-buffers=%1").arg(frames),
             QStringLiteral("!"),
             QStringLiteral("video/x-raw,format=I420,width=%1,height=%2,framerate=25/1").arg(width).arg(height),
             QStringLiteral("!"), QStringLiteral("vp9enc"), QStringLiteral("deadline=1"), QStringLiteral("!"),
             QStringLiteral("video/x-vp9,profile=(string)0,chroma-format=(string)4:2:0,bit-depth-luma=(uint)8,"
                            "bit-depth-chroma=(uint)8"),
             QStringLiteral("!"), QStringLiteral("mp4mux"), QStringLiteral("faststart=true"), QStringLiteral("!"),
             QStringLiteral("filesink"), QStringLiteral("location=") + path});
  if (!gst.waitForFinished(60000) || gst.exitCode() != 0) return {};
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

}  // namespace kyrtest
