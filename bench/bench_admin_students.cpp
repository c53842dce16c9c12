// How long the administration's students page takes to open on 10,000 students and filter them,
// against decoding the same replies alone.
//
//   admin_students_open_filter_vs_decode: from making the page to the page showing its table
//     (the two reads over loopback HTTP, decoding, joining each profile to its students row, the
//     count and the first paint), then one search typed and painted, against tx::decodeRows on the
//     bytes of the same two replies. The local server answers the reads from memory: the query work
//     a hosted backend does on its own machines would otherwise run on the client's thread here.
// Each figure is the median of interleaved repetitions; the ratio is page / decode. The goal is
// at most 2. With BENCH_STEPS set, the parts are printed to stderr first: each read alone, the
// students read's request built and sent, the repository's load and the search, and when the
// page had loaded and painted.

#include "app/core/widgets/data_table.h"
#include "app/core/widgets/search_field.h"
#include "app/features/admin/data/admin_repository.h"
#include "app/features/admin/presentation/admin_students_page.h"
#include "tests/support/app_fixture.h"

#include "localbackend/database.h"
#include "platform/backend/backend_client.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kStudents = 10000;

QString studentId(int i) { return QStringLiteral("7c4e2a10-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')); }

void seed(lb::Database& db) {
  for (int i = 0; i < kStudents; ++i) {
    const std::string id = studentId(i).toStdString();
    db.insert("profiles", tx::Json{{"id", id},
                                   {"full_name", "طالب رقم " + std::to_string(i)},
                                   {"phone", "+97059" + std::to_string(1000000 + i)},
                                   {"role", "student"},
                                   {"status", i % 9 == 0 ? "pending" : "active"},
                                   {"avatar_url", nullptr}});
    db.insert("students", tx::Json{{"id", id},
                                   {"student_number", "S-" + std::to_string(i)},
                                   {"grade", "الصف " + std::to_string(7 + i % 6)},
                                   {"school_name", "مدرسة " + std::to_string(i % 40)}});
  }
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setLayoutDirection(Qt::RightToLeft);
  QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));

  testing::AppFixture fx;
  seed(fx.backend.db());
  fx.signInAs(testing::Role::Admin);

  // The bytes of the two replies the page gets, recorded from one load of the page.
  QByteArray profilesBody, studentsBody;
  fx.backend.setInterceptor([&](const lb::Request& r) -> std::optional<lb::Reply> {
    if (r.method != QLatin1String("GET")) return std::nullopt;
    if (r.path.endsWith(QLatin1String("/profiles")) && !profilesBody.isEmpty()) {
      lb::Reply reply;
      reply.body = profilesBody;
      return reply;
    }
    if (r.path.endsWith(QLatin1String("/students")) && !studentsBody.isEmpty()) {
      lb::Reply reply;
      reply.body = studentsBody;
      return reply;
    }
    return std::nullopt;
  });
  {
    auto profiles = fx.client->from("profiles")
                        .select("id,full_name,phone,status,avatar_url")
                        .eq("role", "student")
                        .order("full_name", tx::Order::Descending)
                        .request();
    profiles.setHeader("apikey", fx.backend.publishableKey().toUtf8());
    profilesBody = testing::await(tx::Http::send(profiles)).body;
    QStringList ids;
    for (int i = 0; i < kStudents; ++i) ids << studentId(i);
    auto students = fx.client->from("students").select("id,student_number,grade,school_name").in("id", ids).request();
    students.setHeader("apikey", fx.backend.publishableKey().toUtf8());
    studentsBody = testing::await(tx::Http::send(students)).body;
  }
  if (tx::decodeRows(profilesBody).size() != kStudents || tx::decodeRows(studentsBody).size() != kStudents) {
    std::fprintf(stderr, "unexpected reply\n");
    return 1;
  }

  QWidget window;
  window.resize(1280, 800);
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  window.show();
  QCoreApplication::processEvents();

  const auto openPage = [&] {
    QElapsedTimer t;
    t.start();
    auto* page = new AdminStudentsPage(*fx.services);
    layout->addWidget(page);
    while (page->loadCount() < 1 || page->isLoading()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    if (page->table()->rowCount() != kStudents) std::abort();
    const double loaded = double(t.nsecsElapsed()) / 1e6;
    window.repaint();
    QCoreApplication::processEvents();
    const double painted = double(t.nsecsElapsed()) / 1e6;
    if (qEnvironmentVariableIsSet("BENCH_STEPS")) std::fprintf(stderr, "loaded %.1f painted %.1f\n", loaded, painted);
    page->searchField()->setText(QStringLiteral("مدرسة 3"));
    page->searchField()->flush();
    if (page->shownRows().size() != 11 * kStudents / 40) std::abort();
    window.repaint();
    QCoreApplication::processEvents();
    const double ms = double(t.nsecsElapsed()) / 1e6;
    delete page;
    QCoreApplication::processEvents();
    return ms;
  };
  const auto decode = [&] {
    QElapsedTimer t;
    t.start();
    tx::JsonList profiles = tx::decodeRows(profilesBody);
    tx::JsonList students = tx::decodeRows(studentsBody);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    if (profiles.size() != kStudents || students.size() != kStudents) std::abort();
    return ms;
  };

  if (qEnvironmentVariableIsSet("BENCH_STEPS")) {
    auto repository = fx.services->get<AdminRepository>();
    for (int i = 0; i < 3; ++i) {
      QElapsedTimer t;
      t.start();
      QElapsedTimer part;
    part.start();
    auto profilesRead = fx.client->from("profiles").select("id,full_name,phone,status,avatar_url").eq("role", "student")
                           .order("full_name", tx::Order::Descending).list();
    tx::JsonList only = testing::await(std::move(profilesRead));
    const double p1 = double(part.nsecsElapsed()) / 1e6;
    part.restart();
    QStringList ids;
    for (const auto& r : only) ids << tx::textOf(r, "id");
    {
      QElapsedTimer b;
      b.start();
      auto req = fx.client->from("students").select("id,student_number,grade,school_name").in("id", ids).request();
      const double built = double(b.nsecsElapsed()) / 1e6;
      b.restart();
      req.setHeader("apikey", fx.backend.publishableKey().toUtf8());
      auto resp = testing::await(tx::Http::send(req));
      std::fprintf(stderr, "build %.1f send %.1f (%lld url bytes)\n", built, double(b.nsecsElapsed()) / 1e6, (long long)req.url.toEncoded().size());
    }
    tx::JsonList st = testing::await(fx.client->from("students").select("id,student_number,grade,school_name").in("id", ids).list());
    std::fprintf(stderr, "profiles %.1f students %.1f\n", p1, double(part.nsecsElapsed()) / 1e6);
    t.restart();
    tx::JsonList rows = testing::await(repository->getStudents());
      const double read = double(t.nsecsElapsed()) / 1e6;
      t.restart();
      tx::JsonList kept = AdminStudentsPage::filterStudents(rows, QStringLiteral("مدرسة 3"));
      std::fprintf(stderr, "getStudents %.1f filter %.1f\n", read, double(t.nsecsElapsed()) / 1e6);
    }
  }
  openPage();  // warm-up: fonts, icons, styles
  std::vector<double> opened, decoded;
  for (int rep = 0; rep < 7; ++rep) {
    if (rep % 2) {
      decoded.push_back(decode());
      opened.push_back(openPage());
    } else {
      opened.push_back(openPage());
      decoded.push_back(decode());
    }
  }
  const double openMs = median(opened), decodeMs = median(decoded);
  std::printf("admin_students_open_filter_vs_decode ratio=%.2f (open and filter %.2f ms, decodeRows %.2f ms, %d students, %lld bytes; goal <= 2)\n",
              openMs / decodeMs, openMs, decodeMs, kStudents,
              static_cast<long long>(profilesBody.size() + studentsBody.size()));
  return 0;
}
