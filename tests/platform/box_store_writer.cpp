// Writes numbered values into the box store until it is killed, printing each key once put()
// returned, so that the test knows which writes the store promised to keep.
//
// Usage: box_store_writer <folder> <first index>
#include "platform/failures/failures.h"
#include "platform/store/box_store.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 3) {
    std::fprintf(stderr, "usage: box_store_writer <folder> <first index>\n");
    return 2;
  }
  try {
    tx::BoxStore::initialize(args.at(1));
    tx::Box& box = tx::BoxStore::open(QStringLiteral("numbers"));
    // A padded value makes each write span more than one page, so a kill can land mid-write.
    const std::string padding(3000, 'x');
    for (qint64 i = args.at(2).toLongLong();; ++i) {
      const QString key = QStringLiteral("k%1").arg(i, 8, 10, QLatin1Char('0'));
      box.put(key, tx::Json{{"index", i}, {"text", "value " + std::to_string(i)}, {"padding", padding}});
      box.put(QStringLiteral("last"), tx::Json(i));
      std::printf("%s\n", key.toUtf8().constData());
      std::fflush(stdout);
    }
  } catch (const tx::Failure& e) {
    std::fprintf(stderr, "%s\n", e.text().toUtf8().constData());
    return 1;
  }
}
