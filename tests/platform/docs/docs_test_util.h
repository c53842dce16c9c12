/*
 * Gives tests a place to write files and a blocking way to run outside programs. Paths hang off
 * one build folder, and a program's exit code and both output streams come back together as one
 * value.
 */
#pragma once

// Small helpers the document tests share: running the real readers installed by setup.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace docs_test {

inline QString buildDir() {
  // Unset and empty read the same here; both fall back to the current directory.
  const QString dir = qEnvironmentVariable("TALVORIX_TEST_BINARY_DIR");
  return dir.isEmpty() ? QDir::currentPath() : dir;
}

inline QString outputPath(const QString& folder, const QString& name) {
  QDir dir(buildDir());
  dir.mkpath(folder);
  return dir.filePath(folder + QLatin1Char('/') + name);
}

inline QString writeTemp(const QString& name, const QByteArray& bytes) {
  const QString path = outputPath(QStringLiteral("test-output/docs"), name);
  QFile f(path);
  // Truncating means a repeated name replaces the earlier file's content.
  f.open(QIODevice::WriteOnly | QIODevice::Truncate);
  f.write(bytes);
  return path;
}

struct Run {
  // Stays -1 when the program could not start, and is set to -1 after a crash.
  int code = -1;
  QString out;
  QString err;
};

inline Run run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  Run r;
  if (!p.waitForStarted(10000)) {
    r.err = QStringLiteral("could not start ") + program;
    return r;
  }
  p.waitForFinished(60000);
  r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = QString::fromUtf8(p.readAllStandardOutput());
  r.err = QString::fromUtf8(p.readAllStandardError());
  return r;
}

}  // namespace docs_test
