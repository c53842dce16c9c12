#pragma once

#include "platform/async/async.h"

#include <QColor>
#include <QString>
#include <optional>

class QDialog;
class QWidget;
enum class AppIcon;

// A yes-or-no question over a page. Object names: the dialog's `name`, "dialogTitle",
// "dialogText", "cancelButton" and `confirmName` ("confirmButton" unless named otherwise). Closing it any other way
// than by the confirm button (Esc, its close button, the cancel button, the page going) answers no.
struct ConfirmSpec {
  QString name{};
  QString title{};
  QString text{};
  // Who or what the answer acts on (an assistant's name, a course's title), in bold between the
  // title and the text, so that a question asked from a long list says which row it means.
  // Object name "dialogSubject"; empty draws nothing.
  QString subject{};
  QString confirmText{};
  // Drawn beside the confirm text; none gives a plain filled button.
  std::optional<AppIcon> confirmIcon{};
  // A destructive answer (delete, reject, remove) is drawn red. The question then opens on its
  // cancel button, which Enter presses: one key never destroys.
  bool destructive = false;
  QString cancelText = QStringLiteral("إلغاء");
  // The confirm button's object name, for a question whose answer a page names its own way.
  QString confirmName = QStringLiteral("confirmButton");
  // The cancel button's object name likewise; empty keeps the shared (or part) name.
  QString cancelName{};
  // A question over work under way (an exam being taken): more room around it, a larger title,
  // and the way back drawn as a plain text button so that only the answer that acts stands out.
  bool roomy = false;
  // Drawn before the title in `iconColor` (the theme's text colour when invalid), so the question
  // shows at a glance what its answer does (opens, locks).
  std::optional<AppIcon> icon{};
  QColor iconColor{};
  // The confirm button filled in this colour; invalid keeps the theme's (or the destructive) look.
  QColor confirmColor{};
  // A page whose tests tell its questions apart names their parts after the question: `partNames`
  // followed by "Icon", "Title", "Text" and "Cancel" in place of the shared names.
  QString partNames{};
  // A question whose answer cannot be taken back though it destroys nothing (a submission with
  // questions left unanswered) opens on its cancel button as well.
  bool safeDefault = false;
};

// The dialog itself, not yet open (for callers that open it their own way).
QDialog* makeConfirmDialog(QWidget* parent, const ConfirmSpec& spec);
// Opens the question without blocking and answers true only for the confirm button.
QCoro::Task<bool> askConfirm(QWidget* parent, ConfirmSpec spec);

// The question an editor page asks when it is left with unsaved input (from its PopGuard's
// mayPop): "discardDraftDialog", true when the user lets the input go.
extern const QString discardDraftName;
QCoro::Task<bool> askDiscardDraft(QWidget* page);
