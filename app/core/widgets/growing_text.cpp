#include "app/core/widgets/growing_text.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// The field's height for its typed lines, `minLines` to `maxLines`, then it scrolls. The frame is
// read when the field is fitted: the style sheet's border and padding come with the field's
// polish, after it was built, and the field's contents margins hold them (its frame width is the
// same room again, not more).
void fitLines(QPlainTextEdit* edit, int minLines, int maxLines, int spare) {
  // The plain-text layout gives the document's height in lines, wrapped lines included.
  const int typed = int(std::ceil(edit->document()->size().height()));
  const int lines = std::clamp(typed, minLines, maxLines);
  edit->setVerticalScrollBarPolicy(typed > maxLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  const QMargins margins = edit->contentsMargins();
  edit->setFixedHeight(lines * QFontMetrics(edit->font()).lineSpacing() +
                       2 * int(std::ceil(edit->document()->documentMargin())) + margins.top() + margins.bottom() +
                       spare);
}

// Fits the field again when it is styled (shown for the first time, after its polish), its
// style or its font changes, or its text is laid out again.
void keepFitted(QPlainTextEdit* edit, std::function<void()> fit) {
  class Refit : public QObject {
   public:
    Refit(QObject* parent, std::function<void()> fit) : QObject(parent), fit_(std::move(fit)) {}

   protected:
    bool eventFilter(QObject*, QEvent* event) override {
      const QEvent::Type type = event->type();
      if (type == QEvent::Show || type == QEvent::StyleChange || type == QEvent::FontChange) fit_();
      return false;
    }

   private:
    std::function<void()> fit_;
  };
  edit->installEventFilter(new Refit(edit, fit));
  QObject::connect(edit->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, edit,
                   [fit] { fit(); });
  fit();
}

}  // namespace

void growWithLines(QPlainTextEdit* edit, int minLines, int maxLines, int spare) {
  keepFitted(edit, [edit, minLines, maxLines, spare] { fitLines(edit, minLines, maxLines, spare); });
}
