// Opens the question editor on a question whose text holds one formula, lays the page out and
// paints it, so that a formula which would overflow the stack takes down this process and not
// the test. The formula is `piece` repeated `count` times, then `tail`. Prints "<views> <widest>
// <tallest>" of the formula views in the question's preview and exits 0.
//
// Usage: question_editor_formula_child <piece> <count> [tail]
#include "app/features/assessments/presentation/question_editor_page.h"
#include "platform/math/tex_math.h"
#include "tests/support/page_host.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 3) {
    std::fprintf(stderr, "usage: question_editor_formula_child <piece> <count> [tail]\n");
    return 2;
  }
  const QString tex = args.at(1).repeated(args.at(2).toInt()) + args.value(3);
  testing::PageHost host;
  host.addRows(R"({"courses": [{"id": "c1", "title": "Algebra", "teacher_id": "u-teacher"}]})");
  host.signInAs(testing::Role::Teacher);
  const tx::Json row = {{"id", "q1"},
                        {"question_text", tx::toStd(QStringLiteral("[[math:") + tex + QStringLiteral("]]"))},
                        {"question_type", "essay"}};
  auto* page = new QuestionEditorPage(host.app(), QStringLiteral("c1"), QStringLiteral("Algebra"), Held<QuestionRow>(row));
  if (!host.showPage(page, false)) return 3;
  const QImage shot = page->grab().toImage();
  QWidget* preview = page->findChild<QWidget*>(QStringLiteral("questionTextPreview"));
  if (!preview) return 4;
  const auto views = preview->findChildren<tx::math::MathView*>(QStringLiteral("formulaView"));
  int widest = 0, tallest = 0;
  for (const auto* view : views) {
    widest = std::max(widest, view->sizeHint().width());
    tallest = std::max(tallest, view->sizeHint().height());
  }
  std::printf("%lld %d %d\n", static_cast<long long>(views.size()), widest, tallest);
  return shot.isNull() ? 1 : 0;
}
